// The file system's operating-system part: every call to the file system made
// by src/files goes through this unit, and from here through the system-call
// table of src/foundation/os.
//
// Sections:
//   1. Path resolution and file operations
//   2. Specifications, folders, listings, temporary names, modules, services
#include "foundation/os/SystemCalls.h"

// ==== 1. Path resolution and file operations =================================
//
// Path text becomes file-system bytes in one place (ToFileSystemPath) and
// comes back in one place (PathFromFileSystem). "Resolving" a path is stat():
// links are followed; an alias is a symbolic link judged with lstat().

#include "files/FileSystemPaths.h"

namespace os = ZORFoundation::os;

namespace ZORFoundation::files {

UTF8String ToFileSystemPath(const UTF16String& path) {
  return Korvanta::PathUtilities::ConvertToFSRepresentation(baltrun::utility::UTF16to8(path));
}

bool ResolvePath(const UTF16String& path, struct stat* info) {
  const UTF8String fsPath = ToFileSystemPath(path);
  return os::SystemCalls().stat(fsPath.c_str(), info) == 0;
}

int32_t PathFromFileSystem(std::string_view fsPath, UTF16String& out) {
  out.clear();
  if (fsPath.size() >= kMaxPathBytes) return -1;
  out = baltrun::utility::UTF8to16(fsPath);
  return 0;
}

}  // namespace ZORFoundation::files

namespace Korvanta::PathUtilities {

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




// ==== 2. Specifications, folders, listings, temporary names, modules ========
