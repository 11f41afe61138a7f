// A file written whole or not at all (OutputFile.h says the rules).
//
//   1. Judging the target: links followed, the kind of item decides.
//   2. Temporary files beside the target: named, locked, and the leftovers
//      of writers that are gone removed.
//   3. OutputFile: create, write, commit, abandon.
//   4. The 64-bit port over an OutputFile's descriptor.
//
// Every system call goes through the table of src/foundation/os.
#include "app/OutputAccess.h"

#include <zorfoundation/Files.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "app/Failure.h"
#include "foundation/os/SystemCalls.h"

namespace zorfoundation {
namespace {

namespace fs = std::filesystem;
namespace os = ZORFoundation::os;

// ---- 1. Judging the target ---------------------------------------------------

enum class TargetKind { kReplace, kInPlace, kStandardOutput };

struct JudgedTarget {
  TargetKind kind;
  fs::path path;  // what the links name (kReplace, kInPlace)
};

constexpr int kMostLinks = 40;  // as the kernel's own limit for a path walk

std::error_code SystemError(int error) { return {error, std::generic_category()}; }

// `target` judged by the rules of OutputFile.h, its links followed.
JudgedTarget Judge(const fs::path& target, std::error_code& error) {
  if (target == "-") return {TargetKind::kStandardOutput, {}};
  if (target.empty()) {
    error = SystemError(ENOENT);
    return {};
  }
  fs::path path = target;
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat info;
    if (os::SystemCalls().lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) {
        error = SystemError(errno);
      } else if (!path.has_filename()) {
        error = SystemError(EISDIR);  // "takes/" names a folder to be
      }
      return {TargetKind::kReplace, path};
    }
    if (S_ISREG(info.st_mode)) return {TargetKind::kReplace, path};
    if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
      return {TargetKind::kInPlace, path};
    }
    if (!S_ISLNK(info.st_mode)) {
      error = SystemError(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
      return {};
    }
    // A link to a device, FIFO or socket is opened through the link: so are
    // the kernel's links such as /dev/stdout to a pipe, whose text names no
    // file ("pipe:[1234]").
    struct stat named;
    if (os::SystemCalls().stat(path.c_str(), &named) == 0 &&
        (S_ISCHR(named.st_mode) || S_ISFIFO(named.st_mode) || S_ISSOCK(named.st_mode))) {
      return {TargetKind::kInPlace, path};
    }
    std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t length = os::SystemCalls().readlink(path.c_str(), link.data(), link.size());
    if (length < 0) {
      error = SystemError(errno);
      return {};
    }
    link.resize(static_cast<size_t>(length));
    path = path.parent_path() / fs::path(link);  // an absolute link replaces the folder
  }
  error = SystemError(ELOOP);
  return {};
}

// ---- 2. Temporary files beside the target ------------------------------------
//
// ".NAME.zorpart." and eight characters from kNameCharacters. Its writer
// holds a write lock on the whole file (F_OFD_SETLK) for as long as it lives,
// so a file whose lock can be taken belongs to a writer that is gone.

constexpr char kPartMark[] = ".zorpart.";
constexpr size_t kUniqueLength = 8;
constexpr std::string_view kNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The name's first bytes only when the whole would pass the 255 bytes a
// name may have, so that a long name still gets a temporary file.
std::string PartPrefix(const fs::path& final) {
  constexpr size_t kMostNameBytes = 255 - 1 - (sizeof kPartMark - 1) - kUniqueLength;
  return "." + final.filename().native().substr(0, kMostNameBytes) + kPartMark;
}

fs::path FolderOf(const fs::path& final) {
  return final.has_parent_path() ? final.parent_path() : fs::path(".");
}

// True once the whole file is locked for writing by this open file
// description. A file system that refuses locks (ENOLCK) counts as locked:
// no other writer can lock it either, so no one removes it.
bool LockWhole(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (os::SystemCalls().fcntlLock(fd, F_OFD_SETLK, &lock) == 0) return true;
  return errno == ENOLCK || errno == EINVAL;
}

bool TakeLock(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return os::SystemCalls().fcntlLock(fd, F_OFD_SETLK, &lock) == 0;
}

bool IsPartName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kUniqueLength || !name.starts_with(prefix)) return false;
  return name.substr(prefix.size()).find_first_not_of(kNameCharacters) == std::string_view::npos;
}

