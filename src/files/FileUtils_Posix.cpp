// The file system's operating-system part: every call to the file system made
// by src/files goes through this unit, and from here through the system-call
// table of src/foundation/os.
//
// Sections:
//   1. Path resolution and file operations
//   2. Specs, folders, listings, temporary names, modules, services
#include "foundation/os/SystemCalls.h"

// ==== 1. Path resolution and file operations =================================
//
// Path text becomes file-system bytes in one place (ToFileSystemPath) and
// comes back in one place (PathFromFileSystem). "Resolving" a path is stat():
// links are followed; an alias is a symbolic link judged with lstat().

#include <zorfoundation/IO.h>
#include <zorfoundation/Text.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <ctime>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "files/FileSystemPaths.h"

namespace os = ZORFoundation::os;

namespace ZORFoundation::files {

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

namespace {

using ZORFoundation::files::NamesAFile;
using ZORFoundation::files::ResolvePath;
using ZORFoundation::files::ToFileSystemPath;
using Korvanta::StringUtils::VUTF8ToUTF16;

bool SameItem(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool ItemExists(const UTF8String& fsPath) {
  struct stat info;
  return os::SystemCalls().lstat(fsPath.c_str(), &info) == 0;
}

// The path without its trailing `/` (a lone `/` stays).
UTF16String Trimmed(const UTF16String& path) {
  UTF16String trimmed = path;
  Korvanta::PathUtilities::RemoveTrailingslash(trimmed);
  return trimmed;
}

// ---- Volumes ------------------------------------------------------------------

// The whole of a small file, such as the mount table; empty on failure.
UTF8String ReadSmallFile(const char* path) {
  const int fd = os::OpenFile(path, O_RDONLY);
  if (fd < 0) return UTF8String();
  UTF8String text;
  char chunk[4096];
  ssize_t got;
  while ((got = os::ReadAll(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
  os::CloseFile(fd);
  return got < 0 ? UTF8String() : text;
}

// A mount point as /proc/self/mountinfo spells it, with \ooo octal escapes.
UTF8String UnescapeMountPoint(std::string_view field) {
  UTF8String text;
  for (size_t i = 0; i < field.size(); ++i) {
    const auto isOctal = [&](size_t k) { return field[k] >= '0' && field[k] <= '7'; };
    if (field[i] == '\\' && i + 3 < field.size() && isOctal(i + 1) && isOctal(i + 2) &&
        isOctal(i + 3)) {
      text.push_back(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                       (field[i + 3] - '0')));
      i += 3;
    } else {
      text.push_back(field[i]);
    }
  }
  return text;
}

bool MountPointHolds(std::string_view mountPoint, std::string_view path) {
  if (mountPoint == "/") return !path.empty() && path[0] == '/';
  return path.substr(0, mountPoint.size()) == mountPoint &&
         (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// The longest mount point that holds `fsPath`; the fifth field of each line
// of /proc/self/mountinfo is a mount point.
UTF8String MountPointOf(std::string_view fsPath) {
  const UTF8String table = ReadSmallFile("/proc/self/mountinfo");
  UTF8String best;
  size_t lineStart = 0;
  while (lineStart < table.size()) {
    size_t lineEnd = table.find('\n', lineStart);
    if (lineEnd == UTF8String::npos) lineEnd = table.size();
    std::string_view line(table.data() + lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    for (int field = 0; field < 4; ++field) {
      const size_t space = line.find(' ');
      line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    }
    const UTF8String mountPoint = UnescapeMountPoint(line.substr(0, line.find(' ')));
    if (!mountPoint.empty() && mountPoint.size() > best.size() &&
        MountPointHolds(mountPoint, fsPath)) {
      best = mountPoint;
    }
  }
  return best;
}

// ---- Copying --------------------------------------------------------------------

constexpr size_t kCopyBlock = 1 << 20;

// Copies through a buffer from `done` on: the way when the kernel cannot copy.
bool CopyThroughBuffer(const Korvanta::CFilePortEx& from, Korvanta::CFilePortEx& to,
                       uint64_t done, uint64_t size) {
  std::unique_ptr<char[]> block(new char[kCopyBlock]);
  while (done < size) {
    const auto chunk = static_cast<int32_t>(std::min<uint64_t>(size - done, kCopyBlock));
    if (from.Read(done, chunk, block.get()) != ZOR::kResultSuccess ||
        to.Write(done, chunk, block.get()) != ZOR::kResultSuccess) {
      return false;
    }
    done += static_cast<uint64_t>(chunk);
  }
  return true;
}

// The size of an open file. The port's Size() answers 0 when it cannot tell,
// which would make a failed copy look like the copy of an empty file.
bool OpenFileSize(const Korvanta::CFilePortEx& port, uint64_t* size) {
  struct stat info;
  if (os::SystemCalls().fstat(port.FileDescriptor(), &info) != 0) return false;
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

// Copies all `from` holds into `to`, in the kernel where it can.
bool CopyContents(const Korvanta::CFilePortEx& from, Korvanta::CFilePortEx& to) {
  uint64_t size = 0;
  if (!OpenFileSize(from, &size)) return false;
  uint64_t done = 0;
  while (done < size) {
    off64_t inOffset = static_cast<off64_t>(done);
    off64_t outOffset = inOffset;
    const ssize_t copied = os::SystemCalls().copy_file_range(
        from.FileDescriptor(), &inOffset, to.FileDescriptor(), &outOffset,
        static_cast<size_t>(std::min<uint64_t>(size - done, 1u << 30)), 0);
    if (copied > 0) {
      done += static_cast<uint64_t>(copied);
    } else if (copied == 0) {
      return false;  // the source ended before its size: it changed under us
    } else if (errno != EINTR) {
      return CopyThroughBuffer(from, to, done, size);
    }
  }
  return true;
}

// ---- Asynchronous copies ----------------------------------------------------------

// The worker threads of the asynchronous copies. A finished worker is joined
// when the next one starts; the others when the library is unloaded.
class CopyWorkers {
 public:
  CopyWorkers() = default;
  CopyWorkers(const CopyWorkers&) = delete;
  CopyWorkers& operator=(const CopyWorkers&) = delete;

  ~CopyWorkers() {
    // A completion routine may start another copy while we wait: loop until none is left.
    for (;;) {
      std::list<Worker> batch;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(workers_);
      }
      if (batch.empty()) return;
      for (Worker& worker : batch) worker.thread.join();
    }
  }

  // Runs `job` on a new thread; throws std::system_error when none can be made.
  void Start(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(mutex_);
    JoinFinished();
    Worker& worker = workers_.emplace_back();
    try {
      worker.thread = std::thread([job = std::move(job), &worker] {
        job();
        worker.finished.store(true);
      });
    } catch (...) {
      workers_.pop_back();
      throw;
    }
  }

 private:
  struct Worker {
    std::thread thread;
    std::atomic<bool> finished{false};
  };

  void JoinFinished() {
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (!it->finished.load()) {
        ++it;
        continue;
      }
      it->thread.join();
      it = workers_.erase(it);
    }
  }

  std::mutex mutex_;
  std::list<Worker> workers_;  // guarded by mutex_
};

CopyWorkers& Workers() {
  static CopyWorkers workers;
  return workers;
}

// ---- Moving -----------------------------------------------------------------------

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
  const UTF8String fsTo = ToFileSystemPath(to);
  const int claimed = os::OpenFile(fsTo.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (claimed < 0) return false;  // a move never replaces
  os::CloseFile(claimed);
  if (Korvanta::PathUtilities::ZORCopyFile(from, to) &&
      Korvanta::PathUtilities::ZORDeleteFile(from)) {
    return true;
  }
  os::SystemCalls().unlink(fsTo.c_str());
  return false;
}

// ---- Trash ---------------------------------------------------------------------------

// The user's freedesktop.org home trash; empty when neither XDG_DATA_HOME
// nor HOME names an absolute folder.
UTF8String TrashFolder() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && dataHome[0] == '/') return UTF8String(dataHome) + "/Trash";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return UTF8String(home) + "/.local/share/Trash";
  return UTF8String();
}

// Creates every missing folder of an absolute path (mode 0700); true when the
// whole path is a folder afterwards.
bool MakeFolders(const UTF8String& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const UTF8String prefix = path.substr(0, slash);
    os::SystemCalls().mkdir(prefix.c_str(), 0700);
    if (slash == UTF8String::npos) break;
  }
  struct stat info;
  return os::SystemCalls().stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Path text for a .trashinfo file: RFC 2396 escaping of all but the
// unreserved characters and `/`.
UTF8String PercentEncoded(std::string_view path) {
  constexpr char kHex[] = "0123456789ABCDEF";
  UTF8String encoded;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // ASCII letters and digits only: the locale's isalnum would pass bytes
    // from 0x80 up unescaped under a single-byte locale.
    const bool alphanumeric = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                              (byte >= 'a' && byte <= 'z');
    if (alphanumeric || (byte != 0 && std::strchr("-_.!~*'()/", c) != nullptr)) {
      encoded.push_back(c);
    } else {
      encoded += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    }
  }
  return encoded;
}

UTF8String LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// Writes the .trashinfo record of `item` exclusively: false when it exists.
bool WriteTrashInfo(const UTF8String& infoPath, const UTF8String& item) {
  const int fd = os::OpenFile(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  const UTF8String record =
      "[Trash Info]\nPath=" + PercentEncoded(item) + "\nDeletionDate=" + LocalTimeNow() + "\n";
  const bool written = os::WriteAll(fd, record.data(), record.size()) && os::SyncFile(fd);
  if (os::CloseFile(fd) == 0 && written) return true;
  os::SystemCalls().unlink(infoPath.c_str());
  return false;
}

}  // namespace

namespace Korvanta::PathUtilities {

UTF16String ZORGetRootOrVolume(const UTF16String& path) {
  if (!ExistsOnDisk(path)) return UTF16String();
  return VUTF8ToUTF16(MountPointOf(ToFileSystemPath(path)));
}

UTF16String ZORGetRootOrVolume() {
  try {
    return ZORGetRootOrVolume(ZORGetTempFolder());
  } catch (const UnableToCreateFile&) {
    return UTF16String();
  }
}

bool ZORDeleteFile(const UTF16String& path) {
  struct stat info;
  if (!ResolvePath(path, &info)) return true;
  const UTF8String fsPath = ToFileSystemPath(path);
  if (os::SystemCalls().lstat(fsPath.c_str(), &info) != 0) return false;
  const int result = S_ISDIR(info.st_mode) ? os::SystemCalls().rmdir(fsPath.c_str())
                                           : os::SystemCalls().unlink(fsPath.c_str());
  return result == 0;
}

bool ZORCopyFile(const UTF16String& from, const UTF16String& to) {
  // The ports take null-terminated text: a 0 unit would cut the path short.
  if (from == to || !NamesAFile(from) || !NamesAFile(to)) return false;
  // Two names of one file: opening `to` would truncate the source.
  struct stat source, target;
  if (ResolvePath(from, &source) && ResolvePath(to, &target) && SameItem(source, target)) {
    return false;
  }
  CFilePortEx in(kAccessRead, 0);
  if (in.Open(from.c_str()) != ZOR::kResultSuccess) return false;
  CFilePortEx out(kAccessWrite, 0);
  if (out.Open(to.c_str()) != ZOR::kResultSuccess) return false;
  const bool copied = CopyContents(in, out);
  return out.Close() == ZOR::kResultSuccess && copied;
}

bool ZORCopyFileEx(const UTF16String& from, const UTF16String& to, void* completion,
                   void* /*reserved*/) {
  const UTF16String target = Trimmed(to);
  if (!ExistsOnDisk(from) || !NamesAFile(target) || ZORGetFileName(target).empty() ||
      !IsFolder(ZORGetFolderPath(target))) {
    return false;
  }
  CopyCompletionRoutine routine = nullptr;
  static_assert(sizeof routine == sizeof completion);
  std::memcpy(&routine, &completion, sizeof routine);
  try {
    Workers().Start([from, target, routine] {
      const bool copied = ZORCopyFile(from, target);
      if (routine != nullptr) routine(copied);
    });
  } catch (...) {
    return false;
  }
  return true;
}

bool ZORMoveFile(const UTF16String& from, const UTF16String& to) {
  const UTF16String source = Trimmed(from);
  const UTF16String target = Trimmed(to);
  struct stat item;
  if (!ResolvePath(source, &item)) return false;
  const UTF16String name = ZORGetFileName(target);
  if (name.empty()) return false;

  // First the new name in the item's own folder, then the move to the
  // target's folder; every failure after the rename gives the old name back.
  const UTF16String renamed = ZORGetFolderPath(source) + name;
  const UTF8String fsSource = ToFileSystemPath(source);
  const UTF8String fsRenamed = ToFileSystemPath(renamed);
  const bool needsRename = renamed != source;
  if (needsRename && !RenameNoReplace(fsSource, fsRenamed)) return false;
  const auto fail = [&] {
    if (needsRename) RenameNoReplace(fsRenamed, fsSource);
    return false;
  };

  struct stat ownFolder, targetFolder;
  if (!ResolvePath(ZORGetFolderPath(target), &targetFolder) || !S_ISDIR(targetFolder.st_mode)) {
    return fail();
  }
  if (renamed == target ||
      (ResolvePath(ZORGetFolderPath(source), &ownFolder) && SameItem(ownFolder, targetFolder))) {
    return true;
  }
  if (RenameNoReplace(fsRenamed, ToFileSystemPath(target))) return true;
  if (errno == EXDEV && MoveAcrossVolumes(renamed, target)) return true;
  return fail();
}

bool ZORMoveToTrash(const UTF16String& path) {
  const UTF16String item = Trimmed(path);
  if (item.empty() || item[0] != u'/' || !ExistsOnDisk(item)) return false;
  const UTF8String trash = TrashFolder();
  if (trash.empty() || !MakeFolders(trash + "/files") || !MakeFolders(trash + "/info")) {
    return false;
  }
  const UTF16String name = ZORGetFileName(item);
  const UTF8String infoPath = trash + "/info/" + ToFileSystemPath(name) + ".trashinfo";
  if (name.empty() || !WriteTrashInfo(infoPath, ToFileSystemPath(item))) return false;
  if (ZORMoveFile(item, VUTF8ToUTF16(trash) + u"/files/" + name)) return true;
  os::SystemCalls().unlink(infoPath.c_str());
  return false;
}

}  // namespace Korvanta::PathUtilities

namespace Korvanta::FileUtils {

FILE* OpenAsCFile(UTF16String path, const char* mode) {
  if (mode == nullptr) return nullptr;
  // ConvertToFSRepresentation is the identity here, so this is the plain UTF-8.
  return os::SystemCalls().fopen(ToFileSystemPath(path).c_str(), mode);
}

uint32_t CloseCFile(FILE* file) {
  if (file == nullptr || os::SystemCalls().fclose(file) != 0) return ZOR::kResultCloseFailed;
  return ZOR::kResultSuccess;
}

}  // namespace Korvanta::FileUtils




// ==== 2. Specs, folders, listings, temporary names, modules, services ======
//
// Time, randomness, folders and listings, unique files, modules. Nothing here
// throws except for allocation; failures are reported by results.

#include "files/PlatformServices.h"

#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <sys/random.h>

#include <climits>
#include <new>
#include <vector>

namespace ZORFoundation::files {

// ---- Time and randomness ------------------------------------------------------

bool CurrentInstant(Instant* now) {
  timespec clock;
  if (clock_gettime(CLOCK_REALTIME, &clock) != 0) return false;
  now->seconds = clock.tv_sec;
  now->nanoseconds = static_cast<int32_t>(clock.tv_nsec);
  return true;
}

bool LocalCalendar(int64_t seconds, std::tm* calendar) {
  const time_t time = static_cast<time_t>(seconds);
  return localtime_r(&time, calendar) != nullptr;
}

bool LocalDateTime(const Instant& when, Korvanta::VDateTime* record) {
  std::tm calendar;
  if (!LocalCalendar(when.seconds, &calendar)) return false;
  record->kind = Korvanta::kVDateTimeKindLocal;
  record->day = static_cast<uint8_t>(calendar.tm_mday);
  record->month = static_cast<uint8_t>(calendar.tm_mon + 1);
  record->year = static_cast<uint16_t>(calendar.tm_year + 1900);
  record->hour = static_cast<uint8_t>(calendar.tm_hour);
  record->minute = static_cast<uint8_t>(calendar.tm_min);
  record->second = static_cast<uint8_t>(calendar.tm_sec);
  record->fraction = static_cast<uint16_t>(int64_t{when.nanoseconds} * 1024 / 1'000'000'000);
  return true;
}

bool FillRandom(void* bytes, size_t count) {
  auto* out = static_cast<unsigned char*>(bytes);
  size_t done = 0;
  while (done < count) {
    ssize_t n = getrandom(out + done, count - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// ---- Files and folders ---------------------------------------------------------

namespace {

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Opens an existing item for reading without waiting on a FIFO or a device.
int OpenForReading(const UTF8String& path) {
  return os::OpenFile(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
}

// The kind of a listed item, from the entry when the file system fills its
// type and from lstat() of the item otherwise. False for links and for items
// that vanished.
bool KindOf(const UTF8String& folder, const dirent& entry, ItemKind* kind) {
  switch (entry.d_type) {
    case DT_DIR: *kind = ItemKind::kFolder; return true;
    case DT_LNK: return false;
    case DT_UNKNOWN: break;
    default: *kind = ItemKind::kFile; return true;
  }
  UTF8String path = folder;
  if (path.empty() || path.back() != '/') path.push_back('/');
  path += entry.d_name;
  struct stat info;
  if (os::SystemCalls().lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return false;
  *kind = S_ISDIR(info.st_mode) ? ItemKind::kFolder : ItemKind::kFile;
  return true;
}

}  // namespace

void ListFolder(const UTF8String& folder,
                const std::function<bool(std::string_view name, ItemKind kind)>& visit) {
  const os::SystemCallTable& sys = os::SystemCalls();
  struct stat info;
  if (sys.stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  DIR* dir = sys.opendir(folder.c_str());
  if (dir == nullptr) return;
  // readdir() tells an error from the end only through errno; both end the walk.
  while (const dirent* entry = sys.readdir(dir)) {
    if (IsDotOrDotDot(entry->d_name)) continue;
    ItemKind kind;
    if (!KindOf(folder, *entry, &kind)) continue;
    if (!visit(entry->d_name, kind)) break;
  }
  sys.closedir(dir);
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
  if (suffixLength > static_cast<size_t>(INT_MAX)) return false;
  int fd = os::SystemCalls().mkstemps(pathTemplate.data(), static_cast<int>(suffixLength));
  if (fd < 0) return false;
  os::CloseFile(fd);
  return true;
}

bool ReadableFileSize(const UTF8String& path, uint64_t* size) {
  int fd = OpenForReading(path);
  if (fd < 0) return false;
  struct stat info;
  bool known = os::SystemCalls().fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  os::CloseFile(fd);
  if (known) *size = static_cast<uint64_t>(info.st_size);
  return known;
}

bool ReadItemTimes(const UTF8String& path, ItemTimes* times) {
  struct statx info;
  if (os::SystemCalls().statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &info) != 0 ||
      (info.stx_mask & STATX_MTIME) == 0) {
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

// ---- Process environment -------------------------------------------------------

UTF8String EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? UTF8String(value) : UTF8String();
}

UTF8String HomeFolder() {
  UTF8String home = EnvironmentValue("HOME");
  if (!home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return {};
  }
  return found->pw_dir;
}

UTF8String ProgramName() { return program_invocation_short_name; }

UTF8String CurrentFolder() {
  std::vector<char> buffer(PATH_MAX);
  return getcwd(buffer.data(), buffer.size()) != nullptr ? UTF8String(buffer.data()) : UTF8String();
}

// ---- Loadable modules ----------------------------------------------------------

void* OpenModule(const UTF8String& path) {
  // dlopen() opens the file with a plain open(), which waits forever on a FIFO.
  struct stat info;
  if (os::SystemCalls().stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* ModuleSymbol(void* module, const char* name) {
  void* symbol = dlsym(module, name);
  if (symbol == nullptr) return nullptr;
  // dlsym also searches the libraries the module depends on; keep only what
  // the module itself defines.
  link_map* own = nullptr;
  link_map* owner = nullptr;
  Dl_info info;
  if (dlinfo(module, RTLD_DI_LINKMAP, &own) != 0 ||
      dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 ||
      owner != own) {
    return nullptr;
  }
  return symbol;
}

void CloseModule(void* module) { dlclose(module); }

}  // namespace ZORFoundation::files
