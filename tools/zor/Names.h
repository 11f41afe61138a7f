// File names between the command line, the library and the screen.
//
// Linux names are bytes; the library's paths are UTF-16. A byte that is not
// part of valid UTF-8 (a Latin-1 name from an old archive, say) travels as
// the lone surrogate U+DC00 + byte, so every name still opens:
//   "caf\xc3\xa9.wav" <=> u"café.wav"        (valid UTF-8 as it stands)
//   "caf\xe9.wav"     <=> u"caf\xdce9.wav"   (one byte escaped)
// People see such a name with the byte written out: caf\xe9.wav.
#pragma once

#include <zorfoundation/Foundation.h>

#include <string>
#include <string_view>

namespace zortool {

// A command-line word as a path.
UTF16String PathFromArgument(std::string_view bytes);
// A path as the bytes the system knows it by (the inverse of the above; a
// lone surrogate outside U+DC80–U+DCFF becomes U+FFFD).
std::string PathToBytes(const UTF16String& path);
// A path for people: UTF-8, with each escaped byte as \xNN.
//   u"caf\xdce9.wav" => "caf\\xe9.wav"
std::string DisplayName(const UTF16String& path);

// The message of a failed file operation, with the system's reason when
// `error` (an errno value) is not 0:
//   ("create", u"x/y.wav", ENOENT) => "cannot create 'x/y.wav': No such file or directory"
//   ("create", u"x/y.wav", 0)      => "cannot create 'x/y.wav'"
std::string Cannot(std::string_view action, const UTF16String& path, int error);

}  // namespace zortool
