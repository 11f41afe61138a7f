// Timecode as text: frame numbers, feet and frames, and hours, minutes,
// seconds and frames with the separators of the display mode.
#include "time/TimecodeImpl.h"

#include <cstddef>

namespace ZOR {
namespace {

using namespace ZORFoundation::timecode;

// A short text built in place and copied out once. The longest text a
// timecode writes (a sign and two 20-digit numbers with their padding) fits.
class TextBuilder {
 public:
  void Append(char16_t unit) { mUnits[mLength++] = unit; }

  // Plain decimal, with a leading "-" for negative values.
  void AppendDecimal(int64_t value) {
    uint64_t magnitude = static_cast<uint64_t>(value);
    if (value < 0) {
      Append(u'-');
      magnitude = 0 - magnitude;
    }
    char16_t digits[20];
    size_t count = 0;
    do {
      digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    while (count != 0) Append(digits[--count]);
  }

  // The value after one "0" for each of the limits 9, 99, 999, ... (the
  // first `limits` of them) that it does not exceed: (5, 2) => 005, (50, 2) => 050.
  void AppendPadded(int64_t value, int32_t limits) {
    int64_t limit = 9;
    for (int32_t i = 0; i < limits; ++i, limit = limit * 10 + 9) {
      if (value <= limit) Append(u'0');
    }
    AppendDecimal(value);
  }

  UTF16String Take() const { return UTF16String(mUnits, mLength); }

 private:
  char16_t mUnits[64];
  size_t mLength = 0;
};

// How many limits pad the frame field: up to five digits, never more.
int32_t FramePaddingLimits(int32_t extraFrameDigits) {
  return extraFrameDigits >= 1 && extraFrameDigits <= 4 ? extraFrameDigits : 0;
}

}  // namespace

UTF16String Timecode::PrivateImpl::GetString() const {
  TextBuilder text;
  const bool negative = mTime < kTime_Zero;
  const bool frameCountShape = mFormat == kDisplayMode_Frames || IsFeetMode(mFormat);
  if (mStyle.mShowSign) {
    if (mTime > kTime_Zero) {
      text.Append(u'+');
    } else if (negative && !frameCountShape) {
      text.Append(u'-');
    }
  }

  if (mFormat == kDisplayMode_Frames) {
    text.AppendDecimal(mTime.ToFrame64(mFrameRate));
    return text.Take();
  }

  if (IsFeetMode(mFormat)) {
    const int64_t count = mTime.ToFrame64(mFrameRate);
    const int64_t perFoot = FramesPerFoot(mFormat);
    int64_t feet = count / perFoot;
    int64_t rest = count % perFoot;
    if (negative) {  // written whatever mShowSign says
      text.Append(u'-');
      feet = TickArithmetic::Negate(feet);
      rest = -rest;
    }
    text.AppendDecimal(feet);
    text.Append(u'+');
    if (rest >= -9 && rest <= 9) text.Append(u'0');
    text.AppendDecimal(rest);
    return text.Take();
  }

  // Without a sign a negative time shows the time of day it stands for.
  const TimecodeFields fields = negative && !mStyle.mShowSign
                                    ? CountBackFromMidnight(mFields, mFormat, mFramesPerSecond)
                                    : mFields;
  const char16_t separator = IsDropFrameMode(mFormat) ? u';' : u':';
  const int32_t padding = mStyle.mSuppressLeadingZeros ? 0 : 1;
  if (mStyle.mHoursDisplay == 1) {
    text.AppendPadded(fields.hours % 24, padding);
    text.Append(separator);
  }
  text.AppendPadded(fields.minutes, padding);
  text.Append(separator);
  text.AppendPadded(fields.seconds, padding);
  text.Append(mFormat == kDisplayMode_Milliseconds ? u'.' : separator);
  text.AppendPadded(fields.frames,
                    mStyle.mSuppressLeadingZeros ? 0 : FramePaddingLimits(mExtraFrameDigits));
  return text.Take();
}

}  // namespace ZOR
