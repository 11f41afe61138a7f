// Timecode text to time: hours, minutes, seconds and frames in their full,
// short and digits-only forms, plain frame counts, and feet and frames.
// Every malformed text gives kTime_Invalid.
#include "time/TimecodeImpl.h"

#include <array>
#include <cmath>
#include <string_view>

namespace ZOR {
namespace {

using namespace ZORFoundation::timecode;

bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }
bool IsFieldSeparator(char16_t unit) { return unit == u':' || unit == u';' || unit == u'.'; }
bool IsFeetSeparator(char16_t unit) { return IsFieldSeparator(unit) || unit == u'+'; }

// The decimal value of the digits among `count` units, other units skipped;
// wraps past 64 bits; no digits => 0.
int64_t FastAToL(const char16_t* units, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) {
    if (IsDigit(units[i])) value = value * 10 + static_cast<uint64_t>(units[i] - u'0');
  }
  return static_cast<int64_t>(value);
}

// The digit fields of a text, left to right, with the number of digits in each.
struct DigitFields {
  std::array<int64_t, 4> values{};
  std::array<size_t, 4> lengths{};
  size_t count = 0;
};

// Splits `text` at the units `isSeparator` accepts. False when any other
// unit appears, when two separators follow each other (`afterSeparator`:
// one came just before the text), or when there are more than `maxFields`
// fields. A separator at the end adds an empty field, read as 0.
bool SplitFields(std::u16string_view text, bool (*isSeparator)(char16_t), size_t maxFields,
                 bool afterSeparator, DigitFields& fields) {
  size_t start = 0;
  bool lastWasSeparator = afterSeparator;
  for (size_t i = 0; i <= text.size(); ++i) {
    const bool atEnd = i == text.size();
    if (!atEnd && IsDigit(text[i])) {
      lastWasSeparator = false;
      continue;
    }
    if (!atEnd && (!isSeparator(text[i]) || lastWasSeparator)) return false;
    if (fields.count == maxFields) return false;
    fields.values[fields.count] = FastAToL(text.data() + start, i - start);
    fields.lengths[fields.count] = i - start;
    ++fields.count;
    start = i + 1;
    lastWasSeparator = true;
  }
  return true;
}

// Takes a leading "-" (true) or "+" (false) off the text.
bool TakeSign(std::u16string_view& text) {
  if (text.empty() || (text.front() != u'-' && text.front() != u'+')) return false;
  const bool negative = text.front() == u'-';
  text.remove_prefix(1);
  return negative;
}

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

// Carries frames above the counting rate into seconds (a frame value equal
// to the rate stays), seconds and minutes above 59 upward, and takes hours
// modulo 24. False when frames need a carry at a rate below one frame per
// second, which has no whole second to carry.
bool CarryFields(WideFields& fields, FrameRate countingRate) {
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
  if (fields.hours > 23) fields.hours %= 24;
  return true;
}

Time SMPTEStringToTime(std::u16string_view text, FrameRate rate, uint32_t mode, bool addOneFrame) {
  const bool negative = TakeSign(text);
  if (text.empty()) return kTime_Invalid;
  const bool leadingSeparator = IsFieldSeparator(text.front());
  if (leadingSeparator) text.remove_prefix(1);
  if (text.empty()) return kTime_Invalid;

  DigitFields digits;
  const size_t maxFields = mode == kDisplayMode_Frames ? 1 : 4;
  if (!SplitFields(text, IsFieldSeparator, maxFields, leadingSeparator, digits)) {
    return kTime_Invalid;
  }
  // A frame count: the only shape of mode 109, or one field after a separator.
  if (mode == kDisplayMode_Frames || (leadingSeparator && digits.count == 1)) {
    return FramesToTime(digits.values[0], negative, rate, addOneFrame);
  }

  const FrameRate countingRate = mode == kDisplayMode_Milliseconds ? FrameRate(1000.0) : rate;
  WideFields wide;
  if (digits.count == 1) {
    wide = SplitDigits(digits.values[0], countingRate);
  } else {  // filled from the right: frames, seconds, minutes, hours
    int64_t* const slots[] = {&wide.frames, &wide.seconds, &wide.minutes, &wide.hours};
    for (size_t i = 0; i < digits.count; ++i) *slots[i] = digits.values[digits.count - 1 - i];
  }
  if (!CarryFields(wide, countingRate)) return kTime_Invalid;
  // A mode without a whole frame per second (an unknown code, an own rate
  // below 1 fps) has no time for fields other than zero.
  if (wide != WideFields{} && WholeFramesPerSecond(GetFrameRateForDisplayMode(mode, rate)) < 1) {
    return kTime_Invalid;
  }

  const TimecodeFields fields{static_cast<int32_t>(wide.hours), static_cast<int32_t>(wide.minutes),
                              static_cast<int32_t>(wide.seconds), wide.frames, negative};
  Time time = HMSFToTime(fields, rate, mode);
  if (addOneFrame) time += OneFrame(rate);
  return time;
}

Time FeetFramesStringToTime(std::u16string_view text, FrameRate rate, uint32_t mode,
                            bool addOneFrame) {
  const bool negative = TakeSign(text);
  if (text.empty()) return kTime_Invalid;
  DigitFields digits;
  if (!SplitFields(text, IsFeetSeparator, 2, false, digits)) return kTime_Invalid;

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
    return kTime_Invalid;
  }
  const int64_t count =
      TickArithmetic::Add(TickArithmetic::Multiply(feet, FramesPerFoot(mode)), frames);
  return FramesToTime(count, negative, rate, addOneFrame);
}

}  // namespace

Time Timecode::StringToTime(const UTF16String& text, FrameRate rate, uint32_t mode,
                            bool addOneFrame) {
  if (text.empty()) return kTime_Zero;
  return IsFeetMode(mode) ? FeetFramesStringToTime(text, rate, mode, addOneFrame)
                          : SMPTEStringToTime(text, rate, mode, addOneFrame);
}

}  // namespace ZOR
