// Timecode counting: the rate at which each display mode counts, and the
// conversion between a time (or a frame count) and hours, minutes, seconds
// and frames, drop-frame counting included. Pure functions, shared by the
// timecode object, its formatter, parser and increments.
//
// Contents:
//   - display modes: counting rate, whole frames per second, frame digits
//   - plain counting: frame count <=> fields at a whole number of frames a second
//   - drop-frame counting at 29.97 and 59.94
//   - time <=> fields for any mode, the 24-hour wrap, the count back from midnight
#pragma once

#include <zorfoundation/Time.h>

#include <cstdint>
#include <limits>

namespace ZORFoundation::timecode {

using ZOR::FrameRate;
using ZOR::Time;
namespace TickArithmetic = ZOR::TickArithmetic;

// One instant as timecode fields. For every mode but 109 the fields hold
// the magnitude and `isNegative` the sign; in mode 109 only `frames` is
// used and carries the sign itself.
struct TimecodeFields {
  int32_t hours = 0;
  int32_t minutes = 0;
  int32_t seconds = 0;
  int64_t frames = 0;
  bool isNegative = false;

  friend constexpr bool operator==(const TimecodeFields&, const TimecodeFields&) = default;
};

// The fields in 64 bits while text is read or fields are stepped, before
// they are carried into range.
struct WideFields {
  int64_t hours = 0;
  int64_t minutes = 0;
  int64_t seconds = 0;
  int64_t frames = 0;

