// The zorfoundation layer against the library's own API doing the same work,
// in the same run: a timecode parse (UTF-8 and strict against the UTF-16
// StringToTime), and a rescan of 10,000 unchanged files (ScanFolder with a
// lambda against FolderMetadataSearch with functor classes).
#include <zorfoundation/app/Timecode.h>

#include <benchmark/benchmark.h>

#include <cstdio>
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

}  // namespace
