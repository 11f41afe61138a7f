// Moving and renaming items: never over an existing item, and across volumes
// by a copy that is deleted again when it fails.
#include <zorfoundation/Files.h>

#include "files/FileSystemPaths.h"

namespace {

namespace os = ZORFoundation::os;
namespace files = ZORFoundation::files;

bool ItemExists(const UTF8String& fsPath) {
  struct stat info;
  return os::SystemCalls().lstat(fsPath.c_str(), &info) == 0;
}

// rename() that never replaces an item. Where the file system cannot refuse
// a replacement itself, the target is checked first.
bool RenameNoReplace(const UTF8String& from, const UTF8String& to) {
  if (os::SystemCalls().renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                                  RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (ItemExists(to)) {
    errno = EEXIST;
    return false;
  }
  return os::SystemCalls().rename(from.c_str(), to.c_str()) == 0;
}

// The cross-volume move of a file: copy, then delete the original. A failure
// removes the copy; the original stays. The target is created exclusively
// before the copy opens it, so that an item someone else makes under that
// name meanwhile is neither replaced nor deleted.
bool MoveAcrossVolumes(const UTF16String& from, const UTF16String& to) {
  const UTF8String fsTo = files::ToFileSystemPath(to);
  const int claimed = os::OpenFile(fsTo.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (claimed < 0) return os::Failed(false, errno);  // a move never replaces
  os::CloseFile(claimed);
  if (Korvanta::PathUtilities::ZORCopyFile(from, to) &&
      Korvanta::PathUtilities::ZORDeleteFile(from)) {
    return true;
  }
  os::SystemCalls().unlink(fsTo.c_str());  // the copy or the delete recorded why
  return false;
}

}  // namespace

namespace Korvanta::PathUtilities {

using files::ResolvePath;
using files::ToFileSystemPath;

bool ZORMoveFile(const UTF16String& from, const UTF16String& to) {
  const UTF16String source = files::WithoutTrailingSlash(from);
  const UTF16String target = files::WithoutTrailingSlash(to);
  struct stat item, targetFolder;
  if (!ResolvePath(source, &item)) return os::Failed(false, errno);
  if (const int error = files::NewItemError(target, &targetFolder)) return os::Failed(false, error);

  // First the new name in the item's own folder, then the move to the
  // target's folder; a failure after the rename gives the old name back.
  const UTF16String renamed = ZORGetFolderPath(source) + ZORGetFileName(target);
  const UTF8String fsSource = ToFileSystemPath(source);
  const UTF8String fsRenamed = ToFileSystemPath(renamed);
  const bool needsRename = renamed != source;
  if (needsRename && !RenameNoReplace(fsSource, fsRenamed)) return os::Failed(false, errno);

  struct stat ownFolder;
  if (renamed == target || (ResolvePath(files::FolderOf(source), &ownFolder) &&
                            files::SameItem(ownFolder, targetFolder))) {
    return true;
  }
  if (RenameNoReplace(fsRenamed, ToFileSystemPath(target))) return true;
  // Across volumes the copy records why it fails.
  const bool moved = errno == EXDEV ? MoveAcrossVolumes(renamed, target) : os::Failed(false, errno);
  if (!moved && needsRename) RenameNoReplace(fsRenamed, fsSource);
  return moved;
}

}  // namespace Korvanta::PathUtilities
