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

// The folder that holds the item `path` names, as the system is to be handed
// it: the folder part, or the working folder for a bare name.
//   u"/a/b.wav" => u"/a/",  u"x/b.wav" => u"x/",  u"b.wav" => u"./"
UTF16String FolderOf(const UTF16String& path);

// 0 when `path` resolves to a folder, else the errno that says why not
// (ENOTDIR when it is something else). `info`, when given, receives the
// folder's stat() record on success.
int FolderError(const UTF16String& path, struct stat* info = nullptr);

// Whether a new item can be made at `path`, checked in this one place for
// every operation that creates an item from a path: 0 when the path names
// an item (it does not end in `/`) inside an existing folder (FolderOf),
// else the errno that says why not: EISDIR for a path ending in `/`, ENOENT
// when the folder is missing, ENOTDIR when it is not a folder. A relative
// path is taken against the working folder. `folderInfo`, when given,
// receives the folder's stat() record on success.
//   u"/tmp/new.wav" => 0,  u"new.wav" => 0,  u"/missing/new.wav" => ENOENT
int NewItemError(const UTF16String& path, struct stat* folderInfo = nullptr);

// A name GetAutoFileName could give, `folder`/`base` + eight letters or
// digits + `extension`, that nothing holds now, without creating the file:
// for callers that make it soon and keep others from choosing names
// meanwhile. Empty when no random name can be drawn or no free one is found;
// throws NotAValidFolderPath as GetAutoFileName does.
UTF16String UnusedAutoFileName(const UTF16String& folder, const UTF16String& base,
                               const UTF16String& extension);

// The path taken from the working folder: an absolute path as it is, any
// other behind the working folder and a `/`.
//   u"/a/b" => u"/a/b",  u"b.wav" => u"/home/me/b.wav" (working in /home/me)
UTF16String AbsolutePath(const UTF16String& path);

// Two stat() records of one item (the same device and inode).
bool SameItem(const struct stat& a, const struct stat& b);

// The path without its trailing `/` (a lone `/` stays).
UTF16String WithoutTrailingSlash(UTF16String path);

}  // namespace ZORFoundation::files