// Removes the temporary files for `final` whose writers are gone: regular
// files of our naming whose lock is free. A file is unlinked only while this
// process holds its lock and the name still leads to the file it locked.
void RemoveLeftovers(const fs::path& final) {
  const fs::path folder = FolderOf(final);
  const std::string prefix = PartPrefix(final);
  DIR* listing = os::SystemCalls().opendir(folder.c_str());
  if (listing == nullptr) return;
  while (const struct dirent* entry = os::SystemCalls().readdir(listing)) {
    if (!IsPartName(entry->d_name, prefix)) continue;
    const fs::path path = folder / entry->d_name;
    const int fd = os::OpenFile(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    struct stat opened, named;
    if (os::SystemCalls().fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && TakeLock(fd) &&
        os::SystemCalls().lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino) {
      os::SystemCalls().unlink(path.c_str());
    }
    os::CloseFile(fd);  // releases the lock
  }
  os::SystemCalls().closedir(listing);
}

// Creates and locks a new temporary file beside `final`; its descriptor, or
// -1 with `error` set.
int CreatePart(const fs::path& final, fs::path& temporary, std::error_code& error) {
  const fs::path folder = FolderOf(final);
  const std::string prefix = PartPrefix(final);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::array<unsigned char, kUniqueLength> random;
    if (!os::FillRandom(random.data(), random.size())) break;
    std::string name = prefix;
    for (unsigned char byte : random) name += kNameCharacters[byte % kNameCharacters.size()];
    const fs::path path = folder / name;
    // 0666: the umask gives a new file its usual permissions.
    const int fd = os::OpenFile(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      break;
    }
    // A cleaner that took the lock first may have unlinked the file already.
    struct stat info;
    if (LockWhole(fd) && os::SystemCalls().fstat(fd, &info) == 0 && info.st_nlink > 0) {
      temporary = path;
      return fd;
    }
    os::CloseFile(fd);
  }
  error = SystemError(errno != 0 ? errno : EEXIST);
  return -1;
}

// An unnamed file in the temporary folder, gone with its last descriptor:
// the bytes for a target written in place wait there.
int CreateStaging(std::error_code& error) {
  const std::string folder =
      Korvanta::PathUtilities::ZORPathToBytes(Korvanta::PathUtilities::ZORGetTempFolder());
  int fd = os::OpenFile(folder.c_str(), O_RDWR | O_TMPFILE, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
    // A file system without O_TMPFILE: a named file, unlinked at once.
    std::string path = folder + "/.zorpart.XXXXXX";
    fd = os::SystemCalls().mkstemps(path.data(), 0);
    if (fd >= 0) os::SystemCalls().unlink(path.c_str());
  }
  if (fd < 0) error = SystemError(errno);
  return fd;
}

// Whether the user running may replace the regular file `final` (true for
// a new name): only one it may write, as a shell's `>` judges.
bool MayReplace(const fs::path& final, std::error_code& error) {
  struct stat info;
  if (os::SystemCalls().stat(final.c_str(), &info) != 0) return true;
  if (os::SystemCalls().faccessat(AT_FDCWD, final.c_str(), W_OK, AT_EACCESS) == 0) return true;
  error = SystemError(errno);
  return false;
}

// Gives the finished file the owner, group and permissions of the regular
// file it replaces; nothing for a new name (creation applied the umask). The
// owner first, since a change of owner clears the set-ID bits. Only root may
// give a file away: for anyone else EPERM leaves the file theirs.
bool KeepOwnerAndPermissions(const fs::path& final, int fd) {
  struct stat info;
  if (os::SystemCalls().stat(final.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return true;
  if (os::SystemCalls().fchown(fd, info.st_uid, info.st_gid) != 0 && errno != EPERM) return false;
  return os::SystemCalls().fchmod(fd, info.st_mode & 07777) == 0;
}

// Copies the first `size` bytes of `from` to `to` in order.
bool CopyInOrder(int from, int to, uint64_t size) {
  std::array<char, 1 << 16> block;
  for (uint64_t at = 0; at < size;) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(block.size(), size - at));
    if (os::ReadAt(from, block.data(), count, at) != static_cast<ssize_t>(count)) {
      if (errno == 0) errno = EIO;  // the file shrank under us
      return false;
    }
    if (!os::WriteAll(to, block.data(), count)) return false;
    at += count;
  }
  return true;
}

}  // namespace

// ---- 3. OutputFile -------------------------------------------------------------

OutputFile OutputFile::Create(const fs::path& target, std::error_code& error) {
  error.clear();
  OutputFile out;
  out.target_ = target;
  const JudgedTarget judged = Judge(target, error);
  if (error) return OutputFile();
  switch (judged.kind) {
    case TargetKind::kReplace:
      if (!MayReplace(judged.path, error)) return OutputFile();
      RemoveLeftovers(judged.path);
      out.descriptor_ = CreatePart(judged.path, out.temporary_, error);
      out.final_ = judged.path;
      break;
    case TargetKind::kInPlace:
      // Never O_CREAT or O_TRUNC: the item stays what it is.
      out.inPlace_ = os::OpenFile(judged.path.c_str(), O_WRONLY | O_NOCTTY);
      if (out.inPlace_ < 0) {
        error = SystemError(errno);
        return OutputFile();
      }
      out.ownsInPlace_ = true;
      out.descriptor_ = CreateStaging(error);
      break;
    case TargetKind::kStandardOutput: {
      // A closed standard output is refused: a file opened next would take
      // its number and swallow the bytes.
      struct stat info;
      if (os::SystemCalls().fstat(STDOUT_FILENO, &info) != 0) {
        error = SystemError(errno);
        return OutputFile();
      }
      out.inPlace_ = STDOUT_FILENO;
      out.descriptor_ = CreateStaging(error);
      break;
    }
  }
  if (error) return OutputFile();
  return out;
}

