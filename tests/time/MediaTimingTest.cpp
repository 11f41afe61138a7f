/*
 * Checks conversions between time codes, frames and samples, and the lookups for audio modes,
 * sample sizes and colour spaces. Small builders fill just the fields a conversion needs, and
 * tables then list inputs with results worked out by hand. Frame counts are rounded to the
 * nearest, while samples and milliseconds are truncated. Results that do not fit are clamped, and
 * a zero divisor gives 0.
 */
#include <zorfoundation/Time.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using namespace Korvanta;

constexpr uint32_t kMaxFrames = std::numeric_limits<uint32_t>::max();
constexpr uint64_t kMaxSamples = std::numeric_limits<uint64_t>::max();

VideoInfo Video(uint32_t numerator, uint32_t denominator) {
  // Fields not set below are zero, as in Audio.
  VideoInfo video{};
  video.frameDivisorNumerator = numerator;
  video.frameDivisorDenominator = denominator;
  return video;
}

AudioInfo Audio(int32_t sampleRate) {
  AudioInfo audio{};
  audio.sampleRate = sampleRate;
  return audio;
}

// Splits a 64-bit value into the two words of a time code. 2^32 becomes low 0 and high 1, so a
// nonzero result for it shows that the high word was read.
KorvTimeCode At(uint32_t unit, uint64_t value) {
  return {unit, static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
}

// In milliseconds the result is value * 1000 * denominator / numerator + 0.5, truncated. 1001 ms
// at 1001000/30 gives 1001000 * 30 / 1001000 = 30. A position already given as a count returns its
// low word, even when both words of the record are zero. Units 2 and 7 give 0.
TEST(MediaTimingTest, TimeCodeToFrames) {
  struct Case {
    uint32_t numerator, denominator;
    KorvTimeCode position;
    uint32_t frames;
  } const cases[] = {
      {40000, 1, At(kKorvTimeCodeMilliseconds, 1000), 25},
      {40000, 1, At(kKorvTimeCodeMilliseconds, 20), 1},    // 0.5 + 0.5 rounds up
      {40000, 1, At(kKorvTimeCodeMilliseconds, 19), 0},    // 0.475 + 0.5
      {1001000, 30, At(kKorvTimeCodeMilliseconds, 1001), 30},
      {40000, 1, KorvTimeCode{kKorvTimeCodeMilliseconds, 1000, 7}, 25},  // high word ignored
      {10000000, 1, At(kKorvTimeCode100ns, 1), 1},         // 1.5 truncated
      {4000000000u, 1, At(kKorvTimeCode100ns, uint64_t{1} << 32), 10737418},  // high word used
      {1, 4294967295u, At(kKorvTimeCodeMilliseconds, 1000), kMaxFrames},    // clamped
      {0, 0, KorvTimeCode{kKorvTimeCodeCount, 1234, 9}, 1234},  // counts ignore the record
      {40000, 1, At(2, 1000), 0},
      {40000, 1, At(7, 1000), 0},
      // A zero word would divide by zero: no frames.
      {0, 1, At(kKorvTimeCodeMilliseconds, 1000), 0},
      {40000, 0, At(kKorvTimeCodeMilliseconds, 1000), 0},
      {0, 0, At(kKorvTimeCode100ns, 1000), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KorvTimeCodeToNumFrames(Video(c.numerator, c.denominator), c.position), c.frames)
        << c.numerator << "/" << c.denominator << " unit " << c.position.unit << " value "
        << c.position.Value();
  }
}

// Samples are time times rate without rounding: 1500 ms * 48000 / 1000 = 72000, and 15000000 units
// of 100 ns are the same 1.5 s. A count again passes through without the rate, and its high word
// is ignored.
TEST(MediaTimingTest, TimeCodeToSamples) {
  struct Case {
    int32_t rate;
    KorvTimeCode position;
    uint64_t samples;
  } const cases[] = {
      {48000, At(kKorvTimeCodeMilliseconds, 1500), 72000},
      {44100, At(kKorvTimeCodeMilliseconds, 1), 44},       // 44.1 truncated, not rounded
      {48000, At(kKorvTimeCode100ns, 15000000), 72000},
      {48000, At(kKorvTimeCode100ns, uint64_t{1} << 32), 20615843},
      {0, KorvTimeCode{kKorvTimeCodeCount, 1234, 9}, 1234},
      {48000, At(5, 1500), 0},
      {0, At(kKorvTimeCodeMilliseconds, 1500), 0},
      {-48000, At(kKorvTimeCodeMilliseconds, 1500), 0},     // negative => clamped to 0
      {std::numeric_limits<int32_t>::max(), At(kKorvTimeCode100ns, kMaxSamples), kMaxSamples},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KorvTimeCodeToNumSamples(Audio(c.rate), c.position), c.samples)
        << "rate " << c.rate << " unit " << c.position.unit << " value " << c.position.Value();
  }
}

