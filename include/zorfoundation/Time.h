// zorfoundation — tick-based media time, frame rates and timecode.
//
// Every media time is a `ZOR::Time`: a signed 64-bit count of ticks of one
// fixed clock with 254,016,000,000 ticks per second. Every frame rate and
// sample rate is a `ZOR::FrameRate`, held as the duration of one frame in the
// same ticks. The tick divides every common frame and sample duration, the
// 1001-based NTSC rates included, so times, frame counts and sample counts
// convert into one another without error at the predefined rates.
// `ZOR::Timecode` shows a time as text in one of the display modes
// (hours:minutes:seconds:frames, drop-frame, milliseconds, frame counts,
// feet and frames) and reads such text back. The media timing conversions
// at the end turn the compact positions and stream records of plug-ins
// (`Korvanta::KorvTimeCode`, `AudioInfo`, `VideoInfo`) into frame and sample
// counts.
//
//   using namespace ZOR;
//   Time oneHour(3600.0);
//   oneHour.ToFrame64(FrameRates::kFrameRate_VideoNTSC);         // 107892
//   Timecode tc(oneHour, FrameRates::kFrameRate_VideoNTSC,
//               kDisplayMode_VideoNTSC_DropFrame);
//   tc.GetString();                                              // u"01;00;00;00"
//   tc.IncrementHMSF(0, 0, 0, 1);                                // u"01;00;00;01"
//   Timecode::StringToTime(u"00:00:01:00", FrameRates::kFrameRate_VideoPAL,
//                          kDisplayMode_VideoPAL, false);        // Time(1.0)
//
// Rounding. Conversions from floating point to ticks and every integer
// division of ticks truncate toward zero; none rounds to nearest, none
// floors. A double outside the 64-bit range saturates to the nearest end,
// and NaN gives 0. Integer arithmetic on ticks wraps (no undefined
// behaviour), and dividing by 0 (an integer 0, a rate of 0 ticks per
// frame, a count of 0 frames) gives 0 or the no-rate value.
//
// Errors. Nothing here throws or reports a result code. The one recognised
// special rate is the no-rate value `FrameRates::kFrameRate_Zero`. Text that
// cannot be read as a timecode gives `kTime_Invalid`; codes that the media
// timing tables do not list give 0.
//
// Threading. `Time` and `FrameRate` are plain values and the constants are
// read-only: use them from any thread. A `Timecode` has no locking: one
// object must not be used from two threads at once; different objects may.
//
// zorfoundation/app/Timecode.h reads UTF-8 text strictly (a field out of
// range is refused with its reason) and writes the nearest frame.
#pragma once

#include <zorfoundation/Foundation.h>

// ---- Time values, frame rates, timecode ------------------------------------

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <memory>

