// The bridges between path text and the file system's paths, and the queries
// built straight on them. "Resolving" a path is stat(): links are followed;
// an alias is a symbolic link judged with lstat().
#include "files/FileSystemPaths.h"

namespace ZORFoundation::files {

namespace os = ZORFoundation::os;

bool NamesAFile(const UTF16String& path) {
  return !path.empty() && path.find(u'\0') == UTF16String::npos;
}

UTF8String ToFileSystemPath(const UTF16String& path) {
  if (!NamesAFile(path)) return UTF8String();
  return Korvanta::PathUtilities::ConvertToFSRepresentation(os::PathToSystem(path));
}

// On failure errno is still the one stat() set; FolderError returns it to its callers.
bool ResolvePath(const UTF16String& path, struct stat* info) {
  const UTF8String fsPath = ToFileSystemPath(path);
  return os::SystemCalls().stat(fsPath.c_str(), info) == 0;
}

int32_t PathFromFileSystem(std::string_view fsPath, UTF16String& out) {
  out.clear();
  // The size excludes the terminator: 1023 bytes pass, 1024 are refused.
  if (fsPath.size() >= kMaxPathBytes) return -1;
  out = os::PathFromSystem(fsPath);
  return 0;
}

UTF16String FolderOf(const UTF16String& path) {
  UTF16String folder = Korvanta::PathUtilities::ZORGetFolderPath(path);
  // An empty folder would reach stat() as the empty path, and NewItemError would answer ENOENT for
  // a bare name such as u"new.wav".
  return folder.empty() ? UTF16String(u"./") : folder;
}

int FolderError(const UTF16String& path, struct stat* info) {
  struct stat own;
  // Callers that want only the verdict pass null; the S_ISDIR test still needs a record to read.
  if (info == nullptr) info = &own;
  if (!ResolvePath(path, info)) return errno;
  return S_ISDIR(info->st_mode) ? 0 : ENOTDIR;
}

int NewItemError(const UTF16String& path, struct stat* folderInfo) {
  // Only the name and its folder are judged: an item already at `path` still gives 0, so creating
  // calls must handle that themselves.
  if (!NamesAFile(path)) return ENOENT;
  if (Korvanta::PathUtilities::ZORGetFileName(path).empty()) return EISDIR;
  return FolderError(FolderOf(path), folderInfo);
}

UTF16String AbsolutePath(const UTF16String& path) {
  if (!path.empty() && path.front() == u'/') return path;
  const UTF8String current = os::CurrentFolder();
  // With no working folder to be had, u"b.wav" becomes u"./b.wav", still relative.
  return (current.empty() ? UTF16String(u".") : os::PathFromSystem(current)) + u'/' + path;
}

bool SameItem(const struct stat& a, const struct stat& b) {
  // Inode numbers are unique only within one device, so both must match.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

UTF16String WithoutTrailingSlash(UTF16String path) {
  Korvanta::PathUtilities::RemoveTrailingslash(path);
  return path;
}

}  // namespace ZORFoundation::files

namespace Korvanta::PathUtilities {

namespace os = ZORFoundation::os;
using ZORFoundation::files::ResolvePath;
using ZORFoundation::files::ToFileSystemPath;

UTF8String ConvertToFSRepresentation(const UTF8String& path) { return path; }

bool ExistsOnDisk(const UTF16String& path) {
  struct stat info;
  return ResolvePath(path, &info);
}

bool IsFolder(const UTF16String& path) {
  struct stat info;
  // A link to a folder counts as a folder, since stat() follows it.
  return ResolvePath(path, &info) && S_ISDIR(info.st_mode);
}

bool IsAlias(const UTF16String& path) {
  struct stat info;
  // A link whose target is missing fails here and is not reported as an alias; the lstat() below
  // then replaces the target's record with the link's own.
  if (!ResolvePath(path, &info)) return false;
  const UTF8String fsPath = ToFileSystemPath(path);
  return os::SystemCalls().lstat(fsPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace Korvanta::PathUtilities
