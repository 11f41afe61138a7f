// Stamps, the coarse clock and the locks of a cache folder.
#include "foldercache/CacheFolder.h"

#include <zorfoundation/Foundation.h>

#include <fcntl.h>
#include <time.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "files/FileSystemPaths.h"
#include "foundation/os/SystemCalls.h"

namespace ZORFoundation::foldercache {
namespace {

constexpr std::u16string_view kCacheFileBase = u"ZORCache";
constexpr std::u16string_view kCacheFileExtension = u".vpc";
constexpr size_t kUniqueCharacters = 8;
constexpr int64_t kMasterListByte = 0;

int64_t SaveByte(int64_t index) { return 1 + index; }

int Digit62(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'Z') return 10 + (c - u'A');
  if (c >= u'a' && c <= u'z') return 36 + (c - u'a');
  return -1;
}

// One byte of the lock file, as fcntl() describes a range.
struct flock ByteRange(short type, int64_t byte) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(byte);
  range.l_len = 1;
  return range;  // l_pid stays 0, as open-file-description locks require
}

// Counts the fork()s that made this process, so that a child can tell the
// descriptors it inherited (which share its parent's locks) from its own.
std::atomic<int> gForkGeneration{0};

int ForkGeneration() {
  static const bool registered = [] {
    pthread_atfork(nullptr, nullptr, [] { gForkGeneration.fetch_add(1); });
    return true;
  }();
  (void)registered;
  return gForkGeneration.load(std::memory_order_relaxed);
}

// fcntl() for a lock that does not wait (F_OFD_SETLK, F_OFD_GETLK), retried
// when a signal interrupts it. The errno of a refusal is kept for
// ZOR::LastSystemError().
bool Lock(int fd, int command, struct flock* range) {
  int result;
  do {
    result = os::SystemCalls().fcntlLock(fd, command, range);
  } while (result != 0 && errno == EINTR);
  if (result != 0) os::RecordSystemError(errno);
  return result == 0;
}

std::atomic<int64_t> gLockWaitMilliseconds{10'000};

using LockClock = std::chrono::steady_clock;

// When a wait last gave up as busy (steady clock, ns since its epoch).
std::atomic<int64_t> gLastBusy{std::numeric_limits<int64_t>::min()};

// The moment a wait that starts `now` gives up. A wait that starts within
// one bound of the last one that gave up does not wait: the holder is
// likely still busy, and one scan must not wait the bound once per lock.
LockClock::time_point WaitDeadline(LockClock::time_point now) {
  const auto bound = std::chrono::duration_cast<LockClock::duration>(LockWaitBound());
  const int64_t lastBusy = gLastBusy.load();
  if (lastBusy == std::numeric_limits<int64_t>::min()) return now + bound;
  const int64_t sinceBusy = now.time_since_epoch().count() - lastBusy;
  return sinceBusy < bound.count() ? now : now + bound;
}

// Takes a write lock on `range` of `fd`, waiting for another holder at most
// LockWaitBound() (see WaitDeadline). The lock is tried without waiting,
// then again after pauses that grow from 0.2 ms to 10 ms: a wait that
// blocked in the kernel could not be bounded without a signal, which a
// library may not take from its host. Returns 0, kResultLockFailed
// (refused) or kResultCacheFolderBusy.
uint32_t LockWithin(int fd, struct flock* range) {
  using Clock = LockClock;
  const Clock::time_point deadline = WaitDeadline(Clock::now());
  std::chrono::microseconds pause{200};
  for (;;) {
    const struct flock wanted = *range;
    if (Lock(fd, F_OFD_SETLK, range)) return ZOR::kResultSuccess;
    if (ZOR::LastSystemError() != EAGAIN && ZOR::LastSystemError() != EACCES) {
      return ZOR::kResultLockFailed;
    }
    *range = wanted;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      gLastBusy = now.time_since_epoch().count();
      return os::Failed(ZOR::kResultCacheFolderBusy, EWOULDBLOCK);
    }
    std::this_thread::sleep_for(
        std::min<Clock::duration>(pause, deadline - now));
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
  }
}

}  // namespace

std::chrono::milliseconds LockWaitBound() {
  return std::chrono::milliseconds(gLockWaitMilliseconds.load());
}

