// A fresh temporary folder per test, removed with everything in it afterwards.
#pragma once

#include <zorfoundation/CoreLibrary.h>

#include <filesystem>
#include <set>
#include <string>

namespace zortest {

class TempFolder {
 public:
  TempFolder();   // makes $TMPDIR/zortest-XXXXXX (or /tmp/...)
  ~TempFolder();  // removes it recursively
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // A path inside the folder, as UTF-8 and as UTF-16.
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  UTF16String File16(const std::string& name) const;
  // Writes `contents` to a file inside the folder (creating parent folders).
  std::string Write(const std::string& name, const std::string& contents) const;
  // Reads a whole file; empty when it cannot be read.
  static std::string Read(const std::string& path);

 private:
  std::filesystem::path path_;
};

// The names of the items in `folder` (not recursive).
std::set<std::string> NamesIn(const std::filesystem::path& folder);

// True when the process may mount file systems (runs as root).
bool CanMount();

// A small tmpfs mounted for a test (full-disk cases), unmounted afterwards.
// Check `Mounted()`: tests skip with a message when mounting is not possible.
class SmallTmpfs {
 public:
  explicit SmallTmpfs(const std::filesystem::path& where, size_t bytes);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  bool Mounted() const { return mounted_; }
  // Remounts the file system read-only (even root cannot write then); true on
  // success.
  bool RemountReadOnly();
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
};

}  // namespace zortest
