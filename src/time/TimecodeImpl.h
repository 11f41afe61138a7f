// The state of a Timecode: its time, own rate, display mode and style, and
// the same instant split into fields at the mode's counting rate.
#pragma once

#include <zorfoundation/Time.h>

#include "time/TimecodeFields.h"

namespace ZOR {

// Hidden: a nested class takes the visibility of Timecode, which is exported.
class ZORFOUNDATION_NO_EXPORT Timecode::PrivateImpl {
 public:
  // Stores `time` (one frame less with mSubtractOneFrame) and derives the rest.
  PrivateImpl(Time time, FrameRate rate, uint32_t mode, const Style& style);

  // The time as set and returned: mTime plus the frame that
  // mSubtractOneFrame takes off.
  void SetTime(Time time);
  Time GetTime() const;
  // Derives the counting values and the fields from mTime, mFrameRate and
  // mFormat.
  void Refresh();
  UTF16String GetString() const;                                      // TimecodeFormat.cpp
  void IncrementHMSF(int32_t hours, int32_t minutes, int32_t seconds,  // TimecodeIncrement.cpp
                     int32_t frames);

  Time mTime;  // the shown time: one frame before the set time with mSubtractOneFrame
  FrameRate mFrameRate;
  uint32_t mFormat;
  Style mStyle;
  ZORFoundation::timecode::TimecodeFields mFields;
  int64_t mFramesPerSecond = 0;  // of the fields; the largest value in mode 109
  int32_t mExtraFrameDigits = 0;  // padding of the frame field beyond one digit
};

}  // namespace ZOR
