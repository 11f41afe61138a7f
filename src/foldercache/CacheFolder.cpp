// Stamps, the coarse clock and the locks of a cache folder.
#include "foldercache/CacheFolder.h"

#include <zorfoundation/Foundation.h>

#include <time.h>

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

std::optional<int64_t> CacheFileIndex(std::u16string_view name) {
  if (name.size() != kCacheFileBase.size() + kUniqueCharacters + kCacheFileExtension.size() ||
      !name.starts_with(kCacheFileBase) || !name.ends_with(kCacheFileExtension)) {
    return std::nullopt;
  }
  int64_t index = 0;
  for (char16_t c : name.substr(kCacheFileBase.size(), kUniqueCharacters)) {
    const int digit = Digit62(c);
    if (digit < 0) return std::nullopt;
    index = index * 62 + digit;
  }
  return index;
}

// ---- CacheFolderLock ------------------------------------------------------------

CacheFolderLock::CacheFolderLock(CacheFolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), result_(other.result_) {}

CacheFolderLock& CacheFolderLock::operator=(CacheFolderLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    result_ = other.result_;
  }
  return *this;
}

CacheFolderLock::~CacheFolderLock() { Release(); }

// Closing the descriptor releases its lock; nothing else holds that descriptor.
void CacheFolderLock::Release() {
  if (fd_ >= 0) os::CloseFile(std::exchange(fd_, -1));
}

// ---- CacheFolderLocks -------------------------------------------------------------

CacheFolderLocks::CacheFolderLocks(const UTF16String& cacheFolder)
    : path_(files::ToFileSystemPath(cacheFolder + u'/' + UTF16String(kFileName))) {}

// Each lock gets a descriptor, and so an open file description, of its own:
// locks on different descriptions exclude each other even within a process.
// The file is never followed through a link and must be a regular file.
int CacheFolderLocks::OpenLockFile() const {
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

CacheFolderLock CacheFolderLocks::LockMasterList() const { return LockByte(kMasterListByte); }

CacheFolderLock CacheFolderLocks::LockSave(std::u16string_view name) const {
  const std::optional<int64_t> index = CacheFileIndex(name);
  if (!index) return CacheFolderLock(ZOR::kResultInvalidArgument);
  return LockByte(SaveByte(*index));
}

CacheFolderLock CacheFolderLocks::LockByte(int64_t byte) const {
  const int fd = OpenLockFile();
  if (fd < 0) return CacheFolderLock(ZOR::kResultOpenFailed);
  struct flock range = ByteRange(F_WRLCK, byte);
  if (!Lock(fd, F_OFD_SETLKW, &range)) {
    os::CloseFile(fd);
    return CacheFolderLock(ZOR::kResultLockFailed);
  }
  return CacheFolderLock(fd);
}

bool CacheFolderLocks::SaveInProgress(std::u16string_view name) const {
  const std::optional<int64_t> index = CacheFileIndex(name);
  const int fd = index ? OpenLockFile() : -1;
  // Without a lock file nobody can hold anything, and without locks nothing
  // can be told: both answer "in progress", so that nothing is removed on a
  // guess.
  if (fd < 0) return true;
  struct flock range = ByteRange(F_WRLCK, SaveByte(*index));
  const bool asked = Lock(fd, F_OFD_GETLK, &range);
  os::CloseFile(fd);
  return !asked || range.l_type != F_UNLCK;
}

}  // namespace ZORFoundation::foldercache
