// The table of system calls, its defaults, and the robust helpers over it.
#include "foundation/os/SystemCalls.h"

#include <zorfoundation/Foundation.h>

namespace ZORFoundation::os {
namespace {

// Adapters where the libc signature differs from the table's (variadic open)
// or where the library wants more than the plain call: temporary files get
// O_CLOEXEC like every other descriptor, so that none leaks into a child.
int DefaultOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int DefaultFcntlLock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }
int DefaultMkstemps(char* pathTemplate, int suffixLength) {
  return ::mkostemps(pathTemplate, suffixLength, O_CLOEXEC);
}

constexpr SystemCallTable kDefaultTable = {
    DefaultOpen, ::close,  ::read,   ::write,   ::pread,    ::pwrite,   ::fsync,
    ::ftruncate, ::fstat,  ::stat,   ::lstat,   ::rename,   ::unlink,   ::rmdir,
    ::mkdir,     ::opendir, ::readdir, ::closedir, ::statvfs, DefaultMkstemps, ::mkdtemp,
    ::readlink,  ::fopen,  ::fclose,  ::statx,   ::copy_file_range, ::renameat2,
    DefaultFcntlLock,
};

SystemCallTable gTable = kDefaultTable;

thread_local int tLastSystemError = 0;

}  // namespace

void RecordSystemError(int error) noexcept { tLastSystemError = error; }

int64_t Nanoseconds(const struct timespec& time) noexcept {
  int64_t nanoseconds = 0;
  if (__builtin_mul_overflow(static_cast<int64_t>(time.tv_sec), int64_t{1'000'000'000},
                             &nanoseconds) ||
      __builtin_add_overflow(nanoseconds, static_cast<int64_t>(time.tv_nsec), &nanoseconds)) {
    return time.tv_sec < 0 ? INT64_MIN : INT64_MAX;
  }
  return nanoseconds;
}

SystemCallTable& SystemCalls() { return gTable; }
const SystemCallTable& DefaultSystemCalls() { return kDefaultTable; }

int OpenFile(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = gTable.open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int CloseFile(int fd) {
  int result = gTable.close(fd);
  return (result < 0 && errno == EINTR) ? 0 : result;
}

ssize_t ReadAt(int fd, void* buffer, size_t count, uint64_t offset) {
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = gTable.pread(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    if (n == 0) break;  // end of file
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool WriteAt(int fd, const void* buffer, size_t count, uint64_t offset) {
  const auto* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = gTable.pwrite(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {  // no progress: treat as a full device rather than spin
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

ssize_t ReadAll(int fd, void* buffer, size_t count) {
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = gTable.read(fd, bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool WriteAll(int fd, const void* buffer, size_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = gTable.write(fd, bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool SyncFile(int fd) {
  int result;
  do {
    result = gTable.fsync(fd);
  } while (result < 0 && errno == EINTR);
  return result == 0;
}

bool SyncFolder(const char* folderPath) {
  int fd = OpenFile(folderPath, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  bool synced = SyncFile(fd);
  CloseFile(fd);
  return synced;
}

}  // namespace ZORFoundation::os

int ZOR::LastSystemError() noexcept { return ZORFoundation::os::tLastSystemError; }
