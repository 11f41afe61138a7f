// Timecode text in either code unit: the reading that Timecode::StringToTime
// (UTF-16) and the zorfoundation layer (UTF-8) share, the field checks of
// strict reading, the writer of both, and stepping fields with and without
// the library's stop at 24 hours.
//
// Contents:
//   - what a text says before any carry, and reading it (TimecodeParse.cpp)
//   - strict reading: the field checks and the range of a mode
//   - writing (TimecodeFormat.cpp)
//   - stepping (TimecodeIncrement.cpp)
#pragma once

#include <zorfoundation/app/Timecode.h>

#include "time/TimecodeFields.h"

#include <string>
#include <string_view>

namespace ZORFoundation::timecode {

using zorfoundation::TimecodeFault;

// ---- Reading ----------------------------------------------------------------

// What a timecode text says before any carry.
struct TypedTimecode {
  WideFields fields;        // as typed; a plain count of frames in `frames`
  bool negative = false;
  bool frameCount = false;  // frames of the own rate: mode 109, ":250", feet and frames
  bool wrapped = false;     // a field may have had more digits than a signed 64-bit value holds
};

// Reads non-empty `text` in the shapes StringToTime documents; false for
// malformed text.
template <class Char>
bool ReadTimecodeText(std::basic_string_view<Char> text, FrameRate rate, uint32_t mode,
                      TypedTimecode& typed);

// The time of what was read, as StringToTime answers it: fields carried,
// hours taken modulo 24 and the result wrapped into 24 hours (unless
// `over24h`: hours then count as given), one frame later with
// `addOneFrame`; kTime_Invalid for frames a rate cannot count.
// `carriedHours`, when given, learns the hours of the carried fields.
Time TypedToTime(const TypedTimecode& typed, FrameRate rate, uint32_t mode, bool addOneFrame,
                 bool over24h, int64_t* carriedHours = nullptr);

// ---- Strict reading -----------------------------------------------------------

// True for the display modes of Time.h.
constexpr bool IsKnownMode(uint32_t mode) {
  return (mode >= ZOR::kDisplayMode_Film24 && mode <= ZOR::kDisplayMode_Feet35mm) ||
         mode == ZOR::kDisplayMode_NativeRate || mode == ZOR::kDisplayMode_Milliseconds;
}
constexpr bool CountsAtOwnRate(uint32_t mode) {
  return mode == ZOR::kDisplayMode_Frames || IsFeetMode(mode) ||
         mode == ZOR::kDisplayMode_NativeRate;
}
// True for the modes whose text has an hours field.
constexpr bool HasHoursField(uint32_t mode) {
  return IsKnownMode(mode) && mode != ZOR::kDisplayMode_Frames && !IsFeetMode(mode);
}
// The hours a mode's fields reach: 24, or 100 with `over24h` and in the
// modes without an hours field (the library's kTime_Max).
constexpr int64_t HoursLimit(uint32_t mode, bool over24h) {
  return over24h || !HasHoursField(mode) ? 100 : 24;
}
// The frames a drop-frame mode leaves out at the start of a minute; 0 in
// the other modes.
constexpr int64_t DroppedFrames(uint32_t mode) {
  return IsDropFrameMode(mode)
             ? DropFrameCountingFor(mode == ZOR::kDisplayMode_VideoNTSC_HD_DropFrame).dropCount
             : 0;
}

// Why the mode and own rate cannot be used: kMode for an unknown mode, kRate
// for a rate that is not positive or, in mode 200, below one frame a second.
constexpr TimecodeFault CheckModeAndRate(FrameRate rate, uint32_t mode) {
  if (!IsKnownMode(mode)) return TimecodeFault::kMode;
  if (rate == FrameRate() || rate.GetTicksPerFrame() <= 0) return TimecodeFault::kRate;
  if (mode == ZOR::kDisplayMode_NativeRate && WholeFramesPerSecond(rate) < 1) {
    return TimecodeFault::kRate;
  }
  return {};
}

// Reads UTF-8 `text` as the zorfoundation layer does (see ParseTimecode):
// the time, or kTime_Invalid with the reason in `fault` (TimecodeFault{} on
// success).
Time ReadTimecodeStrictly(std::string_view text, FrameRate rate, uint32_t mode, bool lenient,
                          bool over24h, TimecodeFault& fault);

// ---- Writing ------------------------------------------------------------------

// How the writer shows a time; Timecode's style maps onto it with timeOfDay.
struct TextStyle {
  bool hours = true;
  bool zeroPad = true;
  bool showSign = false;
  bool timeOfDay = true;  // hours modulo 24; unsigned negatives counted back from midnight
};

// The text of `time` (whose fields in `mode` are `fields`, counted with
// `counting`) at own rate `rate`.
template <class Char>
std::basic_string<Char> WriteTimecodeText(Time time, const TimecodeFields& fields, FrameRate rate,
                                          uint32_t mode, CountingValues counting,
                                          const TextStyle& style);

// ---- Stepping -------------------------------------------------------------------

// `fields` (a magnitude and its sign, counted at `fps` frames a second)
// stepped by the amounts, as Timecode::IncrementHMSF steps them but without
// its stop at 24 hours: carried, through zero with the sign, and in the
// drop-frame modes moved off a dropped frame number in the direction of the
// frame step. The hours come back as large as the step makes them.
WideFields StepFields(const TimecodeFields& fields, const WideFields& step, uint32_t mode,
                      int64_t fps, bool& negative);

}  // namespace ZORFoundation::timecode