OutputFile OutputFile::Create(const fs::path& target) {
  std::error_code error;
  OutputFile out = Create(target, error);
  detail::ThrowIfFailed(error, "cannot create", target);
  return out;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : target_(std::move(other.target_)),
      final_(std::move(other.final_)),
      temporary_(std::move(other.temporary_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      inPlace_(std::exchange(other.inPlace_, -1)),
      ownsInPlace_(std::exchange(other.ownsInPlace_, false)),
      size_(std::exchange(other.size_, 0)) {
  other.temporary_.clear();
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    this->~OutputFile();
    new (this) OutputFile(std::move(other));
  }
  return *this;
}

OutputFile::~OutputFile() {
  // Unlinked while still locked, so no cleaner meets a half-removed file.
  if (!temporary_.empty()) os::SystemCalls().unlink(temporary_.c_str());
  if (descriptor_ >= 0) os::CloseFile(descriptor_);
  if (ownsInPlace_) os::CloseFile(inPlace_);
}

void OutputFile::Write(std::span<const std::byte> bytes, std::error_code& error) {
  error.clear();
  if (!IsOpen()) {
    error = SystemError(EBADF);
    return;
  }
  if (!os::WriteAt(descriptor_, bytes.data(), bytes.size(), size_)) {
    error = SystemError(errno);
    return;
  }
  size_ += bytes.size();
}

void OutputFile::Write(std::span<const std::byte> bytes) {
  std::error_code error;
  Write(bytes, error);
  detail::ThrowIfFailed(error, "cannot write", target_);
}

void OutputFile::Commit(std::error_code& error) {
  error.clear();
  if (!IsOpen()) {
    error = SystemError(EBADF);
    return;
  }
  if (inPlace_ >= 0) {
    struct stat info;
    if (os::SystemCalls().fstat(descriptor_, &info) != 0 ||
        !CopyInOrder(descriptor_, inPlace_, static_cast<uint64_t>(info.st_size))) {
      error = SystemError(errno);
      return;
    }
  } else {
    if (!KeepOwnerAndPermissions(final_, descriptor_) ||
        os::SystemCalls().rename(temporary_.c_str(), final_.c_str()) != 0) {
      error = SystemError(errno);
      return;
    }
    temporary_.clear();
  }
  *this = OutputFile();
}

void OutputFile::Commit() {
  const fs::path target = target_;
  std::error_code error;
  Commit(error);
  detail::ThrowIfFailed(error, "cannot write", target);
}

// ---- 4. The port over an OutputFile's descriptor -----------------------------

namespace detail {
namespace {

class DescriptorPort final : public Korvanta::CPortEx {
 public:
  explicit DescriptorPort(int fd) : CPortEx(Korvanta::kAccessReadWrite, 0), fd_(fd) {}

  uint64_t Size() const override {
    struct stat info;
    return os::SystemCalls().fstat(fd_, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
  }
  uint32_t Size(uint64_t newSize) override {
    return os::ResizeFile(fd_, newSize) ? ZOR::kResultSuccess
                                        : os::Failed(ZOR::kResultSizeNotSet, errno);
  }
  uint32_t Close() override { return ZOR::kResultSuccess; }  // the OutputFile closes it
  uint32_t Read(uint64_t offset, int32_t count, void* buffer) const override {
    if (count < 1 || buffer == nullptr) return os::Failed(ZOR::kResultInvalidArgument, 0);
    const ssize_t done = os::ReadAt(fd_, buffer, static_cast<size_t>(count), offset);
    return done == count ? ZOR::kResultSuccess : os::Failed(ZOR::kResultReadFailed, errno);
  }
  uint32_t Write(uint64_t offset, int32_t count, const void* data) override {
    if (count < 1 || data == nullptr) return os::Failed(ZOR::kResultInvalidArgument, 0);
    return os::WriteAt(fd_, data, static_cast<size_t>(count), offset)
               ? ZOR::kResultSuccess
               : os::Failed(ZOR::kResultWriteFailed, errno);
  }

 private:
  int fd_;
};

}  // namespace

Korvanta::PortExHandle OutputPort(const OutputFile& out) {
  return std::make_unique<DescriptorPort>(OutputAccess::Descriptor(out));
}

}  // namespace detail
}  // namespace zorfoundation
