// Timecode for the zorfoundation layer: strict reading, writing at the
// nearest frame and stepping within a mode's range, on the field knowledge
// of src/time. The reasons of refusals are put into words here, and only
// when something is refused.
#include <zorfoundation/app/Timecode.h>

#include "time/TimecodeText.h"

#include <string>

namespace zorfoundation {
namespace {

namespace tc = ZORFoundation::timecode;
using ZOR::FrameRate;
using ZOR::Time;

// Gives each fault a fixed sentence that needs neither the text nor the mode. The functions below
// that word a reason fall back on these sentences when they have nothing more exact to say.
class TimecodeCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "zorfoundation.timecode"; }
  std::string message(int code) const override {
    // The switch has no default, so a compiler can warn about an enumerator added without a
    // sentence. Numbers outside the enumeration leave the switch and reach the last line.
    switch (static_cast<TimecodeFault>(code)) {
      case TimecodeFault::kMalformed: return "not timecode text of the mode";
      case TimecodeFault::kHours: return "hours out of range";
      case TimecodeFault::kMinutes: return "minutes must be 0 to 59";
      case TimecodeFault::kSeconds: return "seconds must be 0 to 59";
      case TimecodeFault::kFrames: return "frames must be below the frames per second of the mode";
      case TimecodeFault::kDroppedFrame: return "a drop-frame number that does not exist";
      case TimecodeFault::kRange: return "beyond the range of the mode";
      case TimecodeFault::kMode: return "unknown display mode";
      case TimecodeFault::kRate: return "a rate the mode cannot count at";
    }
    return "unknown timecode fault " + std::to_string(code);
  }
  // Lets callers compare any code of this category with std::errc::invalid_argument without
  // knowing the single faults.
  std::error_condition default_error_condition(int) const noexcept override {
    return std::errc::invalid_argument;
  }
};

std::string HoursText(uint32_t mode, bool over24h) {
  return std::to_string(tc::HoursLimit(mode, over24h));
}

// The reason of a fault that needs no text: mode, rate and range.
std::string GeneralReason(TimecodeFault fault, uint32_t mode, bool over24h) {
  switch (fault) {
    case TimecodeFault::kMode: return "unknown display mode " + std::to_string(mode);
    case TimecodeFault::kRate:
      return mode == ZOR::kDisplayMode_NativeRate
                 ? "mode 200 needs an own rate of at least one frame per second"
                 : "the rate must be a positive frame rate";
    case TimecodeFault::kRange:
      return "the time must lie within " + HoursText(mode, over24h) + " hours either side";
    // Faults without a case here, such as kMinutes and kSeconds, get the fixed sentence of the
    // category.
    default: return timecode_category().message(static_cast<int>(fault));
  }
}

// The reason why `text` was refused with `fault`, from what it says.
std::string ReadingReason(TimecodeFault fault, std::string_view text, FrameRate rate, uint32_t mode,
                          bool over24h) {
  // The text is read a second time to recover the fields that were typed, which the strict reader
  // does not hand back. The result of this reading is not looked at, since the fault is already
  // known.
  tc::TypedTimecode typed;
  if (!text.empty()) tc::ReadTimecodeText(text, rate, mode, typed);
  switch (fault) {
    case TimecodeFault::kMalformed:
      return text.empty() ? "the text is empty" : "not timecode text of the mode";
    case TimecodeFault::kHours:
      // The limit itself is excluded: a limit of 24 hours reads as "0 to 23".
      return "hours must be 0 to " + std::to_string(tc::HoursLimit(mode, over24h) - 1);
    case TimecodeFault::kFrames:
      return "frames must be below " +
             std::to_string(tc::GetCountingValues(mode, rate).framesPerSecond) + " in this mode";
    // In 29.97 drop-frame counting, frames 0 and 1 are skipped at the start of every minute not
    // divisible by ten. So 00:01:00;00 is answered with "no frame 0 at the start of minute 1".
    case TimecodeFault::kDroppedFrame:
      return "drop-frame timecode has no frame " + std::to_string(typed.fields.frames) +
             " at the start of minute " + std::to_string(typed.fields.minutes);
    default: return GeneralReason(fault, mode, over24h);
  }
}

