// A file of pseudo-random bytes in a temporary folder, read once so that it
// sits in the page cache, removed at exit.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorbench {

class BenchFile {
 public:
  explicit BenchFile(size_t size) : size_(size) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/zorbench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    path_ = folder_ + "/data.bin";
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> block(1 << 20);
    uint32_t state = 12345;
    for (size_t done = 0; done < size; done += block.size()) {
      for (char& c : block) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
      if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
        throw std::runtime_error("write failed");
      }
    }
    close(fd);
    Warm();
  }
  ~BenchFile() { std::filesystem::remove_all(folder_); }

  // Reads the file once more so that it stays in the page cache.
  void Warm() const {
    const int fd = open(path_.c_str(), O_RDONLY);
    std::vector<char> block(1 << 20);
    while (read(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
  }

  const std::string& Path() const { return path_; }
  std::string Sibling(const std::string& name) const { return folder_ + "/" + name; }
  size_t Size() const { return size_; }

 private:
  size_t size_;
  std::string folder_;
  std::string path_;
};

}  // namespace zorbench
