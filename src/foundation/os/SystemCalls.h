// The one seam between the library and the operating system's file system.
//
// Every file-system call of the library (file ports, file operations,
// listings, property-list files, file support), and its calls for random
// bytes, the working folder and loadable modules, go through the table that
// `SystemCalls()` returns, never straight to libc. Path text crosses into
// the system's bytes here too (PathToSystem, PathFromSystem). A test can replace one
// entry to make, say, the third `write` fail with ENOSPC, and restore the
// table afterwards (`ScopedSystemCall` below does both).
//
// The robust helpers retry on EINTR and loop over short transfers, so that
// callers see a transfer either complete or failed, never partial.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>  // mkstemps, mkdtemp
#include <string>
#include <string_view>

namespace ZORFoundation::os {

struct SystemCallTable {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buffer, size_t count);
  ssize_t (*write)(int fd, const void* buffer, size_t count);
  ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buffer, size_t count, off_t offset);
  int (*fsync)(int fd);
  int (*ftruncate)(int fd, off_t length);
  int (*fstat)(int fd, struct stat* info);
  int (*stat)(const char* path, struct stat* info);
  int (*lstat)(const char* path, struct stat* info);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*rmdir)(const char* path);
  int (*mkdir)(const char* path, mode_t mode);
  DIR* (*opendir)(const char* path);
  struct dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);
  int (*statvfs)(const char* path, struct statvfs* info);
  int (*mkstemps)(char* pathTemplate, int suffixLength);
  char* (*mkdtemp)(char* pathTemplate);
  ssize_t (*readlink)(const char* path, char* buffer, size_t size);
  FILE* (*fopen)(const char* path, const char* mode);
  int (*fclose)(FILE* file);
  int (*statx)(int dirfd, const char* path, int flags, unsigned int mask, struct statx* info);
  // In-kernel copy between two descriptors (ZORCopyFile).
  ssize_t (*copy_file_range)(int inFd, off64_t* inOffset, int outFd, off64_t* outOffset,
                             size_t count, unsigned flags);
  // rename() with flags; RENAME_NOREPLACE never replaces an item (ZORMoveFile).
  int (*renameat2)(int fromFolderFd, const char* from, int toFolderFd, const char* to,
                   unsigned flags);
  // Random bytes from the kernel (GUIDs, automatic names).
  ssize_t (*getrandom)(void* buffer, size_t count, unsigned flags);
  // The working folder, against which relative paths are taken.
  char* (*getcwd)(char* buffer, size_t size);
  // The dynamic loader's open and close of a module file (ZORLoadLibraryW).
  void* (*dlopen)(const char* path, int flags);
  int (*dlclose)(void* module);
  // fcntl() for record locks only (F_OFD_SETLK, F_OFD_SETLKW, F_OFD_GETLK):
  // the folder cache's locks between processes.
  int (*fcntlLock)(int fd, int command, struct flock* lock);
  // Items of a folder named relative to its descriptor, so that the folder
  // is judged once and a link planted in it is never followed (the folder
  // cache's own folder).
  int (*openat)(int folderFd, const char* name, int flags, mode_t mode);
  int (*fstatat)(int folderFd, const char* name, struct stat* info, int flags);
  int (*unlinkat)(int folderFd, const char* name, int flags);
  // The clock file times are stamped from (CLOCK_REALTIME_COARSE), which
  // judges whether a file changed during a scan.
  int (*clock_gettime)(clockid_t clock, struct timespec* time);
  // The permissions of an open file (a finished output file takes those of
  // the file it replaces).
  int (*fchmod)(int fd, mode_t mode);
  // A new name for a file, never replacing an item: how the folder cache
  // puts a new file, written unnamed (O_TMPFILE), in place whole.
  int (*linkat)(int fromFolderFd, const char* from, int toFolderFd, const char* to, int flags);
  // Whether the running user may write a file it is about to replace, and
  // the owner a finished output file keeps from the file it replaces.
  int (*faccessat)(int folderFd, const char* path, int mode, int flags);
  int (*fchown)(int fd, uid_t owner, gid_t group);
};

// The table in use. Tests may change entries; the library reads it per call.
SystemCallTable& SystemCalls();
// The table of the real libc functions.
const SystemCallTable& DefaultSystemCalls();