  friend constexpr bool operator==(const WideFields&, const WideFields&) = default;
};

// ---- Display modes ----------------------------------------------------------

constexpr bool IsDropFrameMode(uint32_t mode) {
  return mode == ZOR::kDisplayMode_VideoNTSC_DropFrame ||
         mode == ZOR::kDisplayMode_VideoNTSC_HD_DropFrame;
}
constexpr bool IsFeetMode(uint32_t mode) {
  return mode == ZOR::kDisplayMode_Feet16mm || mode == ZOR::kDisplayMode_Feet35mm;
}
// Frames in one foot of film: 16 for 35 mm (mode 112), 40 for every other mode.
constexpr int64_t FramesPerFoot(uint32_t mode) {
  return mode == ZOR::kDisplayMode_Feet35mm ? 16 : 40;
}

// The rate at which a mode counts frames: a fixed rate for the video modes,
// the own rate for 109, 111, 112 and 200, 1000 fps for 201, and the no-rate
// value for codes outside the table.
//   (101, any) => kFrameRate_VideoPAL,  (201, any) => 254016000 ticks,  (150, any) => no rate
constexpr FrameRate GetFrameRateForDisplayMode(uint32_t mode, FrameRate ownRate) {
  using namespace ZOR::FrameRates;
  switch (mode) {
    case ZOR::kDisplayMode_Film24: return kFrameRate_Film24;
    case ZOR::kDisplayMode_VideoPAL: return kFrameRate_VideoPAL;
    case ZOR::kDisplayMode_VideoNTSC_DropFrame:
    case ZOR::kDisplayMode_VideoNTSC_NonDropFrame: return kFrameRate_VideoNTSC;
    case ZOR::kDisplayMode_Video30: return kFrameRate_Video30;
    case ZOR::kDisplayMode_VideoPAL_HD: return kFrameRate_VideoPAL_HD;
    case ZOR::kDisplayMode_VideoNTSC_HD_DropFrame:
    case ZOR::kDisplayMode_VideoNTSC_HD_NonDropFrame: return kFrameRate_VideoNTSC_HD;
    case ZOR::kDisplayMode_Video60: return kFrameRate_Video60;
    case ZOR::kDisplayMode_23976: return kFrameRate_23976;
    case ZOR::kDisplayMode_Frames:
    case ZOR::kDisplayMode_Feet16mm:
    case ZOR::kDisplayMode_Feet35mm:
    case ZOR::kDisplayMode_NativeRate: return ownRate;
    case ZOR::kDisplayMode_Milliseconds: return FrameRate(1000.0);
    default: return FrameRate();
  }
}

// Whole frames in one second of a counting rate: the nominal 30, 60 and 24
// for the 1001-based rates, otherwise the rate truncated toward zero (and
// saturated to 32 bits).   kFrameRate_VideoNTSC => 30, 48000 fps => 48000, no rate => 0
constexpr int64_t WholeFramesPerSecond(FrameRate countingRate) {
  using namespace ZOR::FrameRates;
  if (countingRate == kFrameRate_VideoNTSC) return 30;
  if (countingRate == kFrameRate_VideoNTSC_HD) return 60;
  if (countingRate == kFrameRate_23976) return 24;
  const int64_t whole = TickArithmetic::Truncate(countingRate.GetValue());
  constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min();
  return whole > kMax32 ? kMax32 : whole < kMin32 ? kMin32 : whole;
}

// Whole frames in one second of a mode's fields: WholeFramesPerSecond of
// the rate it counts at, without a division for the modes of a fixed rate.
//   (101, any) => 25,  (103, any) => 30,  (200, 48000 fps) => 48000,  (150, any) => 0
[[gnu::always_inline]] constexpr int64_t ModeFramesPerSecond(uint32_t mode, FrameRate ownRate) {
  switch (mode) {
    case ZOR::kDisplayMode_Film24:
    case ZOR::kDisplayMode_23976: return 24;
    case ZOR::kDisplayMode_VideoPAL: return 25;
    case ZOR::kDisplayMode_VideoNTSC_DropFrame:
    case ZOR::kDisplayMode_VideoNTSC_NonDropFrame:
    case ZOR::kDisplayMode_Video30: return 30;
    case ZOR::kDisplayMode_VideoPAL_HD: return 50;
    case ZOR::kDisplayMode_VideoNTSC_HD_DropFrame:
    case ZOR::kDisplayMode_VideoNTSC_HD_NonDropFrame:
    case ZOR::kDisplayMode_Video60: return 60;
    case ZOR::kDisplayMode_Milliseconds: return 1000;
    default: return WholeFramesPerSecond(GetFrameRateForDisplayMode(mode, ownRate));
  }
}
// The fixed answers are those of the counting rates.
static_assert([] {
  for (uint32_t mode = ZOR::kDisplayMode_Film24; mode <= ZOR::kDisplayMode_Milliseconds; ++mode) {
    if (ModeFramesPerSecond(mode, FrameRate(7.0)) !=
        WholeFramesPerSecond(GetFrameRateForDisplayMode(mode, FrameRate(7.0)))) {
      return false;
    }
  }
  return true;
}());

// Frames per second of a mode's fields (the largest 64-bit value for the
// unsplit count of mode 109), and how many digits beyond the first the
// frame field is padded to (one more for every factor of ten above 10).
//   25 => 1,  1000 => 2,  10 => 0,  48000 => 4
struct CountingValues {
  int64_t framesPerSecond = 0;
  int32_t extraFrameDigits = 0;
};
constexpr CountingValues GetCountingValues(uint32_t mode, FrameRate ownRate) {
  if (mode == ZOR::kDisplayMode_Frames) return {std::numeric_limits<int64_t>::max(), 0};
  CountingValues values{ModeFramesPerSecond(mode, ownRate), 0};
  for (int64_t v = values.framesPerSecond; v > 10; v /= 10) ++values.extraFrameDigits;
  return values;
}

// One frame of `rate`: what a timecode that shows the frame before its time
// takes off, and what the parser adds back. The no-rate value has no frame,
// so it offsets by nothing.
constexpr Time OneFrame(FrameRate rate) { return rate == FrameRate() ? Time() : Time(1, rate); }

// ---- Plain counting ---------------------------------------------------------

// A non-negative frame count split at `fps` whole frames per second; hours
// are not wrapped. Fewer than one frame per second gives all fields 0.
//   (107892, 30) => 0:59:56 frame 12
constexpr TimecodeFields SplitFrames(uint64_t count, int64_t fps) {
  if (fps < 1) return {};
  const uint64_t perSecond = static_cast<uint64_t>(fps);
  TimecodeFields fields;
  fields.frames = static_cast<int64_t>(count % perSecond);
  const uint64_t seconds = count / perSecond;
  fields.seconds = static_cast<int32_t>(seconds % 60);
  fields.minutes = static_cast<int32_t>(seconds / 60 % 60);
  fields.hours = static_cast<int32_t>(seconds / 3600);
  return fields;
}

// The inverse: ((hours × 60 + minutes) × 60 + seconds) × fps + frames, wrapping.
constexpr int64_t JoinFrames(const TimecodeFields& fields, int64_t fps) {
  using namespace TickArithmetic;
  const int64_t seconds =
      Add(Add(Multiply(fields.hours, 3600), Multiply(fields.minutes, 60)), fields.seconds);
  return Add(Multiply(seconds, fps), fields.frames);
}

// ---- Drop-frame counting ----------------------------------------------------

// The counting of one drop-frame rate. Each ten-minute block has a first
// minute of full seconds and nine minutes whose second 0 lacks the frame
// numbers below `dropCount`.
struct DropFrameCounting {
  int64_t framesPerHour;
  int64_t framesPerTenMinutes;
  int64_t framesInFirstMinute;
  int64_t framesInOtherMinute;
  int64_t nominalFramesPerSecond;
  int64_t dropCount;
  FrameRate rate;
};
inline constexpr DropFrameCounting kDropFrame2997{107892, 17982, 1800, 1798, 30, 2,
                                                  ZOR::FrameRates::kFrameRate_VideoNTSC};
inline constexpr DropFrameCounting kDropFrame5994{215784, 35964, 3600, 3596, 60, 4,
                                                  ZOR::FrameRates::kFrameRate_VideoNTSC_HD};
constexpr const DropFrameCounting& DropFrameCountingFor(bool is5994) {
  return is5994 ? kDropFrame5994 : kDropFrame2997;
}

// A non-negative frame count as drop-frame fields; hours are not wrapped.
//   at 29.97: 1799 => 0:00:59 frame 29,  1800 => 0:01:00 frame 2,  17982 => 0:10:00 frame 0
constexpr TimecodeFields DropFrameSplit(uint64_t count, const DropFrameCounting& c) {
  TimecodeFields fields;
  fields.hours = static_cast<int32_t>(count / static_cast<uint64_t>(c.framesPerHour));
  int64_t rest = static_cast<int64_t>(count % static_cast<uint64_t>(c.framesPerHour));
  int64_t minutes = rest / c.framesPerTenMinutes * 10;
  rest %= c.framesPerTenMinutes;
  if (rest >= c.framesInFirstMinute) {
    const int64_t laterMinutes = (rest - c.framesInFirstMinute) / c.framesInOtherMinute + 1;
    minutes += laterMinutes;
    rest -= laterMinutes * c.framesInOtherMinute;  // a later minute starts at dropCount
  }
  fields.minutes = static_cast<int32_t>(minutes);
  fields.seconds = static_cast<int32_t>(rest / c.nominalFramesPerSecond);
  fields.frames = rest % c.nominalFramesPerSecond;
  return fields;
}

// The inverse (64-bit, wrapping). A dropped frame number lands before the
// first existing frame of its minute, and frame 0 there counts as that first
// frame.   at 29.97: 0:01:00 frame 0 and frame 2 => 1800, frame 1 => 1799
constexpr int64_t DropFrameJoin(const TimecodeFields& fields, const DropFrameCounting& c) {
  using namespace TickArithmetic;
  const int64_t tens = fields.minutes / 10;
  const int64_t minuteInBlock = fields.minutes - 10 * tens;
  int64_t count = Add(Multiply(fields.hours, c.framesPerHour), Multiply(tens, c.framesPerTenMinutes));
  if (minuteInBlock == 0) {
    return Add(count, Add(Multiply(fields.seconds, c.nominalFramesPerSecond), fields.frames));
  }
  count = Add(count, c.framesInFirstMinute + (minuteInBlock - 1) * c.framesInOtherMinute);
  if (fields.seconds != 0) {
    const int64_t firstSecond = c.nominalFramesPerSecond - c.dropCount;
    const int64_t laterSeconds = Multiply(int64_t{fields.seconds} - 1, c.nominalFramesPerSecond);
    return Add(count, Add(firstSecond, Add(laterSeconds, fields.frames)));
  }
  return fields.frames > 0 ? Add(count, Subtract(fields.frames, c.dropCount)) : count;
}

// The magnitude of `time` as drop-frame fields at 29.97 (or 59.94); the
// sign is left to the caller (isNegative is false).
constexpr TimecodeFields NTSCDropFrame_TimeToHMSF(Time time, bool is5994) {
  const DropFrameCounting& counting = DropFrameCountingFor(is5994);
  const int64_t count = time.ToFrame64(counting.rate);
  const uint64_t magnitude = count < 0 ? 0 - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
  return DropFrameSplit(magnitude, counting);
}

// The time of drop-frame fields (magnitude) at 29.97 (or 59.94).
constexpr Time NTSCDropFrame_HMSFToTime(const TimecodeFields& fields, bool is5994) {
  const DropFrameCounting& counting = DropFrameCountingFor(is5994);
  return Time(DropFrameJoin(fields, counting), counting.rate);
}

// ---- Time <=> fields for any mode -------------------------------------------

inline constexpr Time k24Hours{86400.0};
inline constexpr Time kNegative24Hours{-86400.0};

// Brings a time into plus or minus 24 hours by whole days; exactly plus or
// minus 24 hours is kept.   25 h => 1 h,  24 h => 24 h,  -25 h => -1 h
constexpr Time WrapInto24Hours(Time time) {
  const int64_t day = k24Hours.GetTicks();
  const int64_t ticks = time.GetTicks();
  if (ticks > day) return Time((ticks - 1) % day + 1);
  if (ticks < -day) return Time((ticks + 1) % day - 1);
  return time;
}

// The fields of `time` in `mode`. The sign is that of the time for modes
// 102, 106 and 109, and that of the frame count for the other modes (so -1
// tick is not negative at 25 fps).
constexpr TimecodeFields TimeToFields(Time time, FrameRate ownRate, uint32_t mode) {
  if (mode == ZOR::kDisplayMode_Frames) {
    TimecodeFields fields;
    fields.frames = time.ToFrame64(ownRate);
    fields.isNegative = time < ZOR::kTime_Zero;
    return fields;
  }
  if (IsDropFrameMode(mode)) {
    TimecodeFields fields =
        NTSCDropFrame_TimeToHMSF(time, mode == ZOR::kDisplayMode_VideoNTSC_HD_DropFrame);
    fields.isNegative = time < ZOR::kTime_Zero;
    return fields;
  }
  const FrameRate countingRate = GetFrameRateForDisplayMode(mode, ownRate);
  const int64_t count = time.ToFrame64(countingRate);
  const uint64_t magnitude = count < 0 ? 0 - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
  TimecodeFields fields = SplitFrames(magnitude, WholeFramesPerSecond(countingRate));
  fields.isNegative = count < 0;
  return fields;
}

// The time of `fields` in `mode`, negated when they are negative, with the
// hours as given.   mode 101: 25:00:00:00 => 25 h
constexpr Time FieldsToTime(const TimecodeFields& fields, FrameRate ownRate, uint32_t mode) {
  Time time;
  if (mode == ZOR::kDisplayMode_Frames) {
    time = Time(fields.frames, ownRate);
  } else if (IsDropFrameMode(mode)) {
    time = NTSCDropFrame_HMSFToTime(fields, mode == ZOR::kDisplayMode_VideoNTSC_HD_DropFrame);
  } else {
    const FrameRate countingRate = GetFrameRateForDisplayMode(mode, ownRate);
    time = Time(JoinFrames(fields, WholeFramesPerSecond(countingRate)), countingRate);
  }
  return fields.isNegative ? -time : time;
}

// The same time wrapped into plus or minus 24 hours.
//   mode 101: 25:00:00:00 => 1 h,  24:00:00:00 => 24 h,  -25:00:00:00 => -1 h
constexpr Time HMSFToTime(const TimecodeFields& fields, FrameRate ownRate, uint32_t mode) {
  return WrapInto24Hours(FieldsToTime(fields, ownRate, mode));
}

// The time of day that negative fields stand for, counted back from 24
// hours in the mode's own counting; `fps` is the mode's frames per second.
//   mode 101, magnitude 0:00:01 frame 0  => 23:59:59 frame 0
//   mode 102, magnitude 0:00:00 frame 1  => 23:59:59 frame 29
constexpr TimecodeFields CountBackFromMidnight(const TimecodeFields& magnitude, uint32_t mode,
                                               int64_t fps) {
  const auto countBack = [](int64_t count, int64_t day) {
    const int64_t intoDay = (count % day + day) % day;
    return static_cast<uint64_t>((day - intoDay) % day);
  };
  if (IsDropFrameMode(mode)) {
    const DropFrameCounting& counting =
        DropFrameCountingFor(mode == ZOR::kDisplayMode_VideoNTSC_HD_DropFrame);
    return DropFrameSplit(countBack(DropFrameJoin(magnitude, counting), 24 * counting.framesPerHour),
                          counting);
  }
  if (fps < 1) return {};
  return SplitFrames(countBack(JoinFrames(magnitude, fps), 86400 * fps), fps);
}

}  // namespace ZORFoundation::timecode
