// Timecode as text: frame numbers, feet and frames, and hours, minutes,
// seconds and frames with the separators of the display mode, in UTF-16
// (Timecode::GetString) or UTF-8 (the zorfoundation layer).
#include "time/TimecodeImpl.h"
#include "time/TimecodeText.h"

#include <cstddef>

namespace ZORFoundation::timecode {
namespace {

// A short text built in place and copied out once. The longest text a
// timecode writes (a sign and two 20-digit numbers with their padding) fits.
template <class Char>
class TextBuilder {
 public:
  void Append(char unit) { mUnits[mLength++] = static_cast<Char>(unit); }

  // Plain decimal, with a leading "-" for negative values.
  void AppendDecimal(int64_t value) {
    uint64_t magnitude = static_cast<uint64_t>(value);
    if (value < 0) {
      Append('-');
      magnitude = 0 - magnitude;
    }
    char digits[20];
    size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    while (count != 0) Append(digits[--count]);
  }

  // The value after one "0" for each of the limits 9, 99, 999, ... (the
  // first `limits` of them) that it does not exceed: (5, 2) => 005, (50, 2) => 050.
  void AppendPadded(int64_t value, int32_t limits) {
    int64_t limit = 9;
    for (int32_t i = 0; i < limits; ++i, limit = limit * 10 + 9) {
      if (value <= limit) Append('0');
    }
    AppendDecimal(value);
  }

  std::basic_string<Char> Take() const { return std::basic_string<Char>(mUnits, mLength); }

 private:
  Char mUnits[64];
  size_t mLength = 0;
};

// How many limits pad the frame field: up to five digits, never more.
int32_t FramePaddingLimits(int32_t extraFrameDigits) {
  return extraFrameDigits >= 1 && extraFrameDigits <= 4 ? extraFrameDigits : 0;
}

}  // namespace

namespace {

// WriteTimecodeText, inlined into Timecode::GetString as well.
template <class Char>
[[gnu::always_inline]] inline std::basic_string<Char> WriteText(Time time, const TimecodeFields& fields,
                                                                FrameRate rate, uint32_t mode,
                                                                CountingValues counting,
                                                                const TextStyle& style) {
  TextBuilder<Char> text;
  const bool negative = time < ZOR::kTime_Zero;
  const bool frameCountShape = mode == ZOR::kDisplayMode_Frames || IsFeetMode(mode);
  // A negative time of the fields' shape is signed unless shown as a time of day.
  const bool signedNegative = negative && !frameCountShape && (style.showSign || !style.timeOfDay);
  if (style.showSign && time > ZOR::kTime_Zero) {
    text.Append('+');
  } else if (signedNegative) {
    text.Append('-');
  }

  if (mode == ZOR::kDisplayMode_Frames) {
    text.AppendDecimal(time.ToFrame64(rate));
    return text.Take();
  }

  if (IsFeetMode(mode)) {
    const int64_t count = time.ToFrame64(rate);
    const int64_t perFoot = FramesPerFoot(mode);
    int64_t feet = count / perFoot;
    int64_t rest = count % perFoot;
    if (negative) {  // written whatever the style says
      text.Append('-');
      feet = TickArithmetic::Negate(feet);
      rest = -rest;
    }
    text.AppendDecimal(feet);
    text.Append('+');
    if (rest >= -9 && rest <= 9) text.Append('0');
    text.AppendDecimal(rest);
    return text.Take();
  }

  // Unsigned, a negative time shows the time of day it stands for.
  const TimecodeFields shown = negative && !signedNegative
                                   ? CountBackFromMidnight(fields, mode, counting.framesPerSecond)
                                   : fields;
  const char separator = IsDropFrameMode(mode) ? ';' : ':';
  const int32_t padding = style.zeroPad ? 1 : 0;
  if (style.hours) {
    text.AppendPadded(style.timeOfDay ? shown.hours % 24 : shown.hours, padding);
    text.Append(separator);
  }
  text.AppendPadded(shown.minutes, padding);
  text.Append(separator);
  text.AppendPadded(shown.seconds, padding);
  text.Append(mode == ZOR::kDisplayMode_Milliseconds ? '.' : separator);
  text.AppendPadded(shown.frames, style.zeroPad ? FramePaddingLimits(counting.extraFrameDigits) : 0);
  return text.Take();
}
}  // namespace

template <class Char>
std::basic_string<Char> WriteTimecodeText(Time time, const TimecodeFields& fields, FrameRate rate,
                                          uint32_t mode, CountingValues counting,
                                          const TextStyle& style) {
  return WriteText<Char>(time, fields, rate, mode, counting, style);
}
template std::u16string WriteTimecodeText(Time, const TimecodeFields&, FrameRate, uint32_t,
                                          CountingValues, const TextStyle&);
template std::string WriteTimecodeText(Time, const TimecodeFields&, FrameRate, uint32_t,
                                       CountingValues, const TextStyle&);

}  // namespace ZORFoundation::timecode

namespace ZOR {

UTF16String Timecode::PrivateImpl::GetString() const {
  const ZORFoundation::timecode::TextStyle style{mStyle.mHoursDisplay == 1,
                                                 !mStyle.mSuppressLeadingZeros, mStyle.mShowSign,
                                                 true};
  return ZORFoundation::timecode::WriteText<char16_t>(
      mTime, mFields, mFrameRate, mFormat, {mFramesPerSecond, mExtraFrameDigits}, style);
}

}  // namespace ZOR
