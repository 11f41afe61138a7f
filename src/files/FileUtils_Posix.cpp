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

#include <sys/random.h>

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

}  // namespace ZORFoundation::files