// Replaces one entry for the lifetime of a scope:
//   ScopedSystemCall fail(&SystemCallTable::rename, +[](const char*, const char*) {
//     errno = EIO; return -1; });
template <class Function>
class ScopedSystemCall {
 public:
  ScopedSystemCall(Function SystemCallTable::*entry, Function replacement)
      : entry_(entry), saved_(SystemCalls().*entry) {
    SystemCalls().*entry_ = replacement;
  }
  ~ScopedSystemCall() { SystemCalls().*entry_ = saved_; }
  ScopedSystemCall(const ScopedSystemCall&) = delete;
  ScopedSystemCall& operator=(const ScopedSystemCall&) = delete;

 private:
  Function SystemCallTable::*entry_;
  Function saved_;
};

// Remembers `error` as the calling thread's ZOR::LastSystemError(). Called
// where a system failure becomes a result code.
void RecordSystemError(int error) noexcept;

// Where a failure becomes a result: records `error` as the calling thread's
// ZOR::LastSystemError() and returns `result`. `error` is the errno of the
// system call that failed, the errno the system gives for the same refusal,
// or 0 for a failure that has no system cause.
//   return os::Failed(ZOR::kResultWriteFailed, errno);
template <class Result>
Result Failed(Result result, int error) noexcept {
  RecordSystemError(error);
  return result;
}

// ---- Path text at the seam ------------------------------------------------------
//
// Path text (UTF-16) and the bytes the system names items by, converted
// losslessly: valid UTF-8 is the text it encodes, and each byte that is not
// part of valid UTF-8 is the lone surrogate U+DC00 + byte (U+DC80 to
// U+DCFF), and back again, as Python's "surrogateescape" does. So every name
// the system gives turns into text that names the same item again.
//   "caf\xC3\xA9" => u"caf\u00E9",  "caf\xE9" => u"caf\xDCE9"
//   u"caf\xDCE9" => "caf\xE9"
// Other lone surrogates, which no name read from the system gives, are
// written as U+FFFD.

std::string PathToSystem(std::u16string_view path);
// PathToSystem(path) added to the end of `out`, in `out`'s own buffer.
void AppendPathToSystem(std::string& out, std::u16string_view path);
std::u16string PathFromSystem(std::string_view bytes);

// A file time in nanoseconds since the epoch. Times beyond the year 2262 do
// not fit: they saturate rather than wrap.
int64_t Nanoseconds(const struct timespec& time) noexcept;

// ---- Robust helpers (retry on EINTR, loop over short transfers) ------------

// open(), retried on EINTR. O_CLOEXEC is always added.
int OpenFile(const char* path, int flags, mode_t mode = 0666);
// openat(), retried on EINTR. O_CLOEXEC is always added.
int OpenFileAt(int folderFd, const char* name, int flags, mode_t mode = 0666);
// close(); EINTR counts as closed (Linux releases the descriptor anyway).
int CloseFile(int fd);
// Reads exactly `count` bytes at `offset`. Returns the bytes read: less than
// `count` only at end of file (then errno is 0) or on error (then errno is
// set, result -1 if nothing could be read).
ssize_t ReadAt(int fd, void* buffer, size_t count, uint64_t offset);
// Writes all `count` bytes at `offset`; true on success, false with errno set.
bool WriteAt(int fd, const void* buffer, size_t count, uint64_t offset);
// Reads up to `count` bytes at the current position, looping until `count`
// bytes or end of file; -1 on error.
ssize_t ReadAll(int fd, void* buffer, size_t count);
// Writes all `count` bytes at the current position; true on success.
bool WriteAll(int fd, const void* buffer, size_t count);
// fsync(), retried on EINTR; true on success.
bool SyncFile(int fd);
// fsync() of the folder that holds an entry, so that a rename is durable.
bool SyncFolder(const char* folderPath);
// ftruncate(), retried on EINTR; true on success, false with errno set.
bool ResizeFile(int fd, uint64_t size);
// Copies up to `count` bytes at `offset` of `fromFd` to the same offset of
// `toFd` in the kernel (copy_file_range), looping over short copies. Returns
// the bytes copied: less than `count` only at the end of the source or on
// error (then errno is set, result -1 if nothing could be copied).
ssize_t CopyRange(int fromFd, int toFd, uint64_t offset, size_t count);
// Fills all `count` bytes with random bytes from the kernel; false, with
// errno set, when it gives none.
bool FillRandom(void* buffer, size_t count);
// The working folder as the system names it, however long; empty, with
// errno set, when it cannot be read (it was removed, or access is denied).
std::string CurrentFolder();

}  // namespace ZORFoundation::os
