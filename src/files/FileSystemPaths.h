// The bridges between path text and the paths the file system is handed and
// gives back. Every part of src/files that touches the disk goes through
// them, so that a path is converted in exactly one way.
#pragma once

#include <zorfoundation/Files.h>

#include "foundation/os/SystemCalls.h"

#include <cstdint>
#include <string_view>

namespace ZORFoundation::files {

// The longest path, in bytes with its terminator, that the read-back accepts.
inline constexpr size_t kMaxPathBytes = 1024;

// Path text => the bytes handed to the file system: UTF-8, then
// ConvertToFSRepresentation (the identity on Linux).
ZORFOUNDATION_EXPORT UTF8String ToFileSystemPath(const UTF16String& path);

// Resolves a path as the file system sees it (stat(), links followed). True,
// with *info filled, when the path exists.
ZORFOUNDATION_EXPORT bool ResolvePath(const UTF16String& path, struct stat* info);

// The read-back: a path as the file system gives it => path text. Returns 0,
// or -1 with `out` empty when the path needs more than kMaxPathBytes with its
// terminator. Each call uses its own buffers.
ZORFOUNDATION_EXPORT int32_t PathFromFileSystem(std::string_view fsPath, UTF16String& out);

}  // namespace ZORFoundation::files
