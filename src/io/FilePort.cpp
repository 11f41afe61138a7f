// File ports: one file through a descriptor, with 32- or 64-bit offsets.
// Every system call goes through the table of src/foundation/os, whose robust
// helpers retry on EINTR and loop over short transfers.
#include <zorfoundation/Files.h>
#include <zorfoundation/IO.h>
#include <zorfoundation/Text.h>

#include "files/FileSystemPaths.h"
#include "foundation/os/SystemCalls.h"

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

// Open(const char*) of both file ports: UTF-8 text to the UTF-16 Open.
template <class Port>
uint32_t OpenUtf8(Port& port, const char* path) {
  if (path == nullptr) return ZOR::kResultNullPointer;
  UTF16String text;
  try {
    text = PathUtilities::ZORPathFromBytes(path);
  } catch (...) {
    return ZOR::kResultMinusOne;
  }
  return port.Open(text.c_str());
}

// Open(const char16_t*) of both file ports: an open port is closed first.
template <class Port>
uint32_t OpenUtf16(Port& port, detail::PortFile& file, const char16_t* path, AccessMode mode) {
  if (path == nullptr) return ZOR::kResultNullPointer;
  if (file.IsOpen()) {
    const uint32_t closed = port.Close();
    if (closed != ZOR::kResultSuccess) return closed;
  }
  return file.Open(path, mode);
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
    struct stat info;
    UTF8String fsPath;
    int descriptor;
    if (files::ResolvePath(text, &info)) {
      if (!S_ISREG(info.st_mode) || PathUtilities::IsAlias(text)) return kResultOpenFailed;
      fsPath = files::ToFileSystemPath(text);
      descriptor = OpenExisting(fsPath, mode);
    } else {
      if (mode != kAccessWrite && mode != kAccessReadWrite) return kResultOpenFailed;
      if (files::NewItemError(text) != 0) return kResultOpenFailed;
      // O_EXCL: the file is new, and a dangling link in its place is refused.
      fsPath = files::ToFileSystemPath(text);
      descriptor = os::OpenFile(fsPath.c_str(), AccessFlags(mode) | O_CREAT | O_EXCL, 0666);
    }
    // A file that could not be opened is never the one a deleting port removes.
    if (descriptor < 0) return kResultOpenFailed;
    resolved_ = std::move(fsPath);
    descriptor_ = descriptor;
    path_ = std::move(copy);
    return ZOR::kResultSuccess;
  } catch (...) {
    return kResultOpenFailed;
  }
}

uint32_t PortFile::Close() {
  if (!IsOpen()) return ZOR::kResultSuccess;
  const int result = os::CloseFile(descriptor_);
  descriptor_ = -1;
  return result == 0 ? ZOR::kResultSuccess : ZOR::kResultCloseFailed;
}

uint32_t PortFile::Read(uint64_t offset, int32_t count, void* buffer) const {
  if (count < 1 || buffer == nullptr) return ZOR::kResultInvalidArgument;
  if (!IsOpen()) return ZOR::kResultReadFailed;
  const ssize_t done = os::ReadAt(descriptor_, buffer, static_cast<size_t>(count), offset);
  return done == count ? ZOR::kResultSuccess : ZOR::kResultReadFailed;
}

uint32_t PortFile::Write(uint64_t offset, int32_t count, const void* data) {
  if (count < 1 || data == nullptr) return ZOR::kResultInvalidArgument;
  if (!IsOpen()) return ZOR::kResultWriteFailed;
  return os::WriteAt(descriptor_, data, static_cast<size_t>(count), offset)
             ? ZOR::kResultSuccess
             : ZOR::kResultWriteFailed;
}

uint64_t PortFile::Size() const {
  struct stat info;
  if (!IsOpen() || os::SystemCalls().fstat(descriptor_, &info) != 0) return 0;
  return static_cast<uint64_t>(info.st_size);
}

uint32_t PortFile::SetSize(uint64_t size) {
  if (!IsOpen()) return ZOR::kResultSizeNotSet;
  return os::ResizeFile(descriptor_, size) ? ZOR::kResultSuccess : ZOR::kResultSizeNotSet;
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
