// Timecode text and drop-frame counting against plain C formatting and
// parsing of four fields, and against FFmpeg's timecode functions when
// libavutil is installed.
#include <zorfoundation/Time.h>

#include "time/TimecodeFields.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#ifdef ZOR_HAVE_LIBAVUTIL
extern "C" {
#include <libavutil/timecode.h>
}
#endif

namespace {

using namespace ZOR;
using namespace ZOR::FrameRates;

// Both the number of samples made and the wrap of each loop's index: FrameCounts returns exactly
// this many, so `i++ % kSamples` stays in range however many iterations run.
constexpr size_t kSamples = 1024;

// Frame counts spread over a day, so that every field changes.
std::vector<int64_t> FrameCounts(int64_t framesPerDay) {
  std::vector<int64_t> counts;
  // Sample 1 is 2531 and sample 1023 is 2589213, just under the 2589408 frames of a drop-frame
  // day, so that range never wraps. With a bound of 2000000 the wrap comes at sample 791: 2002021
  // becomes 2021.
  for (size_t i = 0; i < kSamples; ++i) counts.push_back(static_cast<int64_t>(i) * 2531 % framesPerDay);
  return counts;
}

// Keeps a display mode with the rate its counts are measured in, so that formatting and parsing
// use the same pair.
struct ModeSetup {
  uint32_t mode;
  FrameRate rate;
};
ModeSetup Setup(uint32_t mode) {
  switch (mode) {
    case kDisplayMode_VideoPAL: return {mode, kFrameRate_VideoPAL};
    case kDisplayMode_VideoNTSC_DropFrame: return {mode, kFrameRate_VideoNTSC};
    // Any other mode keeps its number and counts in thousandths of a second.
    default: return {mode, FrameRate(1000.0)};
  }
}

std::vector<Timecode> Timecodes(uint32_t mode) {
  const ModeSetup setup = Setup(mode);
  std::vector<Timecode> timecodes;
  // One bound serves every mode because it stays within a day at each rate: 22:13:20 at 25 fps,
  // but only 33 minutes 20 seconds at 1000 per second, where the hours stay zero.
  for (const int64_t count : FrameCounts(2000000)) {
    timecodes.emplace_back(Time(count, setup.rate), setup.rate, mode);
  }
  return timecodes;
}

void BM_GetString(benchmark::State& state) {
  const std::vector<Timecode> timecodes = Timecodes(static_cast<uint32_t>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(timecodes[i++ % kSamples].GetString());
  }
}
BENCHMARK(BM_GetString)->Arg(101)->Arg(102)->Arg(201);

void BM_StringToTime(benchmark::State& state) {
  const ModeSetup setup = Setup(static_cast<uint32_t>(state.range(0)));
  std::vector<UTF16String> texts;
  // The texts come from GetString in the same mode and are made before the loop, so parsing meets
  // well-formed input and only StringToTime is timed.
  for (const Timecode& timecode : Timecodes(setup.mode)) texts.push_back(timecode.GetString());
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        Timecode::StringToTime(texts[i++ % kSamples], setup.rate, setup.mode, false));
  }
}
BENCHMARK(BM_StringToTime)->Arg(101)->Arg(102)->Arg(201);

// The split of a time into drop-frame fields at 29.97 fps.
void BM_DropFrameTimeToFields(benchmark::State& state) {
  std::vector<Time> times;
  // A drop-frame hour has 30 * 3600 = 108000 frame numbers less 2 in each of 54 minutes, which
  // leaves 107892 frames.
  for (const int64_t count : FrameCounts(24 * 107892)) times.emplace_back(count, kFrameRate_VideoNTSC);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ZORFoundation::timecode::TimeToFields(
        times[i++ % kSamples], kFrameRate_VideoNTSC, kDisplayMode_VideoNTSC_DropFrame));
  }
}
BENCHMARK(BM_DropFrameTimeToFields);

