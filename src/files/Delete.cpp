// Deleting a file, a link or an empty folder.
#include <zorfoundation/Files.h>

#include "files/FileSystemPaths.h"

namespace Korvanta::PathUtilities {

namespace os = ZORFoundation::os;
namespace files = ZORFoundation::files;

bool ZORDeleteFile(const UTF16String& path) {
  struct stat info;
  // A path that does not resolve counts as deleted: the result is true and no failure is recorded.
  if (!files::ResolvePath(path, &info)) return true;
  const UTF8String fsPath = files::ToFileSystemPath(path);
  // Overwrites the record stat() filled with the item's own, so a link to a folder goes to
  // unlink() and its target stays.
  if (os::SystemCalls().lstat(fsPath.c_str(), &info) != 0) return os::Failed(false, errno);
  const int result = S_ISDIR(info.st_mode) ? os::SystemCalls().rmdir(fsPath.c_str())
                                           : os::SystemCalls().unlink(fsPath.c_str());
  return result == 0 || os::Failed(false, errno);
}

}  // namespace Korvanta::PathUtilities
