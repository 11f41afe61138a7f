// What the folder cache asks of the disk: the stamp that tells one version of
// a file from another, the clock file times come from, and the locks that let
// several processes share one cache folder.
//
// Locks. Every process that uses a cache folder locks bytes of one lock file
// in it, "MasterFolderList.lock", with open-file-description locks
// (F_OFD_SETLKW): they exclude other processes and other descriptors of this
// process alike, and the kernel releases them when their holder dies. The
// lock file is never written; each byte is a lock of its own:
//
//   byte 0        the master list: every read-modify-write of it, every new
//                 registration and every tidy of the folder holds it
//   byte 1 + n    the save of cache file n (its eight characters read as a
//                 number in base 62)
//
// Lock order: byte 0 before a save's byte. Tests of a byte never wait.
#pragma once

#include <zorfoundation/CoreLibrary.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ZORFoundation::foldercache {

// One version of a file as the file system describes it: a cached record,
// or a loaded cache file, is current while all four still match.
struct FileStamp {
  int64_t modified = 0;       // st_mtim, ns since the epoch
  int64_t statusChanged = 0;  // st_ctim, ns since the epoch
  int64_t size = -1;          // -1: no such file
  int64_t inode = 0;

  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path` (links followed); nullopt when it cannot
// be examined.
std::optional<FileStamp> ReadStamp(const UTF16String& path);

// The coarse wall clock in ns since the epoch: the clock the kernel stamps
// file times from, so a file changed after this call has a status-change
// time no earlier than the answer.
int64_t CoarseNow();

// A lock between processes on the lock file of one cache folder, released
// (and its descriptor closed) when the object goes.
class CacheFolderLock {
 public:
  CacheFolderLock() = default;
  CacheFolderLock(CacheFolderLock&& other) noexcept;
  CacheFolderLock& operator=(CacheFolderLock&& other) noexcept;
  ~CacheFolderLock();

  explicit operator bool() const { return fd_ >= 0; }
  // 0 while held; kResultOpenFailed when the lock file could not be opened
  // or made, kResultLockFailed when the file system refused the lock.
  uint32_t Result() const { return result_; }

 private:
  friend class CacheFolderLocks;
  explicit CacheFolderLock(int fd) : fd_(fd), result_(0) {}
  explicit CacheFolderLock(uint32_t failure) : result_(failure) {}
  void Release();
  int fd_ = -1;
  uint32_t result_ = 0;
};

// The locks of one cache folder.
class CacheFolderLocks {
 public:
  // `cacheFolder` without a trailing `/`.
  explicit CacheFolderLocks(const UTF16String& cacheFolder);

  // Waits for the master list's lock; an empty lock (see Result) when it
  // cannot be had, its errno in ZOR::LastSystemError().
  CacheFolderLock LockMasterList() const;
  // Waits for the lock of the save of cache file `name` ("ZORCache" + eight
  // letters or digits + ".vpc"); empty as above (kResultInvalidArgument
  // when `name` is no cache file name).
  CacheFolderLock LockSave(std::u16string_view name) const;

  // True when another holder has the save of `name` in progress. Never
  // waits.
  bool SaveInProgress(std::u16string_view name) const;

  // The lock file's name in the cache folder.
  static constexpr std::u16string_view kFileName = u"MasterFolderList.lock";

 private:
  int OpenLockFile() const;
  CacheFolderLock LockByte(int64_t byte) const;

  std::string path_;  // the lock file, as the file system is handed it
};

// The index of cache file `name` among all names "ZORCache" + eight letters
// or digits + ".vpc" (a bijection to [0, 62^8)); nullopt for other names.
std::optional<int64_t> CacheFileIndex(std::u16string_view name);

}  // namespace ZORFoundation::foldercache
