// Stamps, the coarse clock and the locks of a cache folder.
#include "foldercache/CacheFolder.h"

#include <zorfoundation/Foundation.h>

#include <time.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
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

// fcntl() for a lock, retried when a signal interrupts a wait. The errno of
// a refusal is kept for ZOR::LastSystemError().
bool Lock(int fd, int command, struct flock* range) {
  int result;
  do {
    result = os::SystemCalls().fcntlLock(fd, command, range);
  } while (result != 0 && errno == EINTR);
  if (result != 0) os::RecordSystemError(errno);
  return result == 0;
}

}  // namespace

std::optional<FileStamp> ReadStamp(const UTF16String& path) {
  struct stat info {};
  if (os::SystemCalls().stat(files::ToFileSystemPath(path).c_str(), &info) != 0) return std::nullopt;
  return FileStamp{os::Nanoseconds(info.st_mtim), os::Nanoseconds(info.st_ctim),
                   static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_ino)};
}

int64_t CoarseNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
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
    : path_(files::ToFileSystemPath(cacheFolder + u'/' + UTF16String(kFileName))) {}

CacheFolderLocks::~CacheFolderLocks() {
  for (int fd : idle_) os::CloseFile(fd);
}

// The file is never followed through a link and must be a regular file.
int CacheFolderLocks::TakeDescriptor() const {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // A child made by fork() shares its parent's descriptions: it opens its own.
    if (idleGeneration_ != ForkGeneration()) {
      idle_.clear();
      idleGeneration_ = ForkGeneration();
    }
    if (!idle_.empty()) {
      const int fd = idle_.back();
      idle_.pop_back();
      return fd;
    }
  }
  const int fd = os::OpenFile(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    os::RecordSystemError(errno);
    return -1;
  }
  struct stat info {};
  if (os::SystemCalls().fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    os::RecordSystemError(EINVAL);
    os::CloseFile(fd);
    return -1;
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
  if (!Lock(fd, F_OFD_SETLKW, &range)) {
    os::CloseFile(fd);
    return CacheFolderLock(ZOR::kResultLockFailed);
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
