// Stepping a timecode: by hours, minutes, seconds and frames on its fields
// (with drop-frame rules at 29.97 and 59.94), or by feet and frames on its
// time.
#include "time/TimecodeImpl.h"
#include "time/TimecodeText.h"

namespace ZORFoundation::timecode {
namespace {

// Moves whole multiples of `base` from `low` into `high`, leaving 0 <= low < base.
void Carry(int64_t& low, int64_t& high, int64_t base) {
  int64_t carried = low / base;
  low %= base;
  if (low < 0) {
    low += base;
    --carried;
  }
  high += carried;
}

// Frames below fps, seconds and minutes below 60; the sign ends up in hours.
void Normalise(WideFields& fields, int64_t fps) {
  Carry(fields.frames, fields.seconds, fps);
  Carry(fields.seconds, fields.minutes, 60);
  Carry(fields.minutes, fields.hours, 60);
}

}  // namespace

// Plain stepping adds the step (turned toward the magnitude), carries at
// `fps`, and takes the magnitude of the other side when the value passes
// zero. Drop-frame stepping then moves a step that lands on a frame number
// that does not exist (below the drop count at second 0 of a minute not
// divisible by ten) on to the nearest existing frame in the direction of
// the frame step.
//   at 29.97: 0:00:59 frame 29 + 1 frame => 0:01:00 frame 2
//             0:01:00 frame 2 - 1 frame  => 0:00:59 frame 29
WideFields StepFields(const TimecodeFields& start, const WideFields& amounts, uint32_t mode,
                      int64_t fps, bool& negative) {
  // The fields hold the magnitude, so a step toward zero makes them smaller.
  const int64_t direction = start.isNegative ? -1 : 1;
  const WideFields step{direction * amounts.hours, direction * amounts.minutes,
                        direction * amounts.seconds, direction * amounts.frames};
  negative = start.isNegative;
  WideFields fields{start.hours + step.hours, start.minutes + step.minutes,
                    start.seconds + step.seconds, start.frames + step.frames};
  Normalise(fields, fps);
  int64_t frameStep = step.frames;
  if (fields.hours < 0) {  // passed zero: take the magnitude, flip the sign
    fields = {-fields.hours, -fields.minutes, -fields.seconds, -fields.frames};
    Normalise(fields, fps);
    negative = !negative;
    frameStep = -frameStep;
  }
  const int64_t firstExistingFrame = DroppedFrames(mode);
  if (fields.minutes % 10 == 0 || fields.seconds != 0 || fields.frames >= firstExistingFrame) {
    return fields;
  }
  if (frameStep < 0) {
    fields.frames = fps - 1;
    fields.seconds = 59;
    fields.minutes -= 1;
  } else {
    fields.frames = firstExistingFrame;
  }
  return fields;
}

}  // namespace ZORFoundation::timecode

namespace ZOR {

using namespace ZORFoundation::timecode;

void Timecode::PrivateImpl::IncrementHMSF(int32_t hours, int32_t minutes, int32_t seconds,
                                          int32_t frames) {
  if (mFormat == kDisplayMode_Frames) {  // a plain count: only frames step
    if (mFrameRate == FrameRate()) return;  // the no-rate value counts no frames
    mFields.frames = TickArithmetic::Add(mFields.frames, frames);
    mTime = Time(mFields.frames, mFrameRate);
    mFields.isNegative = mTime < kTime_Zero;
    return;
  }
  if (mFramesPerSecond < 1) return;  // no whole frames per second to carry

  bool negative = false;
  WideFields fields =
      StepFields(mFields, {hours, minutes, seconds, frames}, mFormat, mFramesPerSecond, negative);
  if (fields.hours > 24) fields = {24, 0, 0, 0};  // the stop at 24 hours

  mFields = {static_cast<int32_t>(fields.hours), static_cast<int32_t>(fields.minutes),
             static_cast<int32_t>(fields.seconds), fields.frames, negative};
  mTime = HMSFToTime(mFields, mFrameRate, mFormat);
  mFields.isNegative = mTime < kTime_Zero;
}

void Timecode::IncrementFeetFrames(int32_t feet, int32_t frames) {
  if (mImpl->mFrameRate == FrameRate()) return;  // the no-rate value counts no frames
  mImpl->mTime.AddFrames(int64_t{feet} * FramesPerFoot(mImpl->mFormat) + frames, mImpl->mFrameRate);
  mImpl->Refresh();
}

}  // namespace ZOR
