// File names between the command line, the library and the screen.
//
// Linux names are bytes; the library's paths are UTF-16. The library maps a
// byte that is not part of valid UTF-8 (a Latin-1 name from an old archive,
// say) to the lone surrogate U+DC00 + byte, so that every name still opens
// (ZORPathFromBytes, ZORPathToBytes). People see names escaped, one way for
// each thing, so that no two names look alike and a name stays on one line:
//   u"caf\xdce9.wav"  => caf\xe9.wav     (a byte that is not UTF-8)
//   u"caf\\xe9.wav"   => caf\\xe9.wav    (a backslash)
//   u"two\nlines.wav" => two\nlines.wav  (a control character)
#pragma once

#include <zorfoundation/Files.h>

#include <string>
#include <string_view>

namespace zortool {

// Command-line words are paths' bytes; zor's own system calls take them back.
using Korvanta::PathUtilities::ZORPathFromBytes;
using Korvanta::PathUtilities::ZORPathToBytes;

// A path for people: UTF-8 in which a backslash is written `\\`; a control
// character (C0, DEL and C1) as `\a \b \t \n \v \f \r` or, for the others,
// its bytes as `\xNN`; and each byte that is not UTF-8 as `\xNN`.
//   u"caf\xdce9.wav" => "caf\\xe9.wav"
//   u"a\\b\x01"      => "a\\\\b\\x01"
std::string DisplayName(const UTF16String& path);

// True when the path's bytes are not all UTF-8, so that its display name
// cannot be handed back to the system as it is.
//   u"caf\xdce9.wav" => true,  u"café.wav" => false
bool HasNonUtf8Bytes(const UTF16String& path);

// The message of a failed file operation, with the system's reason when
// `error` (an errno value) is not 0:
//   ("create", u"x/y.wav", ENOENT) => "cannot create 'x/y.wav': No such file or directory"
//   ("create", u"x/y.wav", 0)      => "cannot create 'x/y.wav'"
std::string Cannot(std::string_view action, const UTF16String& path, int error);

}  // namespace zortool