// The rate -1 is read as 4294967295, so 10^12 samples * 1000 / 4294967295 is 232830.6, truncated.
// Going the other way, a negative rate gives 0 samples. The unit is milliseconds and the high word
// 0 even for a clamped or zero result.
TEST(MediaTimingTest, SamplesToTimeCode) {
  struct Case {
    int32_t rate;
    uint64_t samples;
    uint32_t milliseconds;
  } const cases[] = {
      {48000, 72000, 1500},
      {44100, 1, 0},
      {44100, 44101, 1000},                  // 1000.02 truncated
      {1, uint64_t{1} << 63, kMaxFrames},    // clamped
      {-1, 1000000000000ull, 232830},           // the rate word is read unsigned
      {0, 72000, 0},                         // zero rate: no position
  };
  for (const Case& c : cases) {
    const KorvTimeCode position = NumSamplesToKorvTimeCode(Audio(c.rate), c.samples);
    EXPECT_EQ(position.unit, kKorvTimeCodeMilliseconds);
    EXPECT_EQ(position.valueLow, c.milliseconds) << "rate " << c.rate << " samples " << c.samples;
    EXPECT_EQ(position.valueHigh, 0u);
  }
}

// The channel count is the number of bits set: 0x101 has bits 0 and 8, so 2.
TEST(MediaTimingTest, ChannelsOfAudioMode) {
  EXPECT_EQ(ZORAudioModeToNumberOfChannels(0x3F), 6u);
  EXPECT_EQ(ZORAudioModeToNumberOfChannels(0x3), 2u);
  EXPECT_EQ(ZORAudioModeToNumberOfChannels(0x101), 2u);
  EXPECT_EQ(ZORAudioModeToNumberOfChannels(0), 0u);
  EXPECT_EQ(ZORAudioModeToNumberOfChannels(0xFFFFFFFF), 32u);
}

// The two tables are not exact inverses. Codes 16 and 64 both mean 32 bits, and 1 and 128 both
// mean 8, but the way back gives 16 and 1.
TEST(MediaTimingTest, SampleSizeTables) {
  struct Case {
    uint32_t code, bits;
  } const toBits[] = {{1, 8},   {2, 16},  {4, 20}, {8, 24}, {16, 32}, {32, 64},
                      {64, 32}, {128, 8}, {0, 0},  {3, 0},  {256, 0}};
  for (const Case& c : toBits) {
    EXPECT_EQ(ZORAudioSampleSizeToBitsPerSample(static_cast<enumVAudioSampleSize>(c.code)), c.bits)
        << "code " << c.code;
  }
  // Sizes without a code of their own, such as 12 or 0, fall back to code 2, the 16-bit one.
  const Case toCode[] = {{1, 8}, {4, 20}, {8, 24}, {16, 32}, {32, 64},
                         {2, 16}, {2, 12}, {2, 0}, {2, 128}};
  for (const Case& c : toCode) {
    EXPECT_EQ(BitsPerSampleToZORAudioSampleSize(c.bits), c.code) << "bits " << c.bits;
  }
}

TEST(MediaTimingTest, BytesPerPixelOfColourSpace) {
  for (uint32_t code : {4u}) EXPECT_EQ(VColourSpacetoNumberofBytes(code), 1u) << code;
  for (uint32_t code : {32u, 64u, 2048u, 4096u, 8192u, 16384u, 65536u, 131072u, 262144u}) {
    EXPECT_EQ(VColourSpacetoNumberofBytes(code), 3u) << code;
  }
  for (uint32_t code : {128u, 256u, 512u, 524288u, 1048576u, 2097152u, 4194304u, 8388608u,
                        16777216u}) {
    EXPECT_EQ(VColourSpacetoNumberofBytes(code), 4u) << code;
  }
  // An unlisted code gives 0 bytes, with no default size, so a caller must handle 0 before
  // dividing by the result.
  for (uint32_t code : {0u, 1u, 2u, 8u, 16u, 1024u, 32768u, 33554432u}) {
    EXPECT_EQ(VColourSpacetoNumberofBytes(code), 0u) << code;
  }
}

}  // namespace