namespace ZOR {

// Ticks in one second; conversions use it as the double 254016000000.0.
inline constexpr int64_t kTicksPerSecond = 254016000000;
// The ticks per frame of the no-rate value (a rate of zero frames per second).
inline constexpr int64_t kInvalidTicksPerFrame = std::numeric_limits<int64_t>::max();

// Defined 64-bit arithmetic behind `Time` and `FrameRate`.
namespace TickArithmetic {

// x => x truncated toward zero; beyond the 64-bit range => the nearest end;
// NaN => 0.   2.9 => 2, -2.9 => -2, 1e30 => INT64_MAX.
constexpr int64_t Truncate(double x) {
  if (x != x) return 0;
  if (x >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (x <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(x);
}
// Two's-complement sum, difference, product and negation, wrapping.
constexpr int64_t Add(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
constexpr int64_t Subtract(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
constexpr int64_t Multiply(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
constexpr int64_t Negate(int64_t a) { return Subtract(0, a); }
// a ÷ b truncated toward zero; b == 0 => 0; INT64_MIN ÷ -1 wraps to INT64_MIN.
constexpr int64_t Divide(int64_t a, int64_t b) {
  if (b == 0) return 0;
  if (b == -1) return Negate(a);
  return a / b;
}

}  // namespace TickArithmetic

// A frame rate or sample rate, held as the duration of one frame in ticks.
// Ordering is by rate: the shorter the frame, the greater the rate, and the
// no-rate value is below every positive rate.
class FrameRate {
 public:
  // The no-rate value.
  constexpr FrameRate() = default;
  // Ticks per frame = 254016000000.0 / framesPerSecond, truncated toward
  // zero; 0.0 gives the no-rate value. Negative rates are kept as given.
  //   25.0 => 10160640000,  30000.0 / 1001.0 => 8475667200,  29.97 => 8475675675
  constexpr explicit FrameRate(double framesPerSecond)
      : mTicksPerFrame(framesPerSecond == 0.0
                           ? kInvalidTicksPerFrame
                           : TickArithmetic::Truncate(static_cast<double>(kTicksPerSecond) /
                                                      framesPerSecond)) {}
  // Exactly the given ticks per frame, unchecked.
  static constexpr FrameRate Create(int64_t ticksPerFrame) {
    FrameRate rate;
    rate.mTicksPerFrame = ticksPerFrame;
    return rate;
  }

  // Frames per second: 254016000000.0 / ticks per frame; 0.0 for no rate.
  constexpr double GetValue() const {
    return mTicksPerFrame == kInvalidTicksPerFrame
               ? 0.0
               : static_cast<double>(kTicksPerSecond) / static_cast<double>(mTicksPerFrame);
  }
  constexpr int64_t GetTicksPerFrame() const { return mTicksPerFrame; }

  friend constexpr bool operator==(FrameRate, FrameRate) = default;
  // Compares rates, so the stored ticks per frame compare the other way round.
  friend constexpr std::strong_ordering operator<=>(FrameRate a, FrameRate b) {
    return b.mTicksPerFrame <=> a.mTicksPerFrame;
  }

 private:
  int64_t mTicksPerFrame = kInvalidTicksPerFrame;
};

// A signed count of ticks.
class Time {
 public:
  // 0 ticks.
  constexpr Time() = default;
  // seconds × 254016000000.0, truncated toward zero.   1.5 => 381024000000
  constexpr explicit Time(double seconds)
      : mTicks(seconds == 0.0 ? 0
                              : TickArithmetic::Truncate(seconds *
                                                         static_cast<double>(kTicksPerSecond))) {}
  constexpr explicit Time(int64_t ticks) : mTicks(ticks) {}
  // frames × ticks per frame (wrapping).   (1, kFrameRate_VideoPAL) => 10160640000
  constexpr Time(int64_t frames, FrameRate rate)
      : mTicks(TickArithmetic::Multiply(frames, rate.GetTicksPerFrame())) {}
  static constexpr Time TicksToTime(int64_t ticks) { return Time(ticks); }

  constexpr int64_t GetTicks() const { return mTicks; }

  // Moves the time by frames × ticks per frame (wrapping).
  constexpr void AddFrames(int64_t frames, FrameRate rate) {
    mTicks = TickArithmetic::Add(mTicks, TickArithmetic::Multiply(frames, rate.GetTicksPerFrame()));
  }
  // The index of the frame that holds this time: ticks ÷ ticks per frame,
  // truncated toward zero; 0 for the no-rate value and for 0 ticks per frame.
  //   -1 tick => 0,  minus one and a half frames => -1
  constexpr int64_t ToFrame64(FrameRate rate) const {
    if (rate == FrameRate()) return 0;
    return TickArithmetic::Divide(mTicks, rate.GetTicksPerFrame());
  }
  // The low 32 bits of ToFrame64, unsaturated.   2^32 + 5 => 5
  constexpr int32_t ToFrame32(FrameRate rate) const {
    return static_cast<int32_t>(ToFrame64(rate));
  }
  // Moves the time toward zero to the start of its frame: ToFrame64 frames
  // of the rate, so the no-rate value and 0 ticks per frame give time 0.
  //   minus one and a half frames => minus one frame
  constexpr void AlignToFrame(FrameRate rate) {
    mTicks = TickArithmetic::Multiply(ToFrame64(rate), rate.GetTicksPerFrame());
  }
  // Sets `rate` to the rate at which this time spans `frames` frames:
  // Create(ticks ÷ frames), truncated toward zero. A zero time or a count of
  // 0 frames gives the no-rate value.   one second, 25 => kFrameRate_VideoPAL
  constexpr void CalculateFrameRate(uint64_t frames, FrameRate& rate) const {
    rate = (mTicks == 0 || frames == 0)
               ? FrameRate()
               : FrameRate::Create(TickArithmetic::Divide(mTicks, static_cast<int64_t>(frames)));
  }

  friend constexpr auto operator<=>(Time, Time) = default;

  // Scaling by a double: through double precision, truncated toward zero.
  constexpr Time& operator*=(double factor) {
    mTicks = TickArithmetic::Truncate(static_cast<double>(mTicks) * factor);
    return *this;
  }
  constexpr Time& operator/=(double divisor) {
    mTicks = TickArithmetic::Truncate(static_cast<double>(mTicks) / divisor);
    return *this;
  }
  // Scaling by an integer: 64-bit, the product wraps, the quotient truncates
  // toward zero, and dividing by 0 gives 0.
  constexpr Time& operator*=(int32_t factor) { return ScaleBy(factor); }
  constexpr Time& operator*=(uint32_t factor) { return ScaleBy(factor); }
  constexpr Time& operator/=(int32_t divisor) { return DivideBy(divisor); }
  constexpr Time& operator/=(uint32_t divisor) { return DivideBy(divisor); }
  constexpr Time operator*(double factor) const { return Time(*this) *= factor; }
  constexpr Time operator*(int32_t factor) const { return Time(*this) *= factor; }
  constexpr Time operator*(uint32_t factor) const { return Time(*this) *= factor; }
  constexpr Time operator/(double divisor) const { return Time(*this) /= divisor; }
  constexpr Time operator/(int32_t divisor) const { return Time(*this) /= divisor; }
  constexpr Time operator/(uint32_t divisor) const { return Time(*this) /= divisor; }
  // The ratio of two times in double precision.   Time(1.0) / Time(0.5) => 2.0
  constexpr double operator/(Time other) const {
    return static_cast<double>(mTicks) / static_cast<double>(other.mTicks);
  }

  // Sums and differences wrap.
  constexpr Time& operator+=(Time other) {
    mTicks = TickArithmetic::Add(mTicks, other.mTicks);
    return *this;
  }
  constexpr Time& operator-=(Time other) {
    mTicks = TickArithmetic::Subtract(mTicks, other.mTicks);
    return *this;
  }
  constexpr Time operator+(Time other) const { return Time(*this) += other; }
  constexpr Time operator-(Time other) const { return Time(*this) -= other; }
  constexpr Time operator-() const { return Time(TickArithmetic::Negate(mTicks)); }
  // Makes the time non-negative in place and returns it.
  constexpr Time& Abs() {
    if (mTicks < 0) mTicks = TickArithmetic::Negate(mTicks);
    return *this;
  }

 private:
  constexpr Time& ScaleBy(int64_t factor) {
    mTicks = TickArithmetic::Multiply(mTicks, factor);
    return *this;
  }
  constexpr Time& DivideBy(int64_t divisor) {
    mTicks = TickArithmetic::Divide(mTicks, divisor);
    return *this;
  }

  int64_t mTicks = 0;
};

// Writes the time in seconds as a double, with the stream's own precision
// and flags.   Time(1.5) => "1.5"
ZORFOUNDATION_EXPORT std::ostream& operator<<(std::ostream& stream, Time time);

namespace FrameRates {

inline constexpr FrameRate kFrameRate_Video15{15.0};                 // 16934400000 ticks
inline constexpr FrameRate kFrameRate_23976{24000.0 / 1001.0};       // 10594584000
inline constexpr FrameRate kFrameRate_Film24{24.0};                  // 10584000000
inline constexpr FrameRate kFrameRate_VideoPAL{25.0};                // 10160640000
inline constexpr FrameRate kFrameRate_VideoNTSC{30000.0 / 1001.0};   // 8475667200
inline constexpr FrameRate kFrameRate_Video30{30.0};                 // 8467200000
inline constexpr FrameRate kFrameRate_VideoPAL_HD{50.0};             // 5080320000
inline constexpr FrameRate kFrameRate_VideoNTSC_HD{60000.0 / 1001.0};  // 4237833600
inline constexpr FrameRate kFrameRate_Video60{60.0};                 // 4233600000
inline constexpr FrameRate kFrameRate_Video100{100.0};               // 2540160000
inline constexpr FrameRate kFrameRate_Audio22050{22050.0};           // 11520000
inline constexpr FrameRate kFrameRate_Audio32000{32000.0};           // 7938000
inline constexpr FrameRate kFrameRate_Audio44100{44100.0};           // 5760000
inline constexpr FrameRate kFrameRate_Audio48000{48000.0};           // 5292000
inline constexpr FrameRate kFrameRate_Audio88200{88200.0};           // 2880000
inline constexpr FrameRate kFrameRate_Audio96000{96000.0};           // 2646000
inline constexpr FrameRate kFrameRate_Audio192000{192000.0};         // 1323000
inline constexpr FrameRate kFrameRate_Zero{0.0};                     // kInvalidTicksPerFrame

}  // namespace FrameRates

inline constexpr Time kTime_Zero{0.0};
inline constexpr Time kTime_Max{360000.0};  // 100 hours: 91445760000000000 ticks
inline constexpr Time kTime_Min = -kTime_Max;
// What the timecode parsers answer for malformed text: -400000 seconds,
// below kTime_Min, so no valid time is mistaken for it.
inline constexpr Time kTime_Invalid{-400000.0};

// Display modes of a `Timecode`, with the rate at which each counts frames
// and the shape of its text.
inline constexpr uint32_t kDisplayMode_Film24 = 100;                   // 24 fps       01:02:03:04
inline constexpr uint32_t kDisplayMode_VideoPAL = 101;                 // 25 fps       01:02:03:04
inline constexpr uint32_t kDisplayMode_VideoNTSC_DropFrame = 102;      // 29.97 drop   01;02;03;04
inline constexpr uint32_t kDisplayMode_VideoNTSC_NonDropFrame = 103;   // 29.97 as 30  01:02:03:04
inline constexpr uint32_t kDisplayMode_Video30 = 104;                  // 30 fps       01:02:03:04
inline constexpr uint32_t kDisplayMode_VideoPAL_HD = 105;              // 50 fps       01:02:03:04
inline constexpr uint32_t kDisplayMode_VideoNTSC_HD_DropFrame = 106;   // 59.94 drop   01;02;03;04
inline constexpr uint32_t kDisplayMode_VideoNTSC_HD_NonDropFrame = 107;  // 59.94 as 60 01:02:03:04
inline constexpr uint32_t kDisplayMode_Video60 = 108;                  // 60 fps       01:02:03:04
inline constexpr uint32_t kDisplayMode_Frames = 109;                   // own rate     frame number
inline constexpr uint32_t kDisplayMode_23976 = 110;                    // 23.976 as 24 01:02:03:04
inline constexpr uint32_t kDisplayMode_Feet16mm = 111;                 // own rate     feet+frames, 40 a foot
inline constexpr uint32_t kDisplayMode_Feet35mm = 112;                 // own rate     feet+frames, 16 a foot
inline constexpr uint32_t kDisplayMode_NativeRate = 200;               // own rate     01:02:03:units
inline constexpr uint32_t kDisplayMode_Milliseconds = 201;             // 1000 fps     01:02:03.004

// A time shown as timecode: the time, the frame rate of the material (the
// "own rate"), a display mode and a style. The timecode keeps the same
// instant split into hours, minutes, seconds and frames counted at the
// mode's rate; the hours-minutes-seconds-frames modes count at 24, 25, 30
// (also for 29.97 non-drop), 50, 60 (also for 59.94 non-drop), 1000 or, in
// mode 200, the whole frames per second of the own rate (24, 30 and 60 for
// the 1001-based rates). Modes 102 and 106 count drop-frame timecode:
// frame numbers 0 and 1 (0 to 3 at 59.94) do not exist at second 0 of every
// minute not divisible by ten. Hours are shown modulo 24.
class ZORFOUNDATION_EXPORT Timecode {
 public:
  struct Style {
    // 1 shows the hours field; any other value leaves it out.
    int32_t mHoursDisplay = 1;
    // Writes every field without zero padding: 0:0:1:0.
    bool mSuppressLeadingZeros = false;
    // Writes "+" before positive and "-" before negative times. Without it a
    // negative time shows as the time of day it stands for, counted back
    // from 24 hours (one second before zero at 25 fps: 23:59:59:00); the
    // frame-count and feet modes always write "-".
    bool mShowSign = false;
    // Shows and reads the frame before the time: the timecode stores one
    // frame (of the own rate; none at the no-rate value) less than it is
    // given and returns.
    bool mSubtractOneFrame = false;
  };
  class PrivateImpl;

  // Time 0 at kFrameRate_VideoNTSC in mode 102 with the default style.
  Timecode();
  // The given time, own rate and mode, with the default style.
  Timecode(Time time, FrameRate rate, uint32_t mode);
  Timecode(Time time, FrameRate rate, uint32_t mode, const Style& style);
  // A copy is built as the four-argument constructor builds it, from the
  // source's GetTime, own rate, mode and style: its fields come afresh from
  // the time (so stepped fields past 24 hours are not carried over).
  Timecode(const Timecode& other);
  Timecode& operator=(const Timecode& other);
  ~Timecode();

  // The time as set (the stored time plus the frame that mSubtractOneFrame
  // takes off).
  Time GetTime() const;
  void SetTime(Time time);
  // Sets the time that StringToTime reads from `text` at this timecode's own
  // rate, mode and mSubtractOneFrame: kTime_Invalid for malformed text.
  void SetTime(const UTF16String& text);
  FrameRate GetFrameRate() const;
  // Sets the mode and the own rate together. With mSubtractOneFrame the
  // stored time moves from one frame before the time at the old rate to one
  // frame before it at the new rate.
  void SetFormat(uint32_t mode, FrameRate rate);
  // The mode as given, also for codes this library does not know (those show
  // all fields 0).
  uint32_t GetFormat() const;
  // Replaces the style only: switching mSubtractOneFrame moves GetTime by
  // one frame.
  void SetStyle(const Style& style);
  Style GetStyle() const;

  // The text of the stored time in the display mode and style:
  //   mode 102, one hour                      => 01;00;00;00
  //   mode 101, one second, mShowSign         => +00:00:01:00
  //   mode 201, 1.5 seconds                   => 00:00:01.500
  //   mode 200, 1.5 s at kFrameRate_Audio48000 => 00:00:01:24000
  //   mode 109, -1 s at kFrameRate_VideoPAL   => -25
  //   mode 112, -10.5 s at kFrameRate_Film24  => -15+12
  UTF16String GetString() const;

  // Steps the fields by the given amounts, carrying between them (drop-frame
  // rules in modes 102 and 106: a step that lands on a dropped frame number
  // moves on to the nearest existing frame in the direction of the frame
  // step), and sets the time from the new fields. The result passes through
  // zero with its sign and stops at 24 hours either side. In mode 109 only
  // the frame step applies, to the signed count. A mode that counts fewer
  // than one frame per second, and mode 109 at the no-rate value, are left
  // unchanged. With mShowSign:
  //   mode 102, 00;00;59;29 + 1 frame => +00;01;00;02
  //   mode 101, 00:00:00:00 - 1 frame => -00:00:00:01
  //   mode 101, -00:00:00:05 + 10 frames => +00:00:00:05
  void IncrementHMSF(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames);
  // Moves the time by feet × (16 in mode 112, else 40) + frames frames of
  // the own rate, and derives the fields from the new time; at the no-rate
  // value nothing changes.   mode 112, 1 foot 2 frames => 18 frames later
  void IncrementFeetFrames(int32_t feet, int32_t frames);

  // The time that `text` stands for at the own rate `rate` in display mode
  // `mode`; kTime_Zero for empty text and kTime_Invalid for malformed text.
  // Reads what GetString writes and shorter forms: leading fields may be
  // left out, a leading separator makes a plain frame count, and digits
  // without separators are split from the right. ";", ":" and "." are
  // interchangeable; hours are taken modulo 24. `addOneFrame` (the style's
  // mSubtractOneFrame) moves the result one frame of `rate` later (not at
  // the no-rate value). At 25 fps:
  //   "01:00:00:00", "1:0:0:0", "01000000" => one hour
  //   "10:00", "10:", "1000"               => 10 seconds
  //   ":250"                               => 250 frames
  //   "99"                                 => 3 seconds 24 frames
  //   "-00:00:01:00"                       => minus one second
  //   "01::02", "1 2", "12a", "-"          => kTime_Invalid
  // Feet modes read feet+frames or digits alone ("12+05", "1205": 197 frames
  // in mode 112). Text that needs frames a rate cannot count is malformed
  // too: frames to carry below one frame per second, non-zero fields in a
  // mode without a whole frame per second (an unknown code), and frame
  // counts at the no-rate value.
  static Time StringToTime(const UTF16String& text, FrameRate rate, uint32_t mode,
                           bool addOneFrame);

 private:
  std::unique_ptr<PrivateImpl> mImpl;
};

}  // namespace ZOR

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
