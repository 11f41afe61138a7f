// Saving and loading a property list of 100,000 child lists (one per file of
// a large folder, each with a path and a modification time, or a folder
// cache's record of one short value and five 64-bit values), beside the
// floor any such file costs:
// writing the same bytes through the same temporary-file, fsync and rename
// steps; reading them back; reading them and parsing them with pugixml
// without building a list.
//
// Then the heap bytes per record of a folder cache's list: one child list per
// file, keyed by its name, holding "DateModified", one short generated value
// and (argument 1) four more 64-bit freshness values; built by calls or
// loaded from its file. Counted with mallinfo2, so malloc's own overhead per
// block is included.
#include <zorfoundation/CoreLibrary.h>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pugixml.hpp>
#include <sstream>
#include <string>

namespace {

using baltrun::proplist::PropList;

constexpr int kChildren = 100000;

struct Fixture {
  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "proplist_bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    path = (folder / "ZORCache00000001.vpc").string();
    for (int i = 0; i < kChildren; ++i) {
      std::string name = "clip_" + std::to_string(i) + ".wav";
      PropList* child = list.CreateChild(name.c_str());
      child->SetString("Path", baltrun::utility::UTF8to16("/Volumes/Media/Projects/" + name));
      child->SetInt64("DateModified", 1700000000000000000 + i);
    }
    baltrun::proplist::utils::SavePropList(baltrun::utility::UTF8to16(path), list);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    bytes = contents.str();
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path folder;
  std::string path;
  std::string bytes;
  PropList list;
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

void BM_SavePropList(benchmark::State& state) {
  Fixture& f = TheFixture();
  const UTF16String path = baltrun::utility::UTF8to16(f.path);
  for (auto _ : state) baltrun::proplist::utils::SavePropList(path, f.list);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

void BM_Baseline_WriteSameBytesAtomically(benchmark::State& state) {
  Fixture& f = TheFixture();
  const std::string folder = f.folder.string();
  for (auto _ : state) {
    std::string temporary = f.path + ".XXXXXX.tmp";
    int fd = mkstemps(temporary.data(), 4);
    if (fd < 0 || write(fd, f.bytes.data(), f.bytes.size()) != static_cast<ssize_t>(f.bytes.size()) ||
        fsync(fd) != 0 || close(fd) != 0 || rename(temporary.c_str(), f.path.c_str()) != 0) {
      state.SkipWithError("write failed");
      break;
    }
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    fsync(dir);
    close(dir);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

// The file a loading benchmark reads: argument 0, the fixture's list (a
// path and a modification time a child); 1, folder-cache records (one short
// value and five 64-bit values a child, as BM_HeapBytesPerRecord/1/1 loads).
std::string RecordsFile(bool freshnessKeys);

const std::string& LoadedFile(const benchmark::State& state) {
  static const std::string records = RecordsFile(true);
  return state.range(0) == 0 ? TheFixture().path : records;
}

void SetLoadCounters(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(LoadedFile(state))));
  state.SetLabel(state.range(0) == 0 ? "path and time" : "cache records");
}

// The streaming reader, as every load of a file this library wrote takes it.
void BM_LoadPropList(benchmark::State& state) {
  const UTF16String path = baltrun::utility::UTF8to16(LoadedFile(state));
  for (auto _ : state) {
    PropList list;
    baltrun::proplist::utils::LoadPropList(path, list);
    benchmark::DoNotOptimize(list.Children().size());
  }
  SetLoadCounters(state);
}

// The raw read: open, read the whole file of `size` bytes into a buffer, close.
std::unique_ptr<char[]> ReadWhole(const std::string& path, size_t size, benchmark::State& state) {
  auto bytes = std::make_unique_for_overwrite<char[]>(size);
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0 || read(fd, bytes.get(), size) != static_cast<ssize_t>(size)) state.SkipWithError("read failed");
  close(fd);
  return bytes;
}

void BM_Baseline_ReadOnly(benchmark::State& state) {
  const std::string& path = LoadedFile(state);
  const size_t size = std::filesystem::file_size(path);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadWhole(path, size, state).get());
  }
  SetLoadCounters(state);
}

// The raw read and a bare pugixml parse of the bytes, building no list.
void BM_Baseline_ReadAndParseOnly(benchmark::State& state) {
  const std::string& path = LoadedFile(state);
  const size_t size = std::filesystem::file_size(path);
  for (auto _ : state) {
    const std::unique_ptr<char[]> bytes = ReadWhole(path, size, state);
    pugi::xml_document document;
    benchmark::DoNotOptimize(document.load_buffer_inplace(bytes.get(), size));
  }
  SetLoadCounters(state);
}

// ---- Heap bytes per record ----------------------------------------------------

constexpr const char* kFreshnessKeys[] = {"FileSize", "FileID", "DeviceID", "DateStatusChanged"};

void FillRecords(PropList& records, bool freshnessKeys) {
  for (int i = 0; i < kChildren; ++i) {
    PropList* record = records.CreateChild(("clip_" + std::to_string(i) + ".mov").c_str());
    record->SetString("Codec", u"mov");
    record->SetInt64("DateModified", 1700000000000000000 + i);
    if (!freshnessKeys) continue;
    for (const char* key : kFreshnessKeys) record->SetInt64(key, 1700000000000000000 + i);
  }
}

// The records' file, with or without the freshness keys, written on first use.
std::string RecordsFile(bool freshnessKeys) {
  static bool written[2] = {false, false};
  const std::string path = TheFixture().folder.string() + (freshnessKeys ? "/fresh.vpc" : "/records.vpc");
  if (!written[freshnessKeys]) {
    PropList records;
    FillRecords(records, freshnessKeys);
    baltrun::proplist::utils::SavePropList(baltrun::utility::UTF8to16(path), records);
    written[freshnessKeys] = true;
  }
  return path;
}

// Heap in use, small blocks and large (mmapped) ones alike.
int64_t HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

// Arguments: freshness keys (0 or 1), loaded from the file (0 or 1).
void BM_HeapBytesPerRecord(benchmark::State& state) {
  const bool freshnessKeys = state.range(0) != 0;
  const bool loaded = state.range(1) != 0;
  const UTF16String path = baltrun::utility::UTF8to16(RecordsFile(freshnessKeys));
  int64_t growth = 0;
  for (auto _ : state) {
    const int64_t before = HeapBytes();
    auto records = std::make_unique<PropList>();
    if (loaded) {
      baltrun::proplist::utils::LoadPropList(path, *records);
    } else {
      FillRecords(*records, freshnessKeys);
    }
    growth = HeapBytes() - before;
  }
  state.counters["heap_bytes_per_record"] = static_cast<double>(growth) / kChildren;
  state.SetLabel(std::string(freshnessKeys ? "with" : "without") + " freshness keys, " +
                 (loaded ? "loaded" : "built"));
}

}  // namespace

BENCHMARK(BM_SavePropList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_WriteSameBytesAtomically)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPropList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_ReadOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_ReadAndParseOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeapBytesPerRecord)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
