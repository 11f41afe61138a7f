// File ports: one file through a descriptor, with 32- or 64-bit offsets.
// Every system call goes through the table of src/foundation/os, whose robust
// helpers retry on EINTR and loop over short transfers.
#include <zorfoundation/Files.h>
#include <zorfoundation/IO.h>
#include <zorfoundation/Text.h>

#include "files/FileSystemPaths.h"
#include "foundation/os/SystemCalls.h"
#include "io/FileSnapshotPort.h"

namespace Korvanta {
namespace {

namespace os = ZORFoundation::os;
namespace files = ZORFoundation::files;
using ZOR::kResultOpenFailed;

// The access flags of a mode; other modes ask for the widest access later.
int AccessFlags(AccessMode mode) {
  switch (mode) {
    case kAccessRead: return O_RDONLY;
    case kAccessWrite: return O_WRONLY | O_TRUNC;
    case kAccessReadWrite: return O_RDWR;
    default: return -1;
  }
}

// Opens an existing file. O_NOFOLLOW keeps a link swapped in since the checks
// from being followed; O_NONBLOCK keeps a FIFO swapped in from blocking.
int OpenExisting(const UTF8String& fsPath, AccessMode mode) {
  constexpr int kGuards = O_NOFOLLOW | O_NONBLOCK;
  const int flags = AccessFlags(mode);
  if (flags >= 0) return os::OpenFile(fsPath.c_str(), flags | kGuards);
  const int descriptor = os::OpenFile(fsPath.c_str(), O_RDWR | kGuards);
  if (descriptor >= 0 || (errno != EACCES && errno != EROFS)) return descriptor;
  return os::OpenFile(fsPath.c_str(), O_RDONLY | kGuards);
}

// Why an existing item that is no plain file is refused: the errno the system
// gives for the same refusal (ELOOP for a symbolic link, EISDIR for a
// folder), or 0 for another kind of item (a FIFO, a device).
int NotAFileError(const UTF16String& path, const struct stat& info) {
  if (PathUtilities::IsAlias(path)) return ELOOP;
  return S_ISDIR(info.st_mode) ? EISDIR : 0;
}

// Opens the file `path` (`fsPath` as the system names it) for a port in
// `mode`, creating it where the mode says so. The descriptor, or -1 with
// errno saying why (0 when the refusal has no system cause). `info` holds
// what the look-up before the open found (st_size is 0 for a new file).
//
// The look-up follows links, so that only a plain file is ever opened (a
// device or FIFO never is); a link to a plain file is then refused by the
// open itself, whose O_NOFOLLOW fails with ELOOP, the errno that the
// refusal of a link gives elsewhere.
int OpenForPort(const UTF16String& path, const UTF8String& fsPath, AccessMode mode,
                struct stat& info) {
  if (os::SystemCalls().stat(fsPath.c_str(), &info) == 0) {  // files::ResolvePath of `path`
    if (!S_ISREG(info.st_mode)) {
      errno = NotAFileError(path, info);
      return -1;
    }
    return OpenExisting(fsPath, mode);
  }
  info = {};
  // errno says why the path did not resolve.
  if (mode != kAccessWrite && mode != kAccessReadWrite) return -1;
  if (const int error = files::NewItemError(path)) {
    errno = error;
    return -1;
  }
  // O_EXCL: the file is new, and a dangling link in its place is refused.
  return os::OpenFile(fsPath.c_str(), AccessFlags(mode) | O_CREAT | O_EXCL, 0666);
}

// Open(const char*) of both file ports: the path's bytes to the UTF-16 Open.
template <class Port>
uint32_t OpenUtf8(Port& port, const char* path) {
  if (path == nullptr) return os::Failed(ZOR::kResultNullPointer, 0);
  UTF16String text;
  try {
    text = PathUtilities::ZORPathFromBytes(path);
  } catch (...) {
    return os::Failed(ZOR::kResultMinusOne, ENOMEM);
  }
  return port.Open(text.c_str());
}

// Open(const char16_t*) of both file ports: an open port is closed first.
template <class Port>
uint32_t OpenUtf16(Port& port, detail::PortFile& file, const char16_t* path, AccessMode mode) {
  if (path == nullptr) return os::Failed(ZOR::kResultNullPointer, 0);
  if (file.IsOpen()) {
    const uint32_t closed = port.Close();
    if (closed != ZOR::kResultSuccess) return closed;
  }
  return file.Open(path, mode);
}

// Read() of the file ports: exactly `count` bytes at `offset` of the open
// file `descriptor` (-1 when closed).
uint32_t ReadExactly(int descriptor, uint64_t offset, int32_t count, void* buffer) {
  if (count < 1 || buffer == nullptr) return os::Failed(ZOR::kResultInvalidArgument, 0);
  if (descriptor < 0) return os::Failed(ZOR::kResultReadFailed, 0);
  const ssize_t done = os::ReadAt(descriptor, buffer, static_cast<size_t>(count), offset);
  // errno is 0 when the file ended first.
  return done == count ? ZOR::kResultSuccess : os::Failed(ZOR::kResultReadFailed, errno);
}

// Close() of the file ports: closes `descriptor` if open and marks it closed.
uint32_t CloseDescriptor(int& descriptor) {
  if (descriptor < 0) return ZOR::kResultSuccess;
  const int result = os::CloseFile(descriptor);
  descriptor = -1;
  return result == 0 ? ZOR::kResultSuccess : os::Failed(ZOR::kResultCloseFailed, errno);
}

}  // namespace

namespace detail {

PortFile::~PortFile() { Release(false); }

uint32_t PortFile::Open(const char16_t* path, AccessMode mode) {
  // Kept to the end: `path` may be the port's own Path().
  const std::unique_ptr<char16_t[]> previous = std::move(path_);
  resolved_.clear();
  try {
    const UTF16String text(path);
    // Copied before the open, so that nothing can throw once a file is open.
    std::unique_ptr<char16_t[]> copy(StringUtils::StringDuplicate(text.c_str()));
    UTF8String fsPath = files::ToFileSystemPath(text);
    struct stat info;
    const int descriptor = OpenForPort(text, fsPath, mode, info);
    // A file that could not be opened is never the one a deleting port removes.
    if (descriptor < 0) return os::Failed(kResultOpenFailed, errno);
    resolved_ = std::move(fsPath);
    descriptor_ = descriptor;
    path_ = std::move(copy);
    return ZOR::kResultSuccess;
  } catch (...) {
    return os::Failed(kResultOpenFailed, ENOMEM);  // only allocation throws here
  }
}

uint32_t PortFile::Close() { return CloseDescriptor(descriptor_); }

uint32_t PortFile::Read(uint64_t offset, int32_t count, void* buffer) const {
  return ReadExactly(descriptor_, offset, count, buffer);
}

uint32_t PortFile::Write(uint64_t offset, int32_t count, const void* data) {
  if (count < 1 || data == nullptr) return os::Failed(ZOR::kResultInvalidArgument, 0);
  if (!IsOpen()) return os::Failed(ZOR::kResultWriteFailed, 0);
  return os::WriteAt(descriptor_, data, static_cast<size_t>(count), offset)
             ? ZOR::kResultSuccess
             : os::Failed(ZOR::kResultWriteFailed, errno);
}

uint64_t PortFile::Size() const {
  struct stat info;
  if (!IsOpen() || os::SystemCalls().fstat(descriptor_, &info) != 0) return 0;
  return static_cast<uint64_t>(info.st_size);
}

uint32_t PortFile::SetSize(uint64_t size) {
  if (!IsOpen()) return os::Failed(ZOR::kResultSizeNotSet, 0);
  return os::ResizeFile(descriptor_, size) ? ZOR::kResultSuccess
                                           : os::Failed(ZOR::kResultSizeNotSet, errno);
}

void PortFile::Release(bool deleteFile) {
  Close();
  if (deleteFile && !resolved_.empty()) os::SystemCalls().unlink(resolved_.c_str());
  path_.reset();
}

}  // namespace detail

// ---- CFilePort ---------------------------------------------------------------

CFilePort::CFilePort(AccessMode mode, unsigned char deleteWhenDestroyed)
    : CPort(mode, deleteWhenDestroyed) {}

CFilePort::~CFilePort() { file_.Release(DeletesWhenDestroyed()); }

uint32_t CFilePort::Size() const { return static_cast<uint32_t>(file_.Size()); }

uint32_t CFilePort::Size(uint32_t newSize) { return file_.SetSize(newSize); }

uint32_t CFilePort::Close() { return file_.Close(); }

uint32_t CFilePort::Read(uint32_t offset, int32_t count, void* buffer) const {
  return file_.Read(offset, count, buffer);
}

uint32_t CFilePort::Write(uint32_t offset, int32_t count, const void* data) {
  return file_.Write(offset, count, data);
}

uint32_t CFilePort::Open(const char* path) { return OpenUtf8(*this, path); }

uint32_t CFilePort::Open(const char16_t* path) {
  return OpenUtf16(*this, file_, path, GetAccessMode());
}

// ---- CFilePortEx ---------------------------------------------------------------

CFilePortEx::CFilePortEx(AccessMode mode, unsigned char deleteWhenDestroyed)
    : CPortEx(mode, deleteWhenDestroyed) {}

CFilePortEx::~CFilePortEx() { file_.Release(DeletesWhenDestroyed()); }

uint64_t CFilePortEx::Size() const { return file_.Size(); }

uint32_t CFilePortEx::Size(uint64_t newSize) { return file_.SetSize(newSize); }

uint32_t CFilePortEx::Close() { return file_.Close(); }

uint32_t CFilePortEx::Read(uint64_t offset, int32_t count, void* buffer) const {
  return file_.Read(offset, count, buffer);
}

uint32_t CFilePortEx::Write(uint64_t offset, int32_t count, const void* data) {
  return file_.Write(offset, count, data);
}

uint32_t CFilePortEx::Open(const char* path) { return OpenUtf8(*this, path); }

uint32_t CFilePortEx::Open(const char16_t* path) {
  return OpenUtf16(*this, file_, path, GetAccessMode());
}

}  // namespace Korvanta

