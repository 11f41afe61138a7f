// Timecode text to time: hours, minutes, seconds and frames in their full,
// short and digits-only forms, plain frame counts, and feet and frames, in
// UTF-16 (StringToTime) and UTF-8 (the zorfoundation layer) alike. Every
// malformed text gives kTime_Invalid; strict reading also checks each field.
//
// Contents:
//   1. Splitting a text into digit fields.
//   2. The shapes of a text: fields, digits alone, frame counts, feet.
//   3. Carrying fields into a time.
//   4. Strict reading.
//   5. StringToTime.
#include "time/TimecodeImpl.h"
#include "time/TimecodeText.h"

#include <array>
#include <cmath>
#include <string_view>

namespace ZORFoundation::timecode {
namespace {

using ZOR::kTime_Invalid;

// ---- 1. Digit fields -----------------------------------------------------------

template <class Char>
bool IsDigit(Char unit) { return unit >= Char('0') && unit <= Char('9'); }
// The separators, as types, so that the splitting loop inlines them.
struct FieldSeparator {
  template <class Char>
  bool operator()(Char unit) const {
    return unit == Char(':') || unit == Char(';') || unit == Char('.');
  }
};
struct FeetSeparator {
  template <class Char>
  bool operator()(Char unit) const {
    return FieldSeparator()(unit) || unit == Char('+');
  }
};

// The digit fields of a text, left to right, with the number of digits in each.
struct DigitFields {
  std::array<int64_t, 4> values{};
  std::array<size_t, 4> lengths{};
  size_t count = 0;
  bool wrapped = false;  // a value may have passed INT64_MAX
};

// Splits `text` at the units `IsSeparator` accepts, reading each field's
// digits as a decimal value on the way (wrapping past 64 bits; `wrapped`
// records a value that may have left the signed 64-bit range; an empty
// field is 0). False when any other unit
// appears, when two separators follow each other (`afterSeparator`: one
// came just before the text), or when there are more than `maxFields`
// fields. A separator at the end adds an empty field.
template <class IsSeparator, class Char>
bool SplitFields(std::basic_string_view<Char> text, size_t maxFields, bool afterSeparator,
                 DigitFields& fields) {
  constexpr uint64_t kLastSafe = (INT64_MAX - 9) / 10;  // one more digit stays below INT64_MAX
  const IsSeparator isSeparator;
  uint64_t value = 0;
  size_t length = 0;
  bool lastWasSeparator = afterSeparator;
  for (size_t i = 0; i <= text.size(); ++i) {
    const bool atEnd = i == text.size();
    if (!atEnd && IsDigit(text[i])) {
      if (value > kLastSafe) fields.wrapped = true;
      value = value * 10 + static_cast<uint64_t>(text[i] - Char('0'));
      ++length;
      lastWasSeparator = false;
      continue;
    }
    if (!atEnd && (!isSeparator(text[i]) || lastWasSeparator)) return false;
    if (fields.count == maxFields) return false;
    fields.values[fields.count] = static_cast<int64_t>(value);
    fields.lengths[fields.count] = length;
    ++fields.count;
    value = 0;
    length = 0;
    lastWasSeparator = true;
  }
  return true;
}

// Takes a leading "-" (true) or "+" (false) off the text.
template <class Char>
bool TakeSign(std::basic_string_view<Char>& text) {
  if (text.empty() || (text.front() != Char('-') && text.front() != Char('+'))) return false;
  const bool negative = text.front() == Char('-');
  text.remove_prefix(1);
  return negative;
}

// ---- 2. Shapes -------------------------------------------------------------------

// Digits typed without separators, split from the right: a frame group as
// wide as the counting rate needs (2 to 5 digits), then two digits each for
// seconds and minutes, and the rest as hours.
//   at 25 fps: 99 => frames 99,  1500 => 15 s,  01000000 => 1 h
WideFields SplitDigits(int64_t value, FrameRate countingRate) {
  const int64_t frameGroup = countingRate > FrameRate(10000.0)  ? 100000
                             : countingRate > FrameRate(1000.0) ? 10000
                             : countingRate > FrameRate(100.0)  ? 1000
                                                                : 100;
  WideFields fields;
  if (value < frameGroup) {
    fields.frames = value;
    return fields;
  }
  fields.frames = value % frameGroup;
  value /= frameGroup;
  if (value <= 99) {
    fields.seconds = value;
    return fields;
  }
  fields.seconds = value % 100;
  value /= 100;
  if (value <= 99) {
    fields.minutes = value;
    return fields;
  }
  fields.minutes = value % 100;
  fields.hours = value / 100;
  return fields;
}

template <class Char>
bool ReadFieldsText(std::basic_string_view<Char> text, FrameRate rate, uint32_t mode,
                    TypedTimecode& typed) {
  typed.negative = TakeSign(text);
  if (text.empty()) return false;
  const bool leadingSeparator = FieldSeparator()(text.front());
  if (leadingSeparator) text.remove_prefix(1);
  if (text.empty()) return false;

  DigitFields digits;
  const size_t maxFields = mode == ZOR::kDisplayMode_Frames ? 1 : 4;
  if (!SplitFields<FieldSeparator>(text, maxFields, leadingSeparator, digits)) return false;
  typed.wrapped = digits.wrapped;
  // A frame count: the only shape of mode 109, or one field after a separator.
  if (mode == ZOR::kDisplayMode_Frames || (leadingSeparator && digits.count == 1)) {
    typed.frameCount = true;
    typed.fields.frames = digits.values[0];
    return true;
  }
  if (digits.count == 1) {
    const FrameRate countingRate =
        mode == ZOR::kDisplayMode_Milliseconds ? FrameRate(1000.0) : rate;
    typed.fields = SplitDigits(digits.values[0], countingRate);
  } else {  // filled from the right: frames, seconds, minutes, hours
    int64_t* const slots[] = {&typed.fields.frames, &typed.fields.seconds, &typed.fields.minutes,
                              &typed.fields.hours};
    for (size_t i = 0; i < digits.count; ++i) *slots[i] = digits.values[digits.count - 1 - i];
  }
  return true;
}

template <class Char>
bool ReadFeetText(std::basic_string_view<Char> text, uint32_t mode, TypedTimecode& typed) {
  typed.negative = TakeSign(text);
  if (text.empty()) return false;
  DigitFields digits;
  if (!SplitFields<FeetSeparator>(text, 2, false, digits)) return false;

  int64_t feet = 0;
  int64_t frames = 0;
  if (digits.count == 2) {
    feet = digits.values[0];
    frames = digits.values[1];
  } else if (digits.lengths[0] <= 2) {
    frames = digits.values[0];
  } else if (digits.lengths[0] <= 8) {  // feet, then two digits of frames
    feet = digits.values[0] / 100;
    frames = digits.values[0] % 100;
  } else {
    return false;
  }
  typed.frameCount = true;
  typed.wrapped = digits.wrapped;
  typed.fields.frames = TickArithmetic::Add(TickArithmetic::Multiply(feet, FramesPerFoot(mode)), frames);
  return true;
}

// ---- 3. Carrying -------------------------------------------------------------------

// `count` frames at `rate`, negated when negative, then one frame later when
// `addOneFrame` (text showing the frame before a time reads as that time).
// Frames of the no-rate value have no time: kTime_Invalid.
Time FramesToTime(int64_t count, bool negative, FrameRate rate, bool addOneFrame) {
  if (count != 0 && rate == FrameRate()) return kTime_Invalid;
  Time time(count, rate);
  if (negative) time = -time;
  if (addOneFrame) time += OneFrame(rate);
  return time;
}

// Carries frames above the counting rate into seconds (a frame value equal
// to the rate stays), seconds and minutes above 59 upward, and takes hours
// modulo 24 unless `over24h`. False when frames need a carry at a rate below
// one frame per second, which has no whole second to carry.
bool CarryFields(WideFields& fields, FrameRate countingRate, bool over24h) {
  using namespace TickArithmetic;
  const double rate = countingRate.GetValue();
  if (static_cast<double>(fields.frames) > rate) {
    if (!(rate >= 1.0)) return false;
    // Frames up to the whole part of the rate stay; each carried second
    // takes the rate rounded to the nearest whole number of frames.
    const int64_t kept = Truncate(std::floor(rate));
    const int64_t perSecond = Truncate(rate + 0.5);
    const int64_t carried = (fields.frames - kept - 1) / perSecond + 1;
    fields.seconds = Add(fields.seconds, carried);
    fields.frames = Subtract(fields.frames, Multiply(carried, perSecond));
  }
  if (fields.seconds > 59) {
    fields.minutes = Add(fields.minutes, fields.seconds / 60);
    fields.seconds %= 60;
  }
  if (fields.minutes > 59) {
    fields.hours = Add(fields.hours, fields.minutes / 60);
    fields.minutes %= 60;
  }
  if (fields.hours > 23 && !over24h) fields.hours %= 24;
  return true;
}

}  // namespace

template <class Char>
bool ReadTimecodeText(std::basic_string_view<Char> text, FrameRate rate, uint32_t mode,
                      TypedTimecode& typed) {
  return IsFeetMode(mode) ? ReadFeetText(text, mode, typed) : ReadFieldsText(text, rate, mode, typed);
}
template bool ReadTimecodeText(std::u16string_view, FrameRate, uint32_t, TypedTimecode&);
template bool ReadTimecodeText(std::string_view, FrameRate, uint32_t, TypedTimecode&);

namespace {

// TypedToTime, inlined into both of its readers.
[[gnu::always_inline]] inline Time TypedToTimeInline(const TypedTimecode& typed, FrameRate rate,
                                                     uint32_t mode, bool addOneFrame,
                                                     bool over24h, int64_t* carriedHours) {
  if (typed.frameCount) return FramesToTime(typed.fields.frames, typed.negative, rate, addOneFrame);
  const FrameRate countingRate = mode == ZOR::kDisplayMode_Milliseconds ? FrameRate(1000.0) : rate;
  WideFields wide = typed.fields;
  if (!CarryFields(wide, countingRate, over24h)) return kTime_Invalid;
  if (carriedHours != nullptr) *carriedHours = wide.hours;
  // A mode without a whole frame per second (an unknown code, an own rate
  // below 1 fps) has no time for fields other than zero.
  if (wide != WideFields{} && ModeFramesPerSecond(mode, rate) < 1) {
    return kTime_Invalid;
  }
  // Hours as given stay within what 32-bit fields hold; a time that large
  // is beyond every range anyway.
  if (wide.hours > std::numeric_limits<int32_t>::max()) return kTime_Invalid;
  const TimecodeFields fields{static_cast<int32_t>(wide.hours), static_cast<int32_t>(wide.minutes),
                              static_cast<int32_t>(wide.seconds), wide.frames, typed.negative};
  Time time = over24h ? FieldsToTime(fields, rate, mode) : HMSFToTime(fields, rate, mode);
  if (addOneFrame) time += OneFrame(rate);
  return time;
}

}  // namespace

Time TypedToTime(const TypedTimecode& typed, FrameRate rate, uint32_t mode, bool addOneFrame,
                 bool over24h, int64_t* carriedHours) {
  return TypedToTimeInline(typed, rate, mode, addOneFrame, over24h, carriedHours);
}

// ---- 4. Strict reading -----------------------------------------------------------------

namespace {

// Why typed fields are no timecode of the mode: a field out of range or a
// dropped frame number (frame counts pass); TimecodeFault{} when they are one.
TimecodeFault CheckTypedFields(const TypedTimecode& typed, FrameRate rate, uint32_t mode,
                               bool over24h) {
  if (typed.frameCount) return {};
  const WideFields& f = typed.fields;
  if (typed.wrapped) return TimecodeFault::kHours;  // more digits than any field takes
  if (f.minutes > 59) return TimecodeFault::kMinutes;
  if (f.seconds > 59) return TimecodeFault::kSeconds;
  if (f.frames >= ModeFramesPerSecond(mode, rate)) return TimecodeFault::kFrames;
  if (f.hours >= HoursLimit(mode, over24h)) return TimecodeFault::kHours;
  if (f.minutes % 10 != 0 && f.seconds == 0 && f.frames < DroppedFrames(mode)) {
    return TimecodeFault::kDroppedFrame;
  }
  return {};
}

}  // namespace

Time ReadTimecodeStrictly(std::string_view text, FrameRate rate, uint32_t mode, bool lenient,
                          bool over24h, TimecodeFault& fault) {
  fault = CheckModeAndRate(rate, mode);
  if (fault != TimecodeFault{}) return kTime_Invalid;
  TypedTimecode typed;
  if (text.empty() || !ReadTimecodeText(text, rate, mode, typed)) {
    fault = TimecodeFault::kMalformed;
    return kTime_Invalid;
  }
  if (!lenient) {
    fault = CheckTypedFields(typed, rate, mode, over24h);
    if (fault != TimecodeFault{}) return kTime_Invalid;
  }
  // The range, which lenient reading without over24h leaves to the
  // library: the hours the fields reach after carrying, or for a frame
  // count the hours of its time (a count too large for a time is beyond).
  const bool checkRange = !lenient || over24h;
  if (checkRange && typed.frameCount) {
    const uint64_t count = typed.fields.frames < 0 ? 0 - static_cast<uint64_t>(typed.fields.frames)
                                                   : static_cast<uint64_t>(typed.fields.frames);
    const uint64_t most = static_cast<uint64_t>(ZOR::kTime_Max.GetTicks() / rate.GetTicksPerFrame());
    if (typed.wrapped || count > most ||
        (mode != ZOR::kDisplayMode_Frames &&
         TimeToFields(Time(typed.fields.frames, rate), rate, mode).hours >=
             HoursLimit(mode, over24h))) {
      fault = TimecodeFault::kRange;
      return kTime_Invalid;
    }
  }
  // Checked fields need no carry, unless the own rate counts fewer frames
  // than the field gives (the library carries frames above the rate it
  // splits digits at): frames × ticks per frame beyond a second, exactly as
  // StringToTime's comparison in double precision decides it.
  if (!lenient && !typed.frameCount) {
    const FrameRate carryRate = mode == ZOR::kDisplayMode_Milliseconds ? FrameRate(1000.0) : rate;
    int64_t ticks = 0;
    if (!__builtin_mul_overflow(typed.fields.frames, carryRate.GetTicksPerFrame(), &ticks) &&
        ticks <= ZOR::kTicksPerSecond) {
      const WideFields& f = typed.fields;
      return FieldsToTime({static_cast<int32_t>(f.hours), static_cast<int32_t>(f.minutes),
                           static_cast<int32_t>(f.seconds), f.frames, typed.negative},
                          rate, mode);
    }
  }
  int64_t hours = 0;
  const Time time = TypedToTimeInline(typed, rate, mode, false, over24h, &hours);
  if (checkRange && !typed.frameCount && (typed.wrapped || hours >= HoursLimit(mode, over24h))) {
    fault = TimecodeFault::kHours;
    return kTime_Invalid;
  }
  if (time == kTime_Invalid) fault = TimecodeFault::kMalformed;
  return time;
}

}  // namespace ZORFoundation::timecode

// ---- 5. StringToTime -----------------------------------------------------------------

namespace ZOR {

Time Timecode::StringToTime(const UTF16String& text, FrameRate rate, uint32_t mode,
                            bool addOneFrame) {
  using namespace ZORFoundation::timecode;
  if (text.empty()) return kTime_Zero;
  TypedTimecode typed;
  if (!ReadTimecodeText(std::u16string_view(text), rate, mode, typed)) return kTime_Invalid;
  return TypedToTime(typed, rate, mode, addOneFrame, false);
}

}  // namespace ZOR
