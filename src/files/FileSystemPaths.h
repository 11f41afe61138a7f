// The bridges between path text and the paths the file system is handed and
// gives back. Every part of src/files that touches the disk goes through
// them, so that a path is converted in exactly one way.
#pragma once

#include <zorfoundation/Files.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/os/SystemCalls.h"

namespace ZORFoundation::files {

// The longest path, in bytes with its terminator, that the read-back accepts.
inline constexpr size_t kMaxPathBytes = 1024;

// False for path text that names no file: the empty text, and a text holding
// a 0 unit (the system would stop reading at the 0 and act on the shorter
// path in front of it).
ZORFOUNDATION_EXPORT bool NamesAFile(const UTF16String& path);

// Path text => the bytes handed to the file system: UTF-8, then
// ConvertToFSRepresentation (the identity on Linux). A text that names no
// file becomes the empty path, which every file-system call refuses.
ZORFOUNDATION_EXPORT UTF8String ToFileSystemPath(const UTF16String& path);

// Resolves a path as the file system sees it (stat(), links followed). True,
// with *info filled, when the path exists.
ZORFOUNDATION_EXPORT bool ResolvePath(const UTF16String& path, struct stat* info);

// The read-back: a path as the file system gives it => path text. Returns 0,
// or -1 with `out` empty when the path needs more than kMaxPathBytes with its
// terminator. Each call uses its own buffers.
ZORFOUNDATION_EXPORT int32_t PathFromFileSystem(std::string_view fsPath, UTF16String& out);

// Two stat() records of one item (the same device and inode).
bool SameItem(const struct stat& a, const struct stat& b);

// The path without its trailing `/` (a lone `/` stays).
UTF16String WithoutTrailingSlash(UTF16String path);

}  // namespace ZORFoundation::files
