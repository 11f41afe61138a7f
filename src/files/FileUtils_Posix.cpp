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
//
// Time, randomness, folders and listings, unique files, modules. Nothing here
// throws except for allocation; failures are reported by results.

#include "files/PlatformServices.h"

#include <dlfcn.h>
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

void* OpenModule(const UTF8String& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* ModuleSymbol(void* module, const char* name) { return dlsym(module, name); }

void CloseModule(void* module) { dlclose(module); }

}  // namespace ZORFoundation::files