// The negation is done in unsigned arithmetic, because the lowest int64_t has no positive
// counterpart: it yields 2^63 instead of overflowing.
uint64_t Magnitude(int64_t value) {
  return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

// The stepped time, or the fault; see StepTimecode.
struct Stepped {
  // A value-initialised fault means success. Step pairs every fault with kTime_Invalid, so the
  // overload that reports by error code can return the time unconditionally.
  Time time = ZOR::kTime_Invalid;
  TimecodeFault fault{};
};
Stepped Step(Time time, FrameRate rate, uint32_t mode, const TimecodeStep& step, bool over24h) {
  // Comes first because the arithmetic below divides by the ticks per frame and counts by the
  // mode's frame rate.
  if (const TimecodeFault fault = tc::CheckModeAndRate(rate, mode); fault != TimecodeFault{}) {
    return {ZOR::kTime_Invalid, fault};
  }
  if (mode == ZOR::kDisplayMode_Frames) {  // a plain count: only frames step
    // The highest whole frame that still lies within the largest Time; the same bound holds on the
    // negative side.
    const int64_t most = ZOR::kTime_Max.GetTicks() / rate.GetTicksPerFrame();
    int64_t count = time.ToFrame64(rate) + step.frames;
    if (Magnitude(count) > static_cast<uint64_t>(most)) {
      if (!step.wrap) return {ZOR::kTime_Invalid, TimecodeFault::kRange};
      // The remainder keeps the sign, so wrapping works alike either side of zero. If the highest
      // frame were 99, 105 would become 5 and -105 would become -5.
      count %= most + 1;
    }
    return {Time(count, rate), {}};
  }
  const int64_t fps = tc::GetCountingValues(mode, rate).framesPerSecond;
  if (fps < 1) return {ZOR::kTime_Invalid, TimecodeFault::kRate};
  // The sign travels apart from the fields. The limit below is therefore compared with the hours
  // alone and holds on both sides of zero.
  bool negative = false;
  tc::WideFields fields = tc::StepFields(tc::TimeToFields(time, rate, mode),
                                         {step.hours, step.minutes, step.seconds, step.frames},
                                         mode, fps, negative);
  const int64_t limit = tc::HoursLimit(mode, over24h);
  if (fields.hours >= limit) {
    if (!step.wrap) return {ZOR::kTime_Invalid, TimecodeFault::kRange};
    // Only the hours wrap, the smaller fields and the sign stay: with a limit of 24, 25:10:00:00
    // becomes 01:10:00:00.
    fields.hours %= limit;
  }
  // Narrowed to 32 bits only now, after the hours have been checked or wrapped to lie below the
  // limit.
  const tc::TimecodeFields stepped{static_cast<int32_t>(fields.hours),
                                   static_cast<int32_t>(fields.minutes),
                                   static_cast<int32_t>(fields.seconds), fields.frames, negative};
  return {tc::FieldsToTime(stepped, rate, mode), {}};
}

}  // namespace

const std::error_category& timecode_category() noexcept {
  // Error categories are compared by address, so there must be one object for the whole program. A
  // local static is also built on first use, even when that happens during static initialisation
  // elsewhere.
  static const TimecodeCategory category;
  return category;
}

TimecodeError::TimecodeError(TimecodeFault fault, const std::string& reason)
    : std::system_error(make_error_code(fault), reason), reason_(reason) {}

// The what() of system_error would join the category's message to the reason. This one gives the
// reason alone, while code() still carries the fault.
const char* TimecodeError::what() const noexcept { return reason_.what(); }

Time ParseTimecode(std::string_view text, FrameRate rate, uint32_t mode, TimecodeRules rules) {
  TimecodeFault fault;
  const Time time = tc::ReadTimecodeStrictly(text, rate, mode, rules.lenient, rules.over24h, fault);
  // The wording, with its second reading of the text, is paid for only by a refused text.
  if (fault != TimecodeFault{}) [[unlikely]] {
    throw TimecodeError(fault, ReadingReason(fault, text, rate, mode, rules.over24h));
  }
  return time;
}

// Builds no reason, so the caller learns the fault from the code alone. The error is cleared on
// success.
Time ParseTimecode(std::string_view text, FrameRate rate, uint32_t mode, TimecodeRules rules,
                   std::error_code& error) noexcept {
  TimecodeFault fault;
  const Time time = tc::ReadTimecodeStrictly(text, rate, mode, rules.lenient, rules.over24h, fault);
  error = fault == TimecodeFault{} ? std::error_code() : make_error_code(fault);
  return time;
}

