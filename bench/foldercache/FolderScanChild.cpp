// One scan, or one plain walk, in a fresh process, for the benchmarks that
// must not inherit the benchmark's memory or its loaded cache files:
//
//   foldercache_scan_child scan ROOT FOLDER [tree]   (the host's folders under ROOT;
//                                                    `tree` scans the subfolders too)
//   foldercache_scan_child walk FOLDER
//
// Prints "seconds=S peak_rss_MiB=M files=N": the time of the work alone
// (a scan's includes reading the master list and the cache file), and the
// program's peak resident size.
#include <zorfoundation/FolderCache.h>
#include <zorfoundation/app/Library.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "ScanWork.h"

namespace {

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
  const bool tree = argc == 5 && std::strcmp(argv[4], "tree") == 0;
  const bool scan = (argc == 4 || tree) && std::strcmp(argv[1], "scan") == 0;
  if (!scan && !(argc == 3 && std::strcmp(argv[1], "walk") == 0)) {
    std::fputs("usage: foldercache_scan_child scan ROOT FOLDER [tree] | walk FOLDER\n", stderr);
    return 2;
  }
  std::optional<zorfoundation::Library> library;
  if (scan) {
    library.emplace(zorfoundation::Library::Options{.cacheFolder = std::string(argv[2]) + "/cache",
                                                    .dataFolder = argv[2]});
  }
  const auto start = std::chrono::steady_clock::now();
  const size_t files = scan ? foldercachebench::Scan(argv[3], tree) : foldercachebench::PlainWalk(argv[2]);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("seconds=%.6f peak_rss_MiB=%.1f files=%zu\n", seconds, PeakResidentMiB(), files);
  return 0;
}
