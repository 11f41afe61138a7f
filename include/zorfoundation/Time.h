// zorfoundation — tick-based media time, frame rates and timecode.
#pragma once

#include <zorfoundation/Foundation.h>

// ---- Time values, frame rates, timecode ------------------------------------



// ---- Media timing conversions (KorvTimeCode, AudioInfo, VideoInfo) ---------
//
// The compact records that plug-ins use to describe media positions and
// streams, and the free functions that turn a position into a frame or sample
// count and back, plus the code tables for audio modes, sample sizes and
// colour spaces. All of it is pure and safe on any thread.
//
//   Korvanta::AudioInfo audio{};
//   audio.sampleRate = 48000;
//   Korvanta::KorvTimeCode at{Korvanta::kKorvTimeCodeMilliseconds, 1500, 0};
//   uint64_t samples = Korvanta::KorvTimeCodeToNumSamples(audio, at);  // 72000
//
// Nothing here reports an error: an unknown unit, mode or code gives 0 (or the
// 16-bit sample-size code for an unknown bit depth), and a record that would
// divide by zero (a zero sample rate or frame divisor) gives 0 as well.
// Results that do not fit their type are clamped to its range.

namespace Korvanta {

// Unit codes of a KorvTimeCode.
inline constexpr uint32_t kKorvTimeCodeMilliseconds = 0;  // low word only
inline constexpr uint32_t kKorvTimeCode100ns = 1;         // all 64 bits
inline constexpr uint32_t kKorvTimeCodeCount = 3;         // samples or frames; low word only

// A media position: a unit code and a 64-bit value stored low word first.
// A unit code other than the three above means "no position".
struct KorvTimeCode {
  uint32_t unit;
  uint32_t valueLow;
  uint32_t valueHigh;

  constexpr uint64_t Value() const { return (uint64_t{valueHigh} << 32) | valueLow; }
};
static_assert(sizeof(KorvTimeCode) == 12);

// Audio sample-size codes, one bit each.
enum enumVAudioSampleSize : uint32_t {
  kVAudioSampleSize8 = 0x01,
  kVAudioSampleSize16 = 0x02,
  kVAudioSampleSize20 = 0x04,
  kVAudioSampleSize24 = 0x08,
  kVAudioSampleSize32 = 0x10,
  kVAudioSampleSize64 = 0x20,
  kVAudioSampleSize32Float = 0x40,  // IEEE single precision
  kVAudioSampleSize8Alternate = 0x80,  // a second 8-bit code
};

// An audio stream's description: thirteen 32-bit words. The library reads
// the audio mode, the sample size and the sample rate; the other words belong
// to the plug-ins that exchange the record.
struct AudioInfo {
  uint32_t word0;
  uint32_t word1;
  uint32_t audioMode;                // one bit per channel position
  uint32_t word3;
  enumVAudioSampleSize sampleSize;   // a kVAudioSampleSize... code
  int32_t sampleRate;                // samples per second
  uint32_t words6to12[7];
};
static_assert(sizeof(AudioInfo) == 13 * 4);

// A video stream's description. The library reads only the two words whose
// quotient, frameDivisorNumerator / frameDivisorDenominator, is the frame
// divisor of KorvTimeCodeToNumFrames; the other words belong to the plug-ins.
struct VideoInfo {
  uint32_t words0to8[9];
  uint32_t frameDivisorNumerator;    // word 9
  uint32_t frameDivisorDenominator;  // word 10
};
static_assert(sizeof(VideoInfo) == 11 * 4);

// Frames at a position, rounded half up and clamped to 0..4294967295.
// With divisor d = float(word 9) / float(word 10):
//   milliseconds m => m * 1000.0 / d + 0.5, truncated
//   100 ns units v => v * 10000000.0 / d + 0.5, truncated
//   count n        => n
//   other units, or a zero word 9 or 10 => 0
ZORFOUNDATION_EXPORT uint32_t KorvTimeCodeToNumFrames(const VideoInfo& video, KorvTimeCode position);

// Samples at a position, truncated toward zero (no rounding) and clamped to
// 0..2^64-1:
//   milliseconds m => m / 1000.0 * sampleRate      (1500 ms at 48000 Hz => 72000)
//   100 ns units v => v / 10000000.0 * sampleRate
//   count n        => n
//   other units    => 0
ZORFOUNDATION_EXPORT uint64_t KorvTimeCodeToNumSamples(const AudioInfo& audio, KorvTimeCode position);

// A sample count as a millisecond position: samples * 1000.0 / rate, where
// the rate is the sample-rate word taken as unsigned, truncated and clamped
// to 0..4294967295 in the low word; the high word is 0. A zero rate gives 0.
//   72000 samples at 48000 Hz => {kKorvTimeCodeMilliseconds, 1500, 0}
ZORFOUNDATION_EXPORT KorvTimeCode NumSamplesToKorvTimeCode(const AudioInfo& audio, uint64_t samples);

// The number of channel positions set in an audio mode: 0x3F => 6, 0x3 => 2, 0 => 0.
ZORFOUNDATION_EXPORT uint32_t ZORAudioModeToNumberOfChannels(uint32_t audioMode);

// Bits per sample of a sample-size code: 1 => 8, 2 => 16, 4 => 20, 8 => 24,
// 16 => 32, 32 => 64, 64 => 32 (float), 128 => 8, anything else => 0.
ZORFOUNDATION_EXPORT uint32_t ZORAudioSampleSizeToBitsPerSample(enumVAudioSampleSize sampleSize);

// The sample-size code of a bit depth: 8 => 1, 20 => 4, 24 => 8, 32 => 16,
// 64 => 32, anything else (16 included) => 2.
ZORFOUNDATION_EXPORT enumVAudioSampleSize BitsPerSampleToZORAudioSampleSize(uint32_t bitsPerSample);

// Bytes per pixel of a colour-space code:
//   4 => 1
//   32, 64, 2048, 4096, 8192, 16384, 65536, 131072, 262144 => 3
//   128, 256, 512, 524288, 1048576, 2097152, 4194304, 8388608, 16777216 => 4
//   anything else => 0
ZORFOUNDATION_EXPORT uint32_t VColourSpacetoNumberofBytes(uint32_t colourSpace);

}  // namespace Korvanta
