// The work the folder cache benchmarks time, shared by the benchmark and the
// child program it runs: a scan whose generator does the least a real one
// does, and the readdir + stat walk of the same folder that bounds it.
#pragma once

#include <zorfoundation/FolderCache.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace foldercachebench {

// Writes one short value per file.
struct OneValue final : zor::FolderMetadataGeneratorFunc {
  int32_t operator()(const UTF16String&, zor::MetadataList& metadata) override {
    metadata.SetValue(u"Codec", u"mov");
    return 0;
  }
};

struct AcceptAll final : zor::FileFilterFunc {
  int32_t operator()(const UTF16String&, zor::MetadataList&) override { return 0; }
};

// Scans `folder` for ".mov" files and returns how many were accepted.
inline size_t Scan(const std::string& folder, bool recursive = false) {
  OneValue generator;
  AcceptAll filter;
  zor::FolderMetadataSearch search(baltrun::utility::UTF8to16(folder), u"mov", recursive,
                                   generator);
  std::vector<UTF16String> accepted;
  search.GetFileList(filter, accepted);
  return accepted.size();
}

inline bool EndsWith(const char* name, const char* suffix) {
  const size_t length = std::strlen(name);
  const size_t suffixLength = std::strlen(suffix);
  return length >= suffixLength && std::memcmp(name + length - suffixLength, suffix, suffixLength) == 0;
}

// The bound of a scan of `folder`: every item read and examined once, the
// ".mov" files' paths and modification times collected, and the subfolders'
// paths when `subfolders` is given. Returns how many files were collected.
inline size_t PlainWalk(const std::string& folder, std::vector<std::string>* subfolders = nullptr) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::pair<std::string, int64_t>> files;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    std::string path = folder + "/" + entry->d_name;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      if (subfolders != nullptr) subfolders->push_back(std::move(path));
    } else if (S_ISREG(info.st_mode) && EndsWith(entry->d_name, ".mov")) {
      files.emplace_back(std::move(path), info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec);
    }
  }
  closedir(dir);
  return files.size();
}

// The same over a tree: the bound of a recursive scan of it.
inline size_t PlainTreeWalk(const std::string& folder) {
  std::vector<std::string> subfolders;
  size_t found = PlainWalk(folder, &subfolders);
  for (const std::string& subfolder : subfolders) found += PlainTreeWalk(subfolder);
  return found;
}

}  // namespace foldercachebench