// ---- FileSnapshotPort ------------------------------------------------------------

namespace ZORFoundation::io {

FileSnapshotPort::FileSnapshotPort() : CPortEx(Korvanta::kAccessRead, 0) {}

FileSnapshotPort::~FileSnapshotPort() { Close(); }

uint32_t FileSnapshotPort::Open(const char16_t* path) {
  if (path == nullptr) return os::Failed(ZOR::kResultNullPointer, 0);
  if (const uint32_t closed = Close(); closed != ZOR::kResultSuccess) return closed;
  try {
    const UTF16String text(path);
    struct stat info;
    const int descriptor =
        Korvanta::OpenForPort(text, files::ToFileSystemPath(text), Korvanta::kAccessRead, info);
    if (descriptor < 0) return os::Failed(ZOR::kResultOpenFailed, errno);
    descriptor_ = descriptor;
    size_ = static_cast<uint64_t>(info.st_size);
    return ZOR::kResultSuccess;
  } catch (...) {
    return os::Failed(ZOR::kResultOpenFailed, ENOMEM);  // only allocation throws here
  }
}

uint32_t FileSnapshotPort::Size(uint64_t /*newSize*/) {
  return os::Failed(ZOR::kResultSizeNotSet, 0);
}

uint32_t FileSnapshotPort::Close() {
  size_ = 0;
  return Korvanta::CloseDescriptor(descriptor_);
}

uint32_t FileSnapshotPort::Read(uint64_t offset, int32_t count, void* buffer) const {
  return Korvanta::ReadExactly(descriptor_, offset, count, buffer);
}

uint32_t FileSnapshotPort::Write(uint64_t /*offset*/, int32_t /*count*/, const void* /*data*/) {
  return os::Failed(ZOR::kResultWriteFailed, 0);
}

}  // namespace ZORFoundation::io