// A frame count to drop-frame text: setting the time, then the text.
void BM_DropFrameTimeToText(benchmark::State& state) {
  std::vector<Time> times;
  for (const int64_t count : FrameCounts(24 * 107892)) times.emplace_back(count, kFrameRate_VideoNTSC);
  // Reused across iterations, so its construction stays out of the figure.
  Timecode timecode;
  size_t i = 0;
  for (auto _ : state) {
    timecode.SetTime(times[i++ % kSamples]);
    benchmark::DoNotOptimize(timecode.GetString());
  }
}
BENCHMARK(BM_DropFrameTimeToText);

// ---- Baselines ----------------------------------------------------------------

struct FourFields {
  int hours, minutes, seconds, frames;
};
std::vector<FourFields> Fields() {
  std::vector<FourFields> fields;
  for (const int64_t count : FrameCounts(86400 * 25)) {
    const int c = static_cast<int>(count);
    // At 25 fps an hour is 90000 frames and a minute 1500. Count 2531 gives 0 hours, 1 minute, 101
    // % 60 = 41 seconds and 6 frames.
    fields.push_back({c / 90000, c / 1500 % 60, c / 25 % 60, c % 25});
  }
  return fields;
}

void BM_BaselineSnprintf(benchmark::State& state) {
  const std::vector<FourFields> fields = Fields();
  char text[32];
  size_t i = 0;
  for (auto _ : state) {
    const FourFields& f = fields[i++ % kSamples];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", f.hours, f.minutes, f.seconds, f.frames);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_BaselineSnprintf);

void BM_BaselineSscanf(benchmark::State& state) {
  std::vector<std::string> texts;
  char text[32];
  for (const FourFields& f : Fields()) {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", f.hours, f.minutes, f.seconds, f.frames);
    texts.emplace_back(text);
  }
  size_t i = 0;
  for (auto _ : state) {
    FourFields f;
    // `%d` reads decimal even with a leading zero, so "08" gives 8. The result is only the number
    // of fields converted, hence the separate DoNotOptimize for the fields themselves.
    benchmark::DoNotOptimize(std::sscanf(texts[i++ % kSamples].c_str(), "%d:%d:%d:%d", &f.hours,
                                         &f.minutes, &f.seconds, &f.frames));
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_BaselineSscanf);

#ifdef ZOR_HAVE_LIBAVUTIL
// FFmpeg: a frame number to drop-frame text at 30000/1001.
void BM_BaselineAvTimecodeMakeString(benchmark::State& state) {
  AVTimecode timecode;
  // Start frame 0 makes the text depend on the count alone.
  av_timecode_init(&timecode, AVRational{30000, 1001}, AV_TIMECODE_FLAG_DROPFRAME, 0, nullptr);
  const std::vector<int64_t> counts = FrameCounts(24 * 107892);
  char text[AV_TIMECODE_STR_SIZE];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        av_timecode_make_string(&timecode, text, static_cast<int>(counts[i++ % kSamples])));
  }
}
BENCHMARK(BM_BaselineAvTimecodeMakeString);

// FFmpeg: drop-frame text to a timecode at 30000/1001.
void BM_BaselineAvTimecodeFromString(benchmark::State& state) {
  AVTimecode timecode;
  av_timecode_init(&timecode, AVRational{30000, 1001}, AV_TIMECODE_FLAG_DROPFRAME, 0, nullptr);
  std::vector<std::string> texts;
  char text[AV_TIMECODE_STR_SIZE];
  for (const int64_t count : FrameCounts(24 * 107892)) {
    // The call returns `text` itself, and emplace_back copies it before the next pass overwrites
    // the buffer.
    texts.emplace_back(av_timecode_make_string(&timecode, text, static_cast<int>(count)));
  }
  size_t i = 0;
  for (auto _ : state) {
    // Each call sets `timecode` anew, taking drop-frame from the separator in the text; the set-up
    // above only serves to make the texts.
    benchmark::DoNotOptimize(av_timecode_init_from_string(&timecode, AVRational{30000, 1001},
                                                          texts[i++ % kSamples].c_str(), nullptr));
  }
}
BENCHMARK(BM_BaselineAvTimecodeFromString);
#endif

}  // namespace
