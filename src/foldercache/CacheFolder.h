// What the folder cache asks of the disk: the stamp that tells one version of
// a file from another, the clock file times come from, and the locks that let
// several processes share one cache folder. How they are used is explained
// in CacheFolderStore.cpp.
#pragma once

#include <zorfoundation/CoreLibrary.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The stamps of the files of one folder, each read by its name against the
// folder opened once: the system then looks up one name instead of walking
// the whole path again for every file of a large folder.
class FolderStamps {
 public:
  explicit FolderStamps(const UTF16String& folder);
  ~FolderStamps();
  FolderStamps(const FolderStamps&) = delete;
  FolderStamps& operator=(const FolderStamps&) = delete;

  // ReadStamp(path) for a file that lies directly in the folder.
  std::optional<FileStamp> Of(const UTF16String& path) const;

 private:
  int fd_;  // -1 when the folder could not be opened: paths are used instead
};

// The coarse wall clock in ns since the epoch: the clock the kernel stamps
// file times from, so a file changed after this call has a status-change
// time no earlier than the answer.
int64_t CoarseNow();

class CacheFolderLocks;

// A lock between processes on the lock file of one cache folder, released
// when the object goes.
class CacheFolderLock {
 public:
  CacheFolderLock() = default;
  CacheFolderLock(CacheFolderLock&& other) noexcept;
  CacheFolderLock& operator=(CacheFolderLock&& other) noexcept;
  ~CacheFolderLock();

  explicit operator bool() const { return fd_ >= 0; }
  // 0 while held; kResultOpenFailed when the lock file could not be opened
  // or made, kResultLockFailed when the file system refused the lock,
  // kResultCacheFolderBusy when another holder kept it past the wait's bound.
  uint32_t Result() const { return result_; }

 private:
  friend class CacheFolderLocks;
  CacheFolderLock(const CacheFolderLocks* locks, int fd, int64_t byte)
      : locks_(locks), fd_(fd), byte_(byte), result_(0) {}
  explicit CacheFolderLock(uint32_t failure) : result_(failure) {}
  void Release();

  const CacheFolderLocks* locks_ = nullptr;
  int fd_ = -1;
  int64_t byte_ = 0;
  uint32_t result_ = 0;
};

// The locks of one cache folder. Thread-safe; must outlive its locks.
class CacheFolderLocks {
 public:
  // `cacheFolder` without a trailing `/`.
  explicit CacheFolderLocks(const UTF16String& cacheFolder);
  // The lock file named relative to the open folder `folderFd`, which must
  // outlive the locks.
  explicit CacheFolderLocks(int folderFd);
  ~CacheFolderLocks();
  CacheFolderLocks(const CacheFolderLocks&) = delete;
  CacheFolderLocks& operator=(const CacheFolderLocks&) = delete;

  // Waits for the master list's lock, at most LockWaitBound(); an empty lock
  // (see Result) when it cannot be had, its errno in ZOR::LastSystemError()
  // (EWOULDBLOCK when busy).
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
  friend class CacheFolderLock;
  CacheFolderLock LockByte(int64_t byte) const;
  // A descriptor of the lock file that holds no lock, or -1 (errno in
  // ZOR::LastSystemError()). Each lock held has a descriptor, and so an open
  // file description, of its own: locks on different descriptions exclude
  // each other even within one process.
  int TakeDescriptor() const;
  // Unlocks `byte` of `fd` and keeps `fd` for a later lock.
  void GiveBack(int fd, int64_t byte) const;
  // Keeps `fd`, which holds no lock, for a later lock.
  void Keep(int fd) const;

  // Opens the lock file; one that is not a regular file is first replaced
  // by an empty one.
  int OpenLockFile() const;

  int folderFd_;  // AT_FDCWD for a lock file named by its path
  std::string path_;  // the lock file, relative to folderFd_
  mutable std::mutex mutex_;
  mutable std::vector<int> idle_;  // descriptors holding no lock; guarded by mutex_
  mutable int idleGeneration_ = -1;  // the fork generation that opened them; guarded by mutex_
};

// How long a lock waits for another holder before it gives up as busy:
// 10 s, settable for tests (setting it also forgets the last wait that gave
// up, after which waits try once for a bound).
std::chrono::milliseconds LockWaitBound();
void SetLockWaitBound(std::chrono::milliseconds bound);

// The index of cache file `name` among all names "ZORCache" + eight letters
// or digits + ".vpc" (a bijection to [0, 62^8)); nullopt for other names.
// Also for a name as the file system gives it.
std::optional<int64_t> CacheFileIndex(std::u16string_view name);
std::optional<int64_t> CacheFileIndex(std::string_view name);

}  // namespace ZORFoundation::foldercache