void SetLockWaitBound(std::chrono::milliseconds bound) {
  gLockWaitMilliseconds = bound.count();
  gLastBusy = std::numeric_limits<int64_t>::min();
}

namespace {

FileStamp StampOf(const struct stat& info) {
  return FileStamp{os::Nanoseconds(info.st_mtim), os::Nanoseconds(info.st_ctim),
                   static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_ino)};
}

}  // namespace

std::optional<FileStamp> ReadStamp(const UTF16String& path) {
  struct stat info {};
  if (os::SystemCalls().stat(files::ToFileSystemPath(path).c_str(), &info) != 0) return std::nullopt;
  return StampOf(info);
}

FolderStamps::FolderStamps(const UTF16String& folder)
    : fd_(os::OpenFile(files::ToFileSystemPath(folder).c_str(), O_PATH | O_DIRECTORY)) {}

FolderStamps::~FolderStamps() {
  if (fd_ >= 0) os::CloseFile(fd_);
}

std::optional<FileStamp> FolderStamps::Of(const UTF16String& path) const {
  if (fd_ < 0) return ReadStamp(path);
  const UTF8String name = files::ToFileSystemPath(Korvanta::PathUtilities::ZORGetFileName(path));
  struct stat info {};
  if (os::SystemCalls().fstatat(fd_, name.c_str(), &info, 0) != 0) return std::nullopt;
  return StampOf(info);
}

int64_t CoarseNow() {
  timespec now{};
  os::SystemCalls().clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return os::Nanoseconds(now);
}

namespace {

template <class Char>
std::optional<int64_t> IndexOf(std::basic_string_view<Char> name) {
  if (name.size() != kCacheFileBase.size() + kUniqueCharacters + kCacheFileExtension.size()) {
    return std::nullopt;
  }
  // The fixed parts are ASCII: compared unit by unit, whatever the units' type.
  for (size_t i = 0; i < kCacheFileBase.size(); ++i) {
    if (static_cast<char16_t>(name[i]) != kCacheFileBase[i]) return std::nullopt;
  }
  const size_t extension = kCacheFileBase.size() + kUniqueCharacters;
  for (size_t i = 0; i < kCacheFileExtension.size(); ++i) {
    if (static_cast<char16_t>(name[extension + i]) != kCacheFileExtension[i]) return std::nullopt;
  }
  int64_t index = 0;
  for (size_t i = kCacheFileBase.size(); i < extension; ++i) {
    const int digit = Digit62(static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(name[i])));
    if (digit < 0) return std::nullopt;
    index = index * 62 + digit;
  }
  return index;
}

}  // namespace

std::optional<int64_t> CacheFileIndex(std::u16string_view name) { return IndexOf(name); }
std::optional<int64_t> CacheFileIndex(std::string_view name) { return IndexOf(name); }

// ---- CacheFolderLock ------------------------------------------------------------

CacheFolderLock::CacheFolderLock(CacheFolderLock&& other) noexcept
    : locks_(other.locks_), fd_(std::exchange(other.fd_, -1)), byte_(other.byte_),
      result_(other.result_) {}

CacheFolderLock& CacheFolderLock::operator=(CacheFolderLock&& other) noexcept {
  if (this != &other) {
    Release();
    locks_ = other.locks_;
    fd_ = std::exchange(other.fd_, -1);
    byte_ = other.byte_;
    result_ = other.result_;
  }
  return *this;
}

CacheFolderLock::~CacheFolderLock() { Release(); }

void CacheFolderLock::Release() {
  if (fd_ >= 0) locks_->GiveBack(std::exchange(fd_, -1), byte_);
}

// ---- CacheFolderLocks -------------------------------------------------------------

CacheFolderLocks::CacheFolderLocks(const UTF16String& cacheFolder)
    : folderFd_(AT_FDCWD),
      path_(files::ToFileSystemPath(cacheFolder + u'/' + UTF16String(kFileName))) {}

CacheFolderLocks::CacheFolderLocks(int folderFd)
    : folderFd_(folderFd), path_(files::ToFileSystemPath(UTF16String(kFileName))) {}

CacheFolderLocks::~CacheFolderLocks() {
  for (int fd : idle_) os::CloseFile(fd);
}

