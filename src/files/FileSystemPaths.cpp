// The bridges between path text and the file system's paths, and the queries
// built straight on them. "Resolving" a path is stat(): links are followed;
// an alias is a symbolic link judged with lstat().
#include "files/FileSystemPaths.h"

#include <zorfoundation/Text.h>

namespace ZORFoundation::files {

namespace os = ZORFoundation::os;

bool NamesAFile(const UTF16String& path) {
  return !path.empty() && path.find(u'\0') == UTF16String::npos;
}

UTF8String ToFileSystemPath(const UTF16String& path) {
  if (!NamesAFile(path)) return UTF8String();
  return Korvanta::PathUtilities::ConvertToFSRepresentation(
      Korvanta::StringUtils::VUTF16ToUTF8(path));
}

bool ResolvePath(const UTF16String& path, struct stat* info) {
  const UTF8String fsPath = ToFileSystemPath(path);
  return os::SystemCalls().stat(fsPath.c_str(), info) == 0;
}

int32_t PathFromFileSystem(std::string_view fsPath, UTF16String& out) {
  out.clear();
  if (fsPath.size() >= kMaxPathBytes) return -1;
  out = Korvanta::StringUtils::VUTF8ToUTF16(UTF8String(fsPath));
  return 0;
}

bool SameItem(const struct stat& a, const struct stat& b) {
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
  return ResolvePath(path, &info) && S_ISDIR(info.st_mode);
}

bool IsAlias(const UTF16String& path) {
  struct stat info;
  if (!ResolvePath(path, &info)) return false;
  const UTF8String fsPath = ToFileSystemPath(path);
  return os::SystemCalls().lstat(fsPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace Korvanta::PathUtilities
