// The table of system calls, its defaults, and the robust helpers over it.
#include "foundation/os/SystemCalls.h"

#include <zorfoundation/Foundation.h>

#include <dlfcn.h>
#include <sys/random.h>

#include <vector>

#include "foundation/baltrun/Utf.h"

namespace ZORFoundation::os {
namespace {

// Adapters where the libc signature differs from the table's (variadic open)
// or where the library wants more than the plain call: temporary files get
// O_CLOEXEC like every other descriptor, so that none leaks into a child.
int DefaultOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
// fcntl() is variadic too, so the table needs a function whose third argument is fixed as the lock
// pointer.
int DefaultFcntlLock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }
int DefaultOpenAt(int folderFd, const char* name, int flags, mode_t mode) {
  return ::openat(folderFd, name, flags, mode);
}
// The generated name is written into `pathTemplate` itself, so callers pass a writable buffer.
int DefaultMkstemps(char* pathTemplate, int suffixLength) {
  return ::mkostemps(pathTemplate, suffixLength, O_CLOEXEC);
}

// The entries are matched to the members of SystemCallTable by position, so both lists must keep
// the same order. Neighbours of one type, such as unlink and rmdir, would compile when swapped and
// call the wrong function.
constexpr SystemCallTable kDefaultTable = {
    DefaultOpen, ::close,  ::read,   ::write,   ::pread,    ::pwrite,   ::fsync,
    ::ftruncate, ::fstat,  ::stat,   ::lstat,   ::rename,   ::unlink,   ::rmdir,
    ::mkdir,     ::opendir, ::readdir, ::closedir, ::statvfs, DefaultMkstemps, ::mkdtemp,
    ::readlink,  ::fopen,  ::fclose,  ::statx,   ::copy_file_range, ::renameat2,
    ::getrandom, ::getcwd, ::dlopen,  ::dlclose,
    DefaultFcntlLock,
    DefaultOpenAt, ::fstatat, ::unlinkat, ::clock_gettime,
    ::fchmod,    ::linkat,  ::faccessat, ::fchown,
};

// A mutable copy, which the helpers below read at each call; the constant table stays intact as
// the source for a restore.
SystemCallTable gTable = kDefaultTable;

// One value per thread, 0 until something is recorded. The helpers below leave their cause in
// errno and don't set this; RecordSystemError does.
thread_local int tLastSystemError = 0;

// ---- Path text ------------------------------------------------------------------

constexpr char16_t kEscapeBase = 0xDC00;  // + a byte that is not UTF-8
constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

void RecordSystemError(int error) noexcept { tLastSystemError = error; }

int64_t Nanoseconds(const struct timespec& time) noexcept {
  int64_t nanoseconds = 0;
  // Time before the epoch has negative seconds and a non-negative nanosecond part: -1 s and
  // 500,000,000 ns give -500,000,000. At 9,223,372,037 s the product no longer fits, and the sign
  // of the seconds picks the limit to return.
  if (__builtin_mul_overflow(static_cast<int64_t>(time.tv_sec), int64_t{1'000'000'000},
                             &nanoseconds) ||
      __builtin_add_overflow(nanoseconds, static_cast<int64_t>(time.tv_nsec), &nanoseconds)) {
    return time.tv_sec < 0 ? INT64_MIN : INT64_MAX;
  }
  return nanoseconds;
}

std::string PathToSystem(std::u16string_view path) {
  std::string out;
  AppendPathToSystem(out, path);
  return out;
}

// The ASCII run that most names are is copied unit by unit into room made
// for it at once; the rest goes character by character.
void AppendPathToSystem(std::string& out, std::u16string_view path) {
  const size_t start = out.size();
  // Room for one byte per unit, enough for the ASCII run. For "aé" the run ends at i = 1, the
  // string is cut back to that one byte, and the two bytes of "é" are appended after it.
  out.resize(start + path.size());
  char* const ascii = out.data() + start;
  size_t i = 0;
  for (; i < path.size() && path[i] < 0x80; ++i) ascii[i] = static_cast<char>(path[i]);
  out.resize(start + i);
  char sequence[4];
  for (; i < path.size(); ++i) {
    char32_t c = path[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // Tested before the general surrogate case, which would turn the escape into U+FFFD. Units
    // U+DC00 to U+DC7F aren't escapes, since PathFromSystem never escapes an ASCII byte.
    if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
      out.push_back(static_cast<char>(c - kEscapeBase));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < path.size() && path[i + 1] >= 0xDC00 &&
        path[i + 1] <= 0xDFFF) {
      // The low unit is consumed here, so it is never taken for an escape even when it lies in
      // that range: D83D DC80 becomes U+1F480, not a raw byte 0x80.
      c = 0x10000 + ((c - 0xD800) << 10) + (path[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    out.append(sequence, baltrun::utf::WriteUTF8(sequence, c));
  }
}

// A text never needs more UTF-16 units than it has bytes: the units are
// written in place and the text cut to its length at the end.
std::u16string PathFromSystem(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  char16_t* end = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const last = p + bytes.size();
  while (p != last) {
    if (*p < 0x80) {
      *end++ = *p++;
      continue;
    }
    const baltrun::utf::Decoded decoded = baltrun::utf::DecodeSequence(p, last);
    // Only one byte is taken, whatever `decoded.size` says, because each byte needs its own escape
    // to be restored. E2 82 before "A" becomes DCE2, then 82 is decoded afresh and becomes DC82.
    if (!decoded.wellFormed) {
      *end++ = static_cast<char16_t>(kEscapeBase + *p++);
      continue;
    }
    end = baltrun::utf::WriteUTF16(end, decoded.c);
    p += decoded.size;
  }
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

SystemCallTable& SystemCalls() { return gTable; }
const SystemCallTable& DefaultSystemCalls() { return kDefaultTable; }

int OpenFile(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    // The table is read again on each retry, and errno is looked at only after a failure, when it
    // has a meaning.
    fd = gTable.open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int OpenFileAt(int folderFd, const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = gTable.openat(folderFd, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int CloseFile(int fd) {
  int result = gTable.close(fd);
  // Calling close() again could hit a descriptor that another thread has just been given under the
  // same number.
  return (result < 0 && errno == EINTR) ? 0 : result;
}

// pread leaves the descriptor's file position alone. If 60 of 100 bytes arrive before the end or
// an error, the result is 60 either way, and errno tells the two apart.
ssize_t ReadAt(int fd, void* buffer, size_t count, uint64_t offset) {
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = gTable.pread(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    if (n == 0) {
      errno = 0;  // the end of the file: no error
      break;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// A false result can leave the first part of the range already written.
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

// Unlike ReadAt, an error gives -1 even after some bytes were read, though the file position has
// moved past them.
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
    // As in WriteAt, `done` would not grow and the loop would never end.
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
  // A folder can't be opened for writing, and fsync works on a read-only descriptor. O_DIRECTORY
  // makes the open fail for anything but a folder.
  int fd = OpenFile(folderPath, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  bool synced = SyncFile(fd);
  CloseFile(fd);
  return synced;
}

bool ResizeFile(int fd, uint64_t size) {
  // Beyond this limit the cast to the signed off_t would turn the size negative.
  if (size > static_cast<uint64_t>(INT64_MAX)) {
    errno = EFBIG;
    return false;
  }
  int result;
  do {
    result = gTable.ftruncate(fd, static_cast<off_t>(size));
  } while (result < 0 && errno == EINTR);
  return result == 0;
}

ssize_t CopyRange(int fromFd, int toFd, uint64_t offset, size_t count) {
  size_t done = 0;
  while (done < count) {
    // Passing explicit offsets keeps both descriptors' file positions unmoved. They are rebuilt
    // from `done` on each pass, so a short copy resumes where it stopped.
    auto fromOffset = static_cast<off64_t>(offset + done);
    auto toOffset = fromOffset;
    const ssize_t n = gTable.copy_file_range(fromFd, &fromOffset, toFd, &toOffset, count - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    if (n == 0) break;  // end of the source
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool FillRandom(void* buffer, size_t count) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < count) {
    // With flags 0 the call waits until the kernel's generator is ready; large requests may come
    // back short, hence the loop.
    const ssize_t n = gTable.getrandom(bytes + done, count - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {  // no progress: a kernel without randomness to give
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string CurrentFolder() {
  for (size_t size = 256;; size *= 2) {
    std::vector<char> buffer(size);
    if (gTable.getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    // ERANGE alone means the buffer was too small, so the size doubles: 256, 512 and so on. The
    // last try is at 2 MiB, the first size above the 1 MiB bound; other errors end the search at
    // once.
    if (errno != ERANGE || size > (size_t{1} << 20)) return std::string();
  }
}

}  // namespace ZORFoundation::os

int ZOR::LastSystemError() noexcept { return ZORFoundation::os::tLastSystemError; }
