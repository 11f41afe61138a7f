// A scratch file for the writer benchmarks, in a fresh folder of its own, and
// the raw write baseline that the writers are measured against.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>

namespace zorbench {

class BenchFile {
 public:
  // In /dev/shm when there is one: the page cache without a disk's writeback,
  // so that the figures show the writers' own costs rather than disk noise.
  BenchFile() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string folder = (base / "zorbench-XXXXXX").string();
    folder_ = mkdtemp(folder.data()) != nullptr ? folder : std::string();
    path_ = folder_ + "/out";
  }
  ~BenchFile() { std::filesystem::remove_all(folder_); }
  BenchFile(const BenchFile&) = delete;
  BenchFile& operator=(const BenchFile&) = delete;

  const std::string& Path() const { return path_; }
  std::u16string Path16() const { return {path_.begin(), path_.end()}; }  // ASCII path

 private:
  std::string folder_;
  std::string path_;
};

// The baseline: creates (or truncates) `path`, write()s `headerSize` bytes of
// header, then `data` in blocks of `blockSize` bytes; false on any failure.
inline bool RawWrite(const std::string& path, size_t headerSize, const unsigned char* data,
                     size_t size, size_t blockSize) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  static const unsigned char kHeader[64] = {};
  bool ok = write(fd, kHeader, headerSize) == static_cast<ssize_t>(headerSize);
  for (size_t at = 0; ok && at < size; at += blockSize) {
    const size_t block = std::min(blockSize, size - at);
    ok = write(fd, data + at, block) == static_cast<ssize_t>(block);
  }
  return close(fd) == 0 && ok;
}

}  // namespace zorbench