int CacheFolderLocks::TakeDescriptor() const {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // A child made by fork() shares its parent's descriptions: it closes the
    // copies it inherited (which hold no lock, and closing them releases
    // none of the parent's) and opens its own.
    if (idleGeneration_ != ForkGeneration()) {
      for (int fd : idle_) os::CloseFile(fd);
      idle_.clear();
      idleGeneration_ = ForkGeneration();
    }
    if (!idle_.empty()) {
      const int fd = idle_.back();
      idle_.pop_back();
      return fd;
    }
  }
  return OpenLockFile();
}

// The lock file is never followed through a link, nor opened when it is not
// a regular file (opening a device may act on it; a FIFO takes no locks).
// Such an item is replaced by a rename of a new empty file over it, which
// removes the item's name and leaves whatever it names alone. No live
// process of this library holds a lock on it, for they lock regular files
// only.
int CacheFolderLocks::OpenLockFile() const {
  struct stat info {};
  if (os::SystemCalls().fstatat(folderFd_, path_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(info.st_mode)) {
    static std::atomic<unsigned> serial{0};
    const size_t name = path_.rfind('/') + 1;  // 0 when path_ is a bare name
    const std::string fresh = path_.substr(0, name) + "." + path_.substr(name) + "." +
                              std::to_string(getpid()) + "-" +
                              std::to_string(serial.fetch_add(1)) + ".tmp";
    const int made = os::OpenFileAt(folderFd_, fresh.c_str(),
                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (made < 0) return os::Failed(-1, errno);
    os::CloseFile(made);
    if (os::SystemCalls().renameat2(folderFd_, fresh.c_str(), folderFd_, path_.c_str(), 0) != 0) {
      const int error = errno;
      os::SystemCalls().unlinkat(folderFd_, fresh.c_str(), 0);
      return os::Failed(-1, error);
    }
  }
  const int fd = os::OpenFileAt(folderFd_, path_.c_str(),
                                O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) return os::Failed(-1, errno);
  if (os::SystemCalls().fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    os::CloseFile(fd);
    return os::Failed(-1, EINVAL);
  }
  return fd;
}

void CacheFolderLocks::GiveBack(int fd, int64_t byte) const {
  struct flock range = ByteRange(F_UNLCK, byte);
  if (Lock(fd, F_OFD_SETLK, &range)) {
    Keep(fd);
  } else {
    os::CloseFile(fd);  // closing releases the lock too
  }
}

void CacheFolderLocks::Keep(int fd) const {
  std::lock_guard<std::mutex> hold(mutex_);
  if (idleGeneration_ == ForkGeneration()) {
    idle_.push_back(fd);
  } else {
    os::CloseFile(fd);
  }
}

CacheFolderLock CacheFolderLocks::LockMasterList() const { return LockByte(kMasterListByte); }

CacheFolderLock CacheFolderLocks::LockSave(std::u16string_view name) const {
  const std::optional<int64_t> index = CacheFileIndex(name);
  if (!index) return CacheFolderLock(ZOR::kResultInvalidArgument);
  return LockByte(SaveByte(*index));
}

CacheFolderLock CacheFolderLocks::LockByte(int64_t byte) const {
  const int fd = TakeDescriptor();
  if (fd < 0) return CacheFolderLock(ZOR::kResultOpenFailed);
  struct flock range = ByteRange(F_WRLCK, byte);
  if (const uint32_t failed = LockWithin(fd, &range); failed != ZOR::kResultSuccess) {
    const int error = ZOR::LastSystemError();
    Keep(fd);  // it holds no lock
    return os::Failed(CacheFolderLock(failed), error);
  }
  return CacheFolderLock(this, fd, byte);
}

bool CacheFolderLocks::SaveInProgress(std::u16string_view name) const {
  const std::optional<int64_t> index = CacheFileIndex(name);
  const int fd = index ? TakeDescriptor() : -1;
  // Without a lock file nobody can hold anything, and without locks nothing
  // can be told: both answer "in progress", so that nothing is removed on a
  // guess.
  if (fd < 0) return true;
  struct flock range = ByteRange(F_WRLCK, SaveByte(*index));
  const bool asked = Lock(fd, F_OFD_GETLK, &range);
  Keep(fd);
  return !asked || range.l_type != F_UNLCK;
}

}  // namespace ZORFoundation::foldercache
