// File names between the command line, the library and the screen.
//
// Linux names are bytes; the library's paths are UTF-16. The library maps a
// byte that is not part of valid UTF-8 (a Latin-1 name from an old archive,
// say) to the lone surrogate U+DC00 + byte, so that every name still opens
// (ZORPathFromBytes, ZORPathToBytes). People see such a byte written out:
//   u"caf\xdce9.wav" => caf\xe9.wav
#pragma once

#include <zorfoundation/Files.h>

#include <string>
#include <string_view>

namespace zortool {

// Command-line words are paths' bytes; zor's own system calls take them back.
using Korvanta::PathUtilities::ZORPathFromBytes;
using Korvanta::PathUtilities::ZORPathToBytes;

// A path for people: UTF-8, with each escaped byte as \xNN.
//   u"caf\xdce9.wav" => "caf\\xe9.wav"
std::string DisplayName(const UTF16String& path);

// The message of a failed file operation, with the system's reason when
// `error` (an errno value) is not 0:
//   ("create", u"x/y.wav", ENOENT) => "cannot create 'x/y.wav': No such file or directory"
//   ("create", u"x/y.wav", 0)      => "cannot create 'x/y.wav'"
std::string Cannot(std::string_view action, const UTF16String& path, int error);

}  // namespace zortool
