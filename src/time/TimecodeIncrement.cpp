// Stepping a timecode: by hours, minutes, seconds and frames on its fields
// (with drop-frame rules at 29.97 and 59.94), or by feet and frames on its
// time.
#include "time/TimecodeImpl.h"

namespace ZOR {
namespace {

using namespace ZORFoundation::timecode;

// The fields in 64 bits while they are stepped.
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

// A drop-frame step that lands on a frame number that does not exist (below
// the drop count at second 0 of a minute not divisible by ten) moves on to
// the nearest existing frame in the direction of the frame step.
//   at 29.97: 0:01:00 frame 1, forward => frame 2;  backward => 0:00:59 frame 29
void SkipDroppedFrameNumber(WideFields& fields, int64_t frameStep, const DropFrameCounting& counting) {
  if (fields.minutes % 10 == 0 || fields.seconds != 0 || fields.frames >= counting.dropCount) return;
  if (frameStep < 0) {
    fields.frames = counting.nominalFramesPerSecond - 1;
    fields.seconds = 59;
    fields.minutes -= 1;
  } else {
    fields.frames = counting.dropCount;
  }
}

}  // namespace

void Timecode::PrivateImpl::IncrementHMSF(int32_t hours, int32_t minutes, int32_t seconds,
                                          int32_t frames) {
  if (mFormat == kDisplayMode_Frames) {  // a plain count: only frames step
    if (mFrameRate == FrameRate()) return;  // the no-rate value counts no frames
    mFields.frames = TickArithmetic::Add(mFields.frames, frames);
    mTime = Time(mFields.frames, mFrameRate);
    mFields.isNegative = mTime < kTime_Zero;
    return;
  }
  const bool dropFrame = IsDropFrameMode(mFormat);
  const DropFrameCounting& counting =
      DropFrameCountingFor(mFormat == kDisplayMode_VideoNTSC_HD_DropFrame);
  const int64_t fps = dropFrame ? counting.nominalFramesPerSecond : mFramesPerSecond;
  if (fps < 1) return;  // no whole frames per second to carry

  // The fields hold the magnitude, so a step toward zero makes them smaller.
  const int64_t direction = mFields.isNegative ? -1 : 1;
  WideFields stepped{mFields.hours + direction * hours, mFields.minutes + direction * minutes,
                     mFields.seconds + direction * seconds, mFields.frames + direction * frames};
  Normalise(stepped, fps);
  bool negative = mFields.isNegative;
  int64_t frameStep = direction * frames;
  if (stepped.hours < 0) {  // passed zero: take the magnitude, flip the sign
    stepped = {-stepped.hours, -stepped.minutes, -stepped.seconds, -stepped.frames};
    Normalise(stepped, fps);
    negative = !negative;
    frameStep = -frameStep;
  }
  if (stepped.hours > 24) {
    stepped = {24, 0, 0, 0};
  } else if (dropFrame) {
    SkipDroppedFrameNumber(stepped, frameStep, counting);
  }

  mFields = {static_cast<int32_t>(stepped.hours), static_cast<int32_t>(stepped.minutes),
             static_cast<int32_t>(stepped.seconds), stepped.frames, negative};
  mTime = HMSFToTime(mFields, mFrameRate, mFormat);
  mFields.isNegative = mTime < kTime_Zero;
}

void Timecode::IncrementFeetFrames(int32_t feet, int32_t frames) {
  if (mImpl->mFrameRate == FrameRate()) return;  // the no-rate value counts no frames
  mImpl->mTime.AddFrames(int64_t{feet} * FramesPerFoot(mImpl->mFormat) + frames, mImpl->mFrameRate);
  mImpl->Refresh();
}

}  // namespace ZOR
