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

// False for path text that names no file: the empty text, and a text holding
// a 0 unit (the system would stop reading at the 0 and act on the shorter
// path in front of it).
bool NamesAFile(const UTF16String& path);

// Path text => the bytes handed to the file system: UTF-8, then
// ConvertToFSRepresentation (the identity on Linux). A text that names no
// file becomes the empty path, which every file-system call refuses.
UTF8String ToFileSystemPath(const UTF16String& path);

// Resolves a path as the file system sees it (stat(), links followed). True,
// with *info filled, when the path exists.
bool ResolvePath(const UTF16String& path, struct stat* info);

// The read-back: a path as the file system gives it => path text. Returns 0,
// or -1 with `out` empty when the path needs more than kMaxPathBytes with its
// terminator. Each call uses its own buffers.
int32_t PathFromFileSystem(std::string_view fsPath, UTF16String& out);

}  // namespace ZORFoundation::files
