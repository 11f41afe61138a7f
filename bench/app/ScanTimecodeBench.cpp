// The zorfoundation layer against the library's own API doing the same work,
// in the same run: a timecode parse (UTF-8 and strict against the UTF-16
// StringToTime), and a rescan of 10,000 unchanged files (ScanFolder with a
// lambda against FolderMetadataSearch with functor classes).
#include <zorfoundation/app/FolderScan.h>
#include <zorfoundation/app/Library.h>
#include <zorfoundation/app/Timecode.h>
#include <zorfoundation/FolderCache.h>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace ZOR;
using namespace ZOR::FrameRates;

constexpr size_t kSamples = 1024;

// Texts of a day's timecodes at 25 fps and at 29.97 drop-frame, every field changing.
template <class Char>
std::vector<std::basic_string<Char>> Texts(uint32_t mode, FrameRate rate) {
  std::vector<std::basic_string<Char>> texts;
  for (size_t i = 0; i < kSamples; ++i) {
    const Timecode timecode(Time(static_cast<int64_t>(i) * 2531 % 2000000, rate), rate, mode);
    const UTF16String text = timecode.GetString();
    texts.emplace_back(text.begin(), text.end());
  }
  return texts;
}

FrameRate RateOf(uint32_t mode) {
  return mode == kDisplayMode_VideoPAL ? kFrameRate_VideoPAL : kFrameRate_VideoNTSC;
}

void BM_TimecodeParse_Layer(benchmark::State& state) {
  const auto mode = static_cast<uint32_t>(state.range(0));
  const FrameRate rate = RateOf(mode);
  const std::vector<std::string> texts = Texts<char>(mode, rate);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zorfoundation::ParseTimecode(texts[i++ % kSamples], rate, mode));
  }
}
BENCHMARK(BM_TimecodeParse_Layer)->Arg(kDisplayMode_VideoPAL)->Arg(kDisplayMode_VideoNTSC_DropFrame);

void BM_TimecodeParse_Existing(benchmark::State& state) {
  const auto mode = static_cast<uint32_t>(state.range(0));
  const FrameRate rate = RateOf(mode);
  const std::vector<UTF16String> texts = Texts<char16_t>(mode, rate);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Timecode::StringToTime(texts[i++ % kSamples], rate, mode, false));
  }
}
BENCHMARK(BM_TimecodeParse_Existing)->Arg(kDisplayMode_VideoPAL)->Arg(kDisplayMode_VideoNTSC_DropFrame);

// ---- A rescan of 10,000 unchanged files -----------------------------------------

// A host with its folders under a fresh root, and a media folder of 10,000
// files scanned once, made on first use and removed at exit.
class Media {
 public:
  static constexpr int kFiles = 10000;

  Media() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/zorbench-app-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    library_ = std::make_unique<zorfoundation::Library>(
        zorfoundation::Library::Options{.cacheFolder = root_ / "cache", .dataFolder = root_});
    std::filesystem::create_directory(folder());
    for (int i = 0; i < kFiles; ++i) {
      const std::string file = (folder() / ("clip_" + std::to_string(i) + ".mov")).string();
      const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) throw std::runtime_error("open failed");
      close(fd);
    }
    usleep(20'000);  // no file in the clock tick of the first scan: none is racy
  }
  ~Media() {
    library_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::filesystem::path folder() const { return root_ / "media"; }

 private:
  std::filesystem::path root_;
  std::unique_ptr<zorfoundation::Library> library_;
};

Media& TheMedia() {
  static Media media;
  return media;
}

// The layer: a lambda generator, every file back with its metadata. The two
// scans stay out of line so that a profiler can count each alone
// (valgrind --tool=callgrind --dump-after='*LayerScan*').
[[gnu::noinline]] size_t LayerScan(const std::filesystem::path& folder) {
  const auto files = zorfoundation::ScanFolder(
      folder, "mov",
      [](const std::filesystem::path&, zorfoundation::Metadata& metadata) {
        metadata.Set("Codec", "mov");
      });
  size_t found = 0;
  for (const auto& file : files) found += file.metadata.Get("Codec").has_value();
  return found;
}

// The existing API doing the same: functor classes, and a filter that reads
// the value back into the caller's list.
struct OneValue final : zor::FolderMetadataGeneratorFunc {
  int32_t operator()(const UTF16String&, zor::MetadataList& metadata) override {
    metadata.SetValue(u"Codec", u"mov");
    return 0;
  }
};
struct ReadBack final : zor::FileFilterFunc {
  int32_t operator()(const UTF16String& path, zor::MetadataList& metadata) override {
    UTF16String value;
    if (metadata.GetValue(u"Codec", value) == 0) files.emplace_back(path, std::move(value));
    return 0;
  }
  std::vector<std::pair<UTF16String, UTF16String>> files;
};
[[gnu::noinline]] size_t ExistingScan(const std::filesystem::path& folder) {
  OneValue generator;
  ReadBack filter;
  zor::FolderMetadataSearch search(zorfoundation::ToLibraryPath(folder), u"mov", false, generator);
  std::vector<UTF16String> accepted;
  search.GetFileList(filter, accepted);
  return filter.files.size();
}

template <size_t (*scan)(const std::filesystem::path&)>
void BM_Rescan(benchmark::State& state) {
  const std::filesystem::path folder = TheMedia().folder();
  if (scan(folder) != Media::kFiles) state.SkipWithError("wrong count");  // the first scan
  for (auto _ : state) {
    if (scan(folder) != Media::kFiles) state.SkipWithError("wrong count");
  }
  state.SetItemsProcessed(state.iterations() * Media::kFiles);
}
BENCHMARK_TEMPLATE(BM_Rescan, LayerScan)->Name("BM_Rescan10000_Layer")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Rescan, ExistingScan)
    ->Name("BM_Rescan10000_Existing")
    ->Unit(benchmark::kMillisecond);

}  // namespace
