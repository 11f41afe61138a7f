// Media timing conversions: positions of the compact KorvTimeCode record as
// frame and sample counts, and the audio and colour-space code tables.
//
// Floating-point results are clamped before they become integers, because a
// conversion of an out-of-range double (or NaN) to an integer is undefined.
#include <zorfoundation/Time.h>

#include <bit>
#include <limits>

namespace Korvanta {
namespace {

// x truncated toward zero into Integer, clamped to its range; NaN => 0.
template <class Integer>
Integer TruncateClamped(double x) {
  // The limit is one past the maximum, built from a power of two that a double holds exactly: for
  // uint32_t, 2147483648 doubled is 4294967296. The 64-bit maximum itself has no exact double.
  constexpr double kLimit = 2.0 * static_cast<double>(std::numeric_limits<Integer>::max() / 2 + 1);
  // The test is negated because NaN fails every comparison; written as x <= 0.0 it would let NaN
  // through to the cast.
  if (!(x > 0.0)) return 0;  // also NaN
  if (x >= kLimit) return std::numeric_limits<Integer>::max();
  return static_cast<Integer>(x);
}

}  // namespace

uint32_t KorvTimeCodeToNumFrames(const VideoInfo& video, KorvTimeCode position) {
  double scaled;
  switch (position.unit) {
    case kKorvTimeCodeMilliseconds:
      scaled = static_cast<double>(position.valueLow) * 1000.0;
      break;
    case kKorvTimeCode100ns:
      scaled = static_cast<double>(position.Value()) * 10000000.0;
      break;
    case kKorvTimeCodeCount:
      return position.valueLow;
    default:
      return 0;
  }
  // A zero in either part would leave no usable divisor. Count positions have already returned, so
  // they do not depend on this ratio.
  if (video.frameDivisorNumerator == 0 || video.frameDivisorDenominator == 0) return 0;
  const float divisor = static_cast<float>(video.frameDivisorNumerator) /
                        static_cast<float>(video.frameDivisorDenominator);
  // Adding 0.5 before truncation rounds to the nearest frame: 2.6 becomes 3.1 and then 3.
  return TruncateClamped<uint32_t>(scaled / divisor + 0.5);
}

uint64_t KorvTimeCodeToNumSamples(const AudioInfo& audio, KorvTimeCode position) {
  double seconds;
  switch (position.unit) {
    case kKorvTimeCodeMilliseconds:
      seconds = static_cast<double>(position.valueLow) / 1000.0;
      break;
    case kKorvTimeCode100ns:
      seconds = static_cast<double>(position.Value()) / 10000000.0;
      break;
    case kKorvTimeCodeCount:
      return position.valueLow;
    default:
      return 0;
  }
  // A partial sample is dropped, not rounded: 1500 ms at 48000 Hz is exactly 72000, but 2 ms at
  // 44100 Hz is 88.2 and gives 88.
  return TruncateClamped<uint64_t>(seconds * static_cast<double>(audio.sampleRate));
}

KorvTimeCode NumSamplesToKorvTimeCode(const AudioInfo& audio, uint64_t samples) {
  KorvTimeCode position{kKorvTimeCodeMilliseconds, 0, 0};
  // A float holds whole numbers exactly up to 16777216, so ordinary sample rates pass through
  // unchanged.
  const auto rate = static_cast<double>(static_cast<float>(static_cast<uint32_t>(audio.sampleRate)));
  if (rate != 0.0) {
    // The result is in whole milliseconds, so a round trip can lose samples: 100 samples at 44100
    // Hz become 2 ms, which converts back to 88. A zero rate skips the division and leaves
    // position 0.
    position.valueLow = TruncateClamped<uint32_t>(static_cast<double>(samples) * 1000.0 / rate);
  }
  return position;
}

uint32_t ZORAudioModeToNumberOfChannels(uint32_t audioMode) {
  // Each set bit counts as one channel, so 0x3 gives 2 and an empty mode gives 0.
  return static_cast<uint32_t>(std::popcount(audioMode));
}

uint32_t ZORAudioSampleSizeToBitsPerSample(enumVAudioSampleSize sampleSize) {
  switch (sampleSize) {
    case kVAudioSampleSize8: return 8;
    case kVAudioSampleSize16: return 16;
    case kVAudioSampleSize20: return 20;
    case kVAudioSampleSize24: return 24;
    case kVAudioSampleSize32: return 32;
    case kVAudioSampleSize64: return 64;
    case kVAudioSampleSize32Float: return 32;
    case kVAudioSampleSize8Alternate: return 8;
  }
  // Reached only by a value that matches no case above.
  return 0;
}

enumVAudioSampleSize BitsPerSampleToZORAudioSampleSize(uint32_t bitsPerSample) {
  switch (bitsPerSample) {
    case 8: return kVAudioSampleSize8;
    case 20: return kVAudioSampleSize20;
    case 24: return kVAudioSampleSize24;
    case 32: return kVAudioSampleSize32;
    case 64: return kVAudioSampleSize64;
    // This serves 16 and every unlisted width. The mapping is not a full inverse: 32 never yields
    // the float code, nor 8 the alternate one.
    default: return kVAudioSampleSize16;
  }
}

uint32_t VColourSpacetoNumberofBytes(uint32_t colourSpace) {
  // Codes are matched whole, not as bit flags: 96, which is 32 and 64 combined, hits no case and
  // gives 0.
  switch (colourSpace) {
    case 4:
      return 1;
    case 32: case 64: case 2048: case 4096: case 8192: case 16384:
    case 65536: case 131072: case 262144:
      return 3;
    case 128: case 256: case 512: case 524288: case 1048576: case 2097152:
    case 4194304: case 8388608: case 16777216:
      return 4;
    default:
      return 0;
  }
}

}  // namespace Korvanta
