// zorfoundation — std::filesystem::path to and from the library's paths.
//
// The library's own API takes UTF-16 paths. These two functions cross
// between the two forms without loss: bytes of a file name that are not
// UTF-8 travel as U+DC80-U+DCFF (ZORPathFromBytes in Files.h), so every name
// on disk survives the round trip. Every function of the `zorfoundation`
// layer that takes a path goes through them.
//
//   ToLibraryPath("/media/caf\xC3\xA9.wav") => u"/media/caf\u00E9.wav"
//   ToLibraryPath("/media/caf\xE9.wav")     => u"/media/caf\xDCE9.wav"
//   ToPath(u"/media/caf\xDCE9.wav")         => "/media/caf\xE9.wav"
#pragma once

#include <zorfoundation/Export.h>  // ZORFOUNDATION_CXX20: C++20 or one #error
#if ZORFOUNDATION_CXX20

#include <zorfoundation/app/Errors.h>
#include <zorfoundation/CoreLibrary.h>

#include <filesystem>

namespace zorfoundation {

ZORFOUNDATION_EXPORT UTF16String ToLibraryPath(const std::filesystem::path& path);
ZORFOUNDATION_EXPORT std::filesystem::path ToPath(const UTF16String& path);

}  // namespace zorfoundation

#endif  // ZORFOUNDATION_CXX20
