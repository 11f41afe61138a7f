// The timecode object: construction, the time and format setters, copying.
#include "time/TimecodeImpl.h"

namespace ZOR {

using ZORFoundation::timecode::GetCountingValues;
using ZORFoundation::timecode::OneFrame;
using ZORFoundation::timecode::TimeToFields;

Timecode::PrivateImpl::PrivateImpl(Time time, FrameRate rate, uint32_t mode, const Style& style)
    : mFrameRate(rate), mFormat(mode), mStyle(style) {
  // This must follow the initialisers, because SetTime reads the rate, format and style.
  SetTime(time);
}

void Timecode::PrivateImpl::SetTime(Time time) {
  // mTime holds the time to be shown, which is one frame early when the style asks for it. GetTime
  // adds the same frame back, so callers see the time they set.
  mTime = mStyle.mSubtractOneFrame ? time - OneFrame(mFrameRate) : time;
  Refresh();
}

Time Timecode::PrivateImpl::GetTime() const {
  return mStyle.mSubtractOneFrame ? mTime + OneFrame(mFrameRate) : mTime;
}

// The frame rate values and fields are derived from mTime, mFrameRate and mFormat, so this has to
// run after any of those change or they go stale.
void Timecode::PrivateImpl::Refresh() {
  const auto counting = GetCountingValues(mFormat, mFrameRate);
  mFramesPerSecond = counting.framesPerSecond;
  mExtraFrameDigits = counting.extraFrameDigits;
  mFields = TimeToFields(mTime, mFrameRate, mFormat);
}

Timecode::Timecode()
    : Timecode(kTime_Zero, FrameRates::kFrameRate_VideoNTSC, kDisplayMode_VideoNTSC_DropFrame) {}

Timecode::Timecode(Time time, FrameRate rate, uint32_t mode)
    : Timecode(time, rate, mode, Style()) {}

Timecode::Timecode(Time time, FrameRate rate, uint32_t mode, const Style& style)
    : mImpl(std::make_unique<PrivateImpl>(time, rate, mode, style)) {}

// A copy is built from the time the source returns, so its fields are
// derived afresh and the frame that mSubtractOneFrame takes off is taken again.
Timecode::Timecode(const Timecode& other)
    : Timecode(other.GetTime(), other.GetFrameRate(), other.GetFormat(), other.GetStyle()) {}

Timecode& Timecode::operator=(const Timecode& other) {
  // The copy is complete before the swap, so an exception while building it leaves this object
  // untouched, and self-assignment works too.
  Timecode copy(other);
  mImpl.swap(copy.mImpl);
  return *this;
}

// Destroying the unique_ptr needs the complete PrivateImpl type, which is available here.
Timecode::~Timecode() = default;

Time Timecode::GetTime() const { return mImpl->GetTime(); }

void Timecode::SetTime(Time time) { mImpl->SetTime(time); }

void Timecode::SetTime(const UTF16String& text) {
  // The text is read under the current rate and format. The parser is told about the subtracted
  // frame because SetTime will take it off again.
  SetTime(StringToTime(text, mImpl->mFrameRate, mImpl->mFormat, mImpl->mStyle.mSubtractOneFrame));
}

FrameRate Timecode::GetFrameRate() const { return mImpl->mFrameRate; }

void Timecode::SetFormat(uint32_t mode, FrameRate rate) {
  if (mImpl->mStyle.mSubtractOneFrame) {
    // Swaps the old rate's frame for the new one so that GetTime stays the same; going from 25 to
    // 50 fps moves mTime 0.02 s later. It must run before mFrameRate is overwritten.
    mImpl->mTime = mImpl->mTime + OneFrame(mImpl->mFrameRate) - OneFrame(rate);
  }
  mImpl->mFormat = mode;
  mImpl->mFrameRate = rate;
  mImpl->Refresh();
}

uint32_t Timecode::GetFormat() const { return mImpl->mFormat; }

void Timecode::SetStyle(const Style& style) { mImpl->mStyle = style; }

Timecode::Style Timecode::GetStyle() const { return mImpl->mStyle; }

UTF16String Timecode::GetString() const { return mImpl->GetString(); }

void Timecode::IncrementHMSF(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames) {
  mImpl->IncrementHMSF(hours, minutes, seconds, frames);
}

}  // namespace ZOR
