// File specs: one file by its path, its parts, and its life on disk.
#include <zorfoundation/Files.h>

#include "files/FileSystemPaths.h"
#include "files/PlatformServices.h"

namespace Korvanta::FileUtils {
namespace {

namespace files = ZORFoundation::files;
namespace os = ZORFoundation::os;
namespace paths = Korvanta::PathUtilities;

using files::WithoutTrailingSlash;

constexpr uint32_t kStreamBufferSize = 4096;

// Reads one of the item's times into *time: 0, or 1 for a missing file, -1
// when the time cannot be read.
int32_t ReadItemTime(const CFileSpec& spec, files::Instant files::ItemTimes::*which,
                     VDateTime* time) {
  if (!spec.Exists()) return 1;
  if (time == nullptr) return os::Failed(-1, 0);
  const UTF8String path = files::ToFileSystemPath(spec.ZORGetFullPathName());
  files::ItemTimes times;
  if (!files::ReadItemTimes(path, &times)) return os::Failed(-1, errno);
  return files::LocalDateTime(times.*which, time) ? 0 : os::Failed(-1, 0);
}

// A new stream of type Stream over a port on the file at `path`, opened in
// `mode`; the stream owns the port. Null when the file cannot be opened.
template <class Stream>
Stream* OpenStream(const UTF16String& path, AccessMode mode, KorvByteOrdering order) {
  if (path.empty()) return os::Failed<Stream*>(nullptr, ENOENT);
  auto port = std::make_unique<CFilePort>(mode, false);
  if (port->Open(path.c_str()) != ZOR::kResultSuccess) return nullptr;  // Open recorded why
  auto* stream = new Stream(port.get(), order, kStreamBufferSize, 0, false);
  port.release();  // the stream owns it now
  return stream;
}

}  // namespace

CFileSpec::CFileSpec(const UTF16String& path) { TakeParts(path); }

CFileSpec& CFileSpec::operator=(const UTF16String& path) {
  TakeParts(path);
  return *this;
}

CFileSpec::CFileSpec(const CFileSpec& other) { *this = other; }

CFileSpec& CFileSpec::operator=(const CFileSpec& other) {
  if (this == &other) return *this;
  try {
    fullPath_ = WithoutTrailingSlash(other.fullPath_);
  } catch (...) {
    // the full path keeps its previous value; the other parts are copied
  }
  root_ = other.root_;
  folderPath_ = other.folderPath_;
  fileTitle_ = other.fileTitle_;
  extension_ = other.extension_;
  return *this;
}

CFileSpec::~CFileSpec() = default;

void CFileSpec::TakeParts(const UTF16String& path) {
  try {
    root_ = paths::ZORGetRootOrVolume(path);
    folderPath_ = paths::ZORGetFolderPath(path);
    fileTitle_ = paths::ZORGetFileTitle(path);
    extension_ = paths::ZORGetFileExtension(path);
    fullPath_ = WithoutTrailingSlash(path);
  } catch (...) {
    // the parts not yet taken keep their previous values
  }
}

bool CFileSpec::operator==(const CFileSpec& other) const { return fullPath_ == other.fullPath_; }

bool CFileSpec::operator!=(const CFileSpec& other) const { return !(*this == other); }

CFileSpec::operator UTF16String() const { return fullPath_; }

UTF16String CFileSpec::ZORGetFileExtension() const {
  return extension_.empty() ? extension_ : extension_.substr(1);
}

UTF16String CFileSpec::ZORGetFileName() const { return fileTitle_ + extension_; }

UTF16String CFileSpec::ZORGetFolderPath() const {
  try {
    return WithoutTrailingSlash(folderPath_);
  } catch (...) {
    return {};
  }
}

bool CFileSpec::Exists() const {
  try {
    return paths::ExistsOnDisk(fullPath_);
  } catch (...) {
    return false;
  }
}

int32_t CFileSpec::GetFileSize(uint64_t* size) const {
  if (size == nullptr) return os::Failed(-1, 0);
  if (fullPath_.empty()) return os::Failed(-1, ENOENT);
  return files::ReadableFileSize(files::ToFileSystemPath(fullPath_), size) ? 0
                                                                            : os::Failed(-1, errno);
}

int32_t CFileSpec::GetModificationTime(VDateTime* time) const {
  return ReadItemTime(*this, &files::ItemTimes::modified, time);
}

int32_t CFileSpec::GetCreationTime(VDateTime* time) const {
  return ReadItemTime(*this, &files::ItemTimes::created, time);
}

int32_t CFileSpec::CreateNewFile() const {
  try {
    UTF16String path = ZORGetFolderPath();
    paths::AddTrailingslash(path);
    path += ZORGetFileName();
    if (const int error = files::NewItemError(path)) return os::Failed(-1, error);
    return files::CreateEmptyFile(files::ToFileSystemPath(path)) ? 0 : os::Failed(-1, errno);
  } catch (...) {
    return os::Failed(-1, ENOMEM);
  }
}

int32_t CFileSpec::CreateNewFolder() const {
  UTF16String folder;
  try {
    folder = paths::MakePath(root_.c_str(), folderPath_.c_str(), nullptr, nullptr);
  } catch (...) {
    return os::Failed(static_cast<int32_t>(ZOR::kResultFolderPathFailed), ENOMEM);
  }
  return Folder::CreateOnDisk(folder) ? 0 : -1;  // CreateOnDisk records why it fails
}

int32_t CFileSpec::DeleteTheFile() const {
  if (fullPath_.empty()) return os::Failed(-1, ENOENT);
  return paths::ZORDeleteFile(fullPath_) ? 0 : -1;  // ZORDeleteFile records why it fails
}

CReadStream* CFileSpec::OpenReadStream(KorvByteOrdering order) const {
  return OpenStream<CReadStream>(fullPath_, kAccessRead, order);
}

CWriteStream* CFileSpec::OpenWriteStream(KorvByteOrdering order) const {
  return OpenStream<CWriteStream>(fullPath_, kAccessWrite, order);
}

}  // namespace Korvanta::FileUtils
