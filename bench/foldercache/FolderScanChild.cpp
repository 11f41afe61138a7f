// One scan, or one plain walk, in a fresh process, for the benchmarks that
// must not inherit the benchmark's memory or its loaded cache files:
//
//   foldercache_scan_child scan ROOT FOLDER   (the host's folders under ROOT)
//   foldercache_scan_child walk FOLDER
//
// Prints "seconds=S peak_rss_MiB=M files=N": the time of the work alone
// (a scan's includes reading the master list and the cache file), and the
// program's peak resident size.
#include <zorfoundation/FolderCache.h>

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "DefaultHost.h"

namespace {

struct OneValue final : zor::FolderMetadataGeneratorFunc {
  int32_t operator()(const UTF16String&, zor::MetadataList& metadata) override {
    metadata.SetValue(u"Codec", u"mov");
    return 0;
  }
};

struct AcceptAll final : zor::FileFilterFunc {
  int32_t operator()(const UTF16String&, zor::MetadataList&) override { return 0; }
};

size_t Scan(const std::string& folder) {
  OneValue generator;
  AcceptAll filter;
  zor::FolderMetadataSearch search(baltrun::utility::UTF8to16(folder), u"mov", false, generator);
  std::vector<UTF16String> accepted;
  search.GetFileList(filter, accepted);
  return accepted.size();
}

// Every item read and examined once, the matching files' paths and
// modification times collected.
size_t Walk(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::pair<std::string, int64_t>> files;
  while (const dirent* entry = readdir(dir)) {
    const size_t length = std::strlen(entry->d_name);
    if (entry->d_name[0] == '.' && (length == 1 || (length == 2 && entry->d_name[1] == '.'))) continue;
    std::string path = folder + "/" + entry->d_name;
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (length > 4 && std::strcmp(entry->d_name + length - 4, ".mov") == 0) {
      files.emplace_back(std::move(path), info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec);
    }
  }
  closedir(dir);
  return files.size();
}

// The peak resident size of this program alone: VmHWM belongs to the memory
// made at exec, where getrusage's maximum would include the parent's before
// the exec.
double PeakResidentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool scan = argc == 4 && std::strcmp(argv[1], "scan") == 0;
  if (!scan && !(argc == 3 && std::strcmp(argv[1], "walk") == 0)) {
    std::fputs("usage: foldercache_scan_child scan ROOT FOLDER | walk FOLDER\n", stderr);
    return 2;
  }
  zorhost::DefaultHost host(scan ? argv[2] : "/nonexistent");
  if (scan) ZORFoundation::Initialize(&host);
  const auto start = std::chrono::steady_clock::now();
  const size_t files = scan ? Scan(argv[3]) : Walk(argv[2]);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("seconds=%.6f peak_rss_MiB=%.1f files=%zu\n", seconds, PeakResidentMiB(), files);
  if (scan) ZORFoundation::Terminate(&host);
  return 0;
}
