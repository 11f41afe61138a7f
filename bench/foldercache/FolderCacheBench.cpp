// The folder metadata search over generated folders of 10,000 and 100,000
// files, and over trees of 1,000 folders of 10 and of 100 files, with a
// trivial generator, in one run:
//   - the first scan of a tree (every folder registered, every file
//     generated, a cache file written per folder) and its unchanged rescan,
//     beside a readdir + stat walk of the same tree;
//   - the first scan (every file generated, the cache file written) and an
//     unchanged rescan, beside the bound for a rescan: a plain readdir + stat
//     walk of the same folder that picks the same files;
//   - saving and loading the resulting cache file, beside writing the same
//     bytes through the same temporary-file, fsync and rename steps and
//     reading them back;
//   - the memory of the records: the heap bytes per record of one more
//     loaded copy, and the process's peak resident size.
#include <zorfoundation/FolderCache.h>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <zorfoundation/app/Library.h>
#include "ScanWork.h"

namespace {

namespace fs = std::filesystem;
namespace Cache = zor::FolderCacheCache;
using baltrun::proplist::PropList;
using baltrun::utility::UTF8to16;
using foldercachebench::PlainTreeWalk;
using foldercachebench::PlainWalk;
using foldercachebench::Scan;

constexpr int kOtherEvery = 10;  // every tenth file has another extension

// The run's folders, made once and removed at exit: the host's folders under
// one root, and one media folder per size.
class Bench {
 public:
  Bench() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/zorbench-foldercache-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    library_ = std::make_unique<zorfoundation::Library>(
        zorfoundation::Library::Options{.cacheFolder = root_ + "/cache", .dataFolder = root_});
  }
  ~Bench() {
    library_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The media folder of `files` files, scanned once so that it has its
  // cache file.
  const std::string& Media(int files) {
    std::string& folder = media_[files];
    if (folder.empty()) {
      folder = root_ + "/media" + std::to_string(files);
      MakeFiles(folder, files);
      usleep(20'000);  // see NewTree
      Scan(folder);
    }
    return folder;
  }

  // A new tree of `folders` folders of `files` files each, under a name of
  // its own: a first scan of it registers every folder afresh.
  std::string NewTree(int folders, int files) {
    const std::string tree = root_ + "/tree" + std::to_string(++trees_);
    if (mkdir(tree.c_str(), 0755) != 0) throw std::runtime_error("mkdir failed");
    for (int f = 0; f < folders; ++f) MakeFiles(tree + "/" + std::to_string(f), files);
    // A file changed in the clock tick a scan begins in is checked again by
    // the next scan: let the clock move on, as it has for any real tree.
    usleep(20'000);
    return tree;
  }

  // The tree of `folders` x `files`, scanned once.
  const std::string& ScannedTree(int folders, int files) {
    std::string& tree = scannedTrees_[{folders, files}];
    if (tree.empty()) {
      tree = NewTree(folders, files);
      Scan(tree, true);
    }
    return tree;
  }

  static void MakeFiles(const std::string& folder, int files) {
    if (mkdir(folder.c_str(), 0755) != 0) throw std::runtime_error("mkdir failed");
    for (int i = 0; i < files; ++i) {
      const char* extension = i % kOtherEvery == 0 ? ".xml" : ".mov";
      const std::string file = folder + "/clip_" + std::to_string(i) + extension;
      const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) throw std::runtime_error("open failed");
      close(fd);
    }
  }

  const std::string& Root() const { return root_; }

  static UTF16String CacheFileOf(const std::string& folder) {
    UTF16String cacheFile;
    if (FolderRegistrar::FindFolder(UTF8to16(folder), u"mov", cacheFile) != 0) {
      throw std::runtime_error("no cache file");
    }
    return cacheFile;
  }

 private:
  std::string root_;
  std::unique_ptr<zorfoundation::Library> library_;
  std::map<int, std::string> media_;
  std::map<std::pair<int, int>, std::string> scannedTrees_;
  int trees_ = 0;
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

size_t Matches(int files) { return static_cast<size_t>(files - (files + kOtherEvery - 1) / kOtherEvery); }

// Arguments: folders, files per folder.
void BM_PlainTreeWalk(benchmark::State& state) {
  const int folders = static_cast<int>(state.range(0)), files = static_cast<int>(state.range(1));
  const std::string& tree = TheBench().ScannedTree(folders, files);
  for (auto _ : state) {
    if (PlainTreeWalk(tree) != folders * Matches(files)) state.SkipWithError("wrong count");
  }
  state.SetItemsProcessed(state.iterations() * folders * files);
}

void BM_TreeFirstScan(benchmark::State& state) {
  const int folders = static_cast<int>(state.range(0)), files = static_cast<int>(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    const std::string tree = TheBench().NewTree(folders, files);
    state.ResumeTiming();
    if (Scan(tree, true) != folders * Matches(files)) state.SkipWithError("wrong count");
  }
  state.SetItemsProcessed(state.iterations() * folders * files);
}

void BM_TreeUnchangedRescan(benchmark::State& state) {
  const int folders = static_cast<int>(state.range(0)), files = static_cast<int>(state.range(1));
  const std::string& tree = TheBench().ScannedTree(folders, files);
  for (auto _ : state) {
    if (Scan(tree, true) != folders * Matches(files)) state.SkipWithError("wrong count");
  }
  state.SetItemsProcessed(state.iterations() * folders * files);
}

void BM_PlainReaddirStatWalk(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const std::string& folder = TheBench().Media(files);
  for (auto _ : state) {
    if (PlainWalk(folder) != Matches(files)) state.SkipWithError("wrong count");
  }
  state.SetItemsProcessed(state.iterations() * files);
}

void BM_UnchangedRescan(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const std::string& folder = TheBench().Media(files);
  for (auto _ : state) {
    if (Scan(folder) != Matches(files)) state.SkipWithError("wrong count");
  }
  state.SetItemsProcessed(state.iterations() * files);
}

void BM_FirstScan(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const std::string& folder = TheBench().Media(files);
  const UTF16String cacheFile = Bench::CacheFileOf(folder);
  for (auto _ : state) {
    state.PauseTiming();
    PropList* records = nullptr;
    Cache::GetFromCache(cacheFile, &records);
    records->Clear();  // as if never scanned
    Cache::ReturnToCache(cacheFile, records, false);
    state.ResumeTiming();
    if (Scan(folder) != Matches(files)) state.SkipWithError("wrong count");
  }
  state.SetItemsProcessed(state.iterations() * files);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void BM_SaveCacheFile(benchmark::State& state) {
  const UTF16String cacheFile = Bench::CacheFileOf(TheBench().Media(static_cast<int>(state.range(0))));
  PropList records;
  baltrun::proplist::utils::LoadPropList(cacheFile, records);
  const UTF16String copy = cacheFile + u".copy";
  for (auto _ : state) baltrun::proplist::utils::SavePropList(copy, records);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(baltrun::utility::UTF16to8(copy))));
}

// The floor of any save: the same bytes to a temporary file, fsync, rename,
// fsync of the folder.
void BM_WriteSameBytes(benchmark::State& state) {
  const std::string cacheFile = baltrun::utility::UTF16to8(
      Bench::CacheFileOf(TheBench().Media(static_cast<int>(state.range(0)))));
  const std::string bytes = ReadBytes(cacheFile);
  const std::string folder = fs::path(cacheFile).parent_path().string();
  const std::string copy = cacheFile + ".raw";
  for (auto _ : state) {
    std::string temporary = copy + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        fsync(fd) != 0 || close(fd) != 0 || rename(temporary.c_str(), copy.c_str()) != 0) {
      state.SkipWithError("write failed");
      break;
    }
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    fsync(folderFd);
    close(folderFd);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_LoadCacheFile(benchmark::State& state) {
  const UTF16String cacheFile = Bench::CacheFileOf(TheBench().Media(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    PropList records;
    baltrun::proplist::utils::LoadPropList(cacheFile, records);
    benchmark::DoNotOptimize(records.Children().size());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(fs::file_size(baltrun::utility::UTF16to8(cacheFile))));
}

void BM_ReadSameBytes(benchmark::State& state) {
  const std::string cacheFile = baltrun::utility::UTF16to8(
      Bench::CacheFileOf(TheBench().Media(static_cast<int>(state.range(0)))));
  size_t size = 0;
  for (auto _ : state) {
    const std::string bytes = ReadBytes(cacheFile);
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

// Heap in use, the blocks malloc maps of their own included.
int64_t AllocatedBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

// ---- In processes of their own --------------------------------------------------
//
// A rescan in a new process loads the cache file from disk, and the peak
// resident size belongs to one scan alone: each such measurement runs in
// foldercache_scan_child, a program of its own built beside this one, which
// shares this run's cache folder.

struct ChildRun {
  double seconds = 0;
  double peakMiB = 0;
  size_t files = 0;
};

// Runs foldercache_scan_child with `arguments` and reads its report.
ChildRun RunChild(const std::vector<std::string>& arguments) {
  const std::string program =
      (fs::read_symlink("/proc/self/exe").parent_path() / "foldercache_scan_child").string();
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string report;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ChildRun run;
  if (std::sscanf(report.c_str(), "seconds=%lf peak_rss_MiB=%lf files=%zu", &run.seconds, &run.peakMiB,
                  &run.files) != 3) {
    throw std::runtime_error("foldercache_scan_child did not report");
  }
  return run;
}

// A flat folder of `files` files, scanned once by a child so that its cache
// file is on disk and this process has never loaded it.
std::string NewFlatFolder(int files) {
  const std::string folder = TheBench().NewTree(0, 0) + "/flat";
  Bench::MakeFiles(folder, files);
  usleep(20'000);  // see NewTree
  return folder;
}

const std::string& FolderScannedElsewhere(int files) {
  static std::map<int, std::string> folders;
  std::string& folder = folders[files];
  if (folder.empty()) {
    folder = NewFlatFolder(files);
    RunChild({"scan", TheBench().Root(), folder});
  }
  return folder;
}

void ReportChildRuns(benchmark::State& state, const std::vector<ChildRun>& runs, size_t files) {
  double seconds = 0, peak = 0;
  for (const ChildRun& run : runs) {
    seconds += run.seconds;
    peak = std::max(peak, run.peakMiB);
    if (run.files != files) state.SkipWithError("wrong count");
  }
  state.counters["child_ms"] = 1000.0 * seconds / static_cast<double>(runs.size());
  state.counters["peak_rss_MiB"] = peak;
}

// The walk in a new process: the bound of the rescan below.
void BM_PlainWalkInNewProcess(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const std::string& folder = FolderScannedElsewhere(files);
  std::vector<ChildRun> runs;
  for (auto _ : state) runs.push_back(RunChild({"walk", folder}));
  ReportChildRuns(state, runs, Matches(files));
}

// A rescan in a new process: the master list and the cache file are loaded
// from disk, nothing is generated.
void BM_UnchangedRescanInNewProcess(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const std::string& folder = FolderScannedElsewhere(files);
  std::vector<ChildRun> runs;
  for (auto _ : state) runs.push_back(RunChild({"scan", TheBench().Root(), folder}));
  ReportChildRuns(state, runs, Matches(files));
}

// The first scan of a flat folder in a new process, for its peak resident
// size.
void BM_FirstScanInNewProcess(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  std::vector<ChildRun> runs;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string folder = NewFlatFolder(files);
    state.ResumeTiming();
    runs.push_back(RunChild({"scan", TheBench().Root(), folder}));
  }
  ReportChildRuns(state, runs, Matches(files));
}

// Counters: the heap bytes per record of one more loaded copy of the
// 100,000-file cache file, and the peak resident size of the process so far
// (every benchmark above included).
void BM_MemoryOfRecords(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const UTF16String cacheFile = Bench::CacheFileOf(TheBench().Media(files));
  int64_t growth = 0;
  for (auto _ : state) {
    const int64_t before = AllocatedBytes();
    auto records = std::make_unique<PropList>();
    baltrun::proplist::utils::LoadPropList(cacheFile, *records);
    growth = AllocatedBytes() - before;
    benchmark::DoNotOptimize(records->Children().size());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["bytes_per_record"] = static_cast<double>(growth) / static_cast<double>(Matches(files));
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

#define TREES ->Args({1000, 10})->Args({1000, 100})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_PlainTreeWalk) TREES;
BENCHMARK(BM_TreeFirstScan) TREES->Iterations(3);
BENCHMARK(BM_TreeUnchangedRescan) TREES;

#define SIZES ->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_PlainReaddirStatWalk) SIZES;
BENCHMARK(BM_UnchangedRescan) SIZES;
BENCHMARK(BM_FirstScan) SIZES;
BENCHMARK(BM_WriteSameBytes) SIZES;
BENCHMARK(BM_SaveCacheFile) SIZES;
BENCHMARK(BM_ReadSameBytes) SIZES;
BENCHMARK(BM_LoadCacheFile) SIZES;
BENCHMARK(BM_MemoryOfRecords)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWalkInNewProcess)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnchangedRescanInNewProcess)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);
// A million files: run it with --benchmark_filter=Million (it is not run by
// default, as making the files takes a minute).
BENCHMARK(BM_FirstScanInNewProcess)->Name("BM_FirstScanInNewProcess/Million")->Arg(1000000)
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