std::string FormatTimecode(Time time, FrameRate rate, uint32_t mode, const TimecodeStyle& style) {
  std::error_code error;
  std::string text = FormatTimecode(time, rate, mode, style, error);
  if (error) {
    const auto fault = static_cast<TimecodeFault>(error.value());
    // The false for over24h has no effect here: it matters to the wording of kRange, whereas the
    // call above reports what CheckModeAndRate finds about mode and rate.
    throw TimecodeError(fault, GeneralReason(fault, mode, false));
  }
  return text;
}

std::string FormatTimecode(Time time, FrameRate rate, uint32_t mode, const TimecodeStyle& style,
                           std::error_code& error) {
  if (const TimecodeFault fault = tc::CheckModeAndRate(rate, mode); fault != TimecodeFault{}) {
    error = make_error_code(fault);
    return {};
  }
  error.clear();
  // Rounded before the split into fields, so a time 9.6 frames from zero is shown as frame 10, not
  // 9. The fields and the writer both get the rounded time and so agree.
  const Time shown = RoundToFrame(time, rate, mode, TimecodeRounding::kNearest);
  return tc::WriteTimecodeText<char>(shown, tc::TimeToFields(shown, rate, mode), rate, mode,
                                     tc::GetCountingValues(mode, rate),
                                     {style.hours, style.zeroPad, style.showSign, style.timeOfDay});
}

Time RoundToFrame(Time time, FrameRate rate, uint32_t mode, TimecodeRounding rounding) noexcept {
  const FrameRate grid = tc::GetFrameRateForDisplayMode(mode, rate);
  const int64_t perFrame = grid.GetTicksPerFrame();
  // Without a usable frame grid the time is returned unrounded, which also keeps the division
  // below from dividing by zero.
  if (grid == FrameRate() || perFrame <= 0) return time;
  const int64_t ticks = time.GetTicks();
  // Integer division cuts toward zero and the rest takes the sign of the time. With 10 ticks per
  // frame, -27 gives -2 frames and a rest of -7; kNearest moves that on to -3 and the result is
  // -30, while any other rounding stays at -20.
  int64_t frames = ticks / perFrame;
  const int64_t rest = ticks % perFrame;
  // Adding one before halving matters for odd lengths: with 11 ticks per frame half is 6, so a
  // rest of 5 stays and a rest of 6 moves on.
  const uint64_t half = (static_cast<uint64_t>(perFrame) + 1) / 2;  // halfway rounds away from zero
  if (rounding == TimecodeRounding::kNearest && Magnitude(rest) >= half) {
    frames += rest < 0 ? -1 : 1;
  }
  int64_t start = 0;
  // Rounding away from zero near the ends of the 64-bit range can pass them. The frame start
  // toward zero is then returned, which always fits.
  if (__builtin_mul_overflow(frames, perFrame, &start)) return Time(ticks - rest);
  return Time(start);
}

Time StepTimecode(Time time, FrameRate rate, uint32_t mode, const TimecodeStep& step,
                  TimecodeRules rules) {
  const Stepped stepped = Step(time, rate, mode, step, rules.over24h);
  // Range has its own sentence here because it is the result of the step that lies too far out,
  // not the time passed in.
  if (stepped.fault == TimecodeFault::kRange) {
    throw TimecodeError(stepped.fault, "the step goes " + HoursText(mode, rules.over24h) +
                                           " hours or more from zero, beyond the range of the mode");
  }
  if (stepped.fault != TimecodeFault{}) {
    throw TimecodeError(stepped.fault, GeneralReason(stepped.fault, mode, rules.over24h));
  }
  return stepped.time;
}

// On a fault the returned time is kTime_Invalid, and the error holds the fault without a worded
// reason.
Time StepTimecode(Time time, FrameRate rate, uint32_t mode, const TimecodeStep& step,
                  TimecodeRules rules, std::error_code& error) noexcept {
  const Stepped stepped = Step(time, rate, mode, step, rules.over24h);
  error = stepped.fault == TimecodeFault{} ? std::error_code() : make_error_code(stepped.fault);
  return stepped.time;
}

bool CountsAtOwnRate(uint32_t mode) noexcept { return tc::CountsAtOwnRate(mode); }

}  // namespace zorfoundation
