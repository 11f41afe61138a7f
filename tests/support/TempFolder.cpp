/*
 * Gives a test a private folder and, when run as root, a size-limited tmpfs, both tied to the
 * lifetime of an object. Failure to create the folder throws, while a failed mount just leaves
 * `mounted_` false. A SmallTmpfs placed inside a TempFolder must be destroyed first, because a
 * folder with a live mount in it cannot be removed.
 */
#include "support/TempFolder.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace zortest {

TempFolder::TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/zortest-XXXXXX";
  // mkdtemp fills in the six X characters in place, so `pattern` holds the real name only after
  // this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // remove_all cannot list or empty a folder whose owner rights a test took away.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

UTF16String TempFolder::File16(const std::string& name) const {
  return baltrun::utility::UTF8to16(File(name));
}

std::string TempFolder::Write(const std::string& name, const std::string& contents) const {
  std::filesystem::path file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << contents;
  return file.string();
}

std::string TempFolder::Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::set<std::string> NamesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename());
  }
  return names;
}

bool CanMount() { return geteuid() == 0; }

SmallTmpfs::SmallTmpfs(const std::filesystem::path& where, size_t bytes) : path_(where) {
  if (!CanMount()) return;
  std::error_code ignored;
  std::filesystem::create_directories(path_, ignored);
  std::string options = "size=" + std::to_string(bytes);
  mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

bool SmallTmpfs::RemountReadOnly() {
  return mounted_ && mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

SmallTmpfs::~SmallTmpfs() {
  // MNT_DETACH unmounts even while files on it are still open.
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
}

}  // namespace zortest
