// Folder listings, folder and file creation, free space, sizes, times and
// whole-file reads for the file specs, folders, temporary names and modules.
#include "files/PlatformServices.h"

#include <climits>
#include <new>

#include "foundation/os/SystemCalls.h"

namespace ZORFoundation::files {
namespace {

namespace os = ZORFoundation::os;

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Opens an existing item for reading without waiting on a FIFO or a device.
int OpenForReading(const UTF8String& path) {
  return os::OpenFile(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
}

// The kind of a listed item, from the entry when the file system fills its
// type and from lstat() of the item otherwise; a link, when `linksToFiles`,
// by stat() of what it resolves to. False for items not reported and for
// items that vanished.
bool KindOf(const UTF8String& folder, const dirent& entry, bool linksToFiles, ItemKind* kind) {
  switch (entry.d_type) {
    case DT_DIR: *kind = ItemKind::kFolder; return true;
    case DT_REG: *kind = ItemKind::kFile; return true;
    case DT_LNK: if (!linksToFiles) return false; break;
    case DT_UNKNOWN: break;
    default: *kind = ItemKind::kOther; return true;
  }
  UTF8String path = folder;
  if (path.empty() || path.back() != '/') path.push_back('/');
  path += entry.d_name;
  struct stat info;
  if (os::SystemCalls().lstat(path.c_str(), &info) != 0) return false;
  if (S_ISLNK(info.st_mode)) {
    if (!linksToFiles || os::SystemCalls().stat(path.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
      return false;
    }
    *kind = ItemKind::kLinkToFile;
    return true;
  }
  *kind = S_ISDIR(info.st_mode) ? ItemKind::kFolder
          : S_ISREG(info.st_mode) ? ItemKind::kFile
                                  : ItemKind::kOther;
  return true;
}

}  // namespace

int ListFolder(const UTF8String& folder,
               const std::function<bool(std::string_view name, ItemKind kind)>& visit,
               bool linksToFiles) {
  const os::SystemCallTable& sys = os::SystemCalls();
  // opendir opens with O_DIRECTORY, which refuses anything but a folder
  // (ENOTDIR) before it is opened: a device or a FIFO is never touched.
  DIR* dir = sys.opendir(folder.c_str());
  if (dir == nullptr) return errno;
  // readdir() tells an error from the end only through errno.
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = sys.readdir(dir);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    if (IsDotOrDotDot(entry->d_name)) continue;
    ItemKind kind;
    if (!KindOf(folder, *entry, linksToFiles, &kind)) continue;
    if (!visit(entry->d_name, kind)) break;
  }
  sys.closedir(dir);
  return error;
}

uint64_t FreeBytes(const UTF8String& path) {
  struct statvfs info;
  if (os::SystemCalls().statvfs(path.c_str(), &info) != 0) return 0;
  return uint64_t{info.f_bavail} * uint64_t{info.f_frsize};
}

bool MakeFolder(const UTF8String& path) {
  return os::SystemCalls().mkdir(path.c_str(), 0777) == 0;
}

bool CreateEmptyFile(const UTF8String& path) {
  int fd = os::OpenFile(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return false;
  os::CloseFile(fd);
  return true;
}

bool CreateUniqueFile(UTF8String& pathTemplate, size_t suffixLength) {
  if (suffixLength > static_cast<size_t>(INT_MAX)) {
    errno = ENAMETOOLONG;
    return false;
  }
  int fd = os::SystemCalls().mkstemps(pathTemplate.data(), static_cast<int>(suffixLength));
  if (fd < 0) return false;
  os::CloseFile(fd);
  return true;
}

bool ReadableFileSize(const UTF8String& path, uint64_t* size) {
  int fd = OpenForReading(path);
  if (fd < 0) return false;
  struct stat info;
  int error = os::SystemCalls().fstat(fd, &info) == 0 ? 0 : errno;
  if (error == 0 && !S_ISREG(info.st_mode)) error = S_ISDIR(info.st_mode) ? EISDIR : 0;
  const bool known = error == 0 && S_ISREG(info.st_mode);
  os::CloseFile(fd);
  if (known) *size = static_cast<uint64_t>(info.st_size);
  errno = error;
  return known;
}

bool ReadItemTimes(const UTF8String& path, ItemTimes* times) {
  struct statx info;
  if (os::SystemCalls().statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &info) != 0) {
    return false;
  }
  if ((info.stx_mask & STATX_MTIME) == 0) {
    errno = 0;  // the file system keeps no modification time
    return false;
  }
  const statx_timestamp& created = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
  times->modified = {info.stx_mtime.tv_sec, static_cast<int32_t>(info.stx_mtime.tv_nsec)};
  times->created = {created.tv_sec, static_cast<int32_t>(created.tv_nsec)};
  return true;
}

std::unique_ptr<unsigned char[]> ReadWholeFile(const UTF8String& path, size_t* size) {
  int fd = OpenForReading(path);
  if (fd < 0) return nullptr;
  std::unique_ptr<unsigned char[]> data;
  struct stat info;
  if (os::SystemCalls().fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    const auto length = static_cast<size_t>(info.st_size);
    data.reset(new (std::nothrow) unsigned char[length]);
    if (data && os::ReadAt(fd, data.get(), length, 0) != static_cast<ssize_t>(length)) data.reset();
    if (data) *size = length;
  }
  os::CloseFile(fd);
  return data;
}

}  // namespace ZORFoundation::files
