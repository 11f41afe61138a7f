// zorfoundation — timecode as UTF-8 text: read strictly, written at the
// nearest frame, stepped within the range of its mode.
//
// `ParseTimecode` reads what a person types, in the shapes that
// `ZOR::Timecode::StringToTime` reads, but refuses a typing error instead of
// carrying it into another time: minutes and seconds must be 0 to 59, frames
// below the frames per second of the mode, hours 0 to 23 (0 to 99 with
// `over24h`), and a drop-frame number must exist. `FormatTimecode` writes the
// frame nearest to a time, so a conversion between rates (read at one rate,
// written at another) rounds to the nearest frame, where `ZOR::Timecode`
// truncates:
//
//   using namespace ZOR;
//   Time t = zorfoundation::ParseTimecode("00:00:59;29", FrameRates::kFrameRate_VideoNTSC,
//                                         kDisplayMode_VideoNTSC_DropFrame);
//   std::string pal = zorfoundation::FormatTimecode(t, FrameRates::kFrameRate_VideoPAL,
//                                                   kDisplayMode_VideoPAL);  // "00:01:00:01"
//   Time back = zorfoundation::ParseTimecode(pal, FrameRates::kFrameRate_VideoPAL,
//                                            kDisplayMode_VideoPAL);
//   zorfoundation::FormatTimecode(back, FrameRates::kFrameRate_VideoNTSC,
//                                 kDisplayMode_VideoNTSC_DropFrame);  // "00;00;59;29"
//
// `rate` is always the own rate of the material, as for `ZOR::Timecode`:
// the rate that modes 109, 111, 112 and 200 count at, and the rate that
// splits digits typed without separators.
//
// Errors. The throwing forms throw `zorfoundation::TimecodeError`, a
// std::system_error whose code() is a `TimecodeFault` in
// `timecode_category()` (equivalent to std::errc::invalid_argument) and whose
// what() says which field is wrong and why: "minutes must be 0 to 59". The
// overloads ending in `std::error_code&` set the code instead, and clear it on
// success; they then return kTime_Invalid or an empty text. A display mode
// this library does not know, or a rate that is not a positive frame rate
// (for mode 200 one of at least one frame per second), is refused by every
// function here.
//
// Threading. Pure functions: call them from any thread.
#pragma once

#include <zorfoundation/app/Errors.h>
#include <zorfoundation/Time.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace zorfoundation {

// How ParseTimecode reads, and the range StepTimecode keeps to.
struct TimecodeRules {
  // Reads the library's forgiving way: fields carry (00:61:00:00 is
  // 01:01:00:00) and hours count modulo 24, as ZOR::Timecode::StringToTime.
  bool lenient = false;
  // Hours 24 to 99 count as given instead of being refused (or, when
  // lenient, taken modulo 24).
  bool over24h = false;
};

// Why a timecode was refused.
enum class TimecodeFault {
  kMalformed = 1,  // not timecode text of the mode
  kHours,          // hours must be 0 to 23 (0 to 99 with over24h)
  kMinutes,        // minutes must be 0 to 59
  kSeconds,        // seconds must be 0 to 59
  kFrames,         // frames must be below the mode's frames per second
  kDroppedFrame,   // a drop-frame number that does not exist
  kRange,          // the time lies beyond the range of the mode
  kMode,           // a display mode this library does not know
  kRate,           // a rate the mode cannot count at
};

// The category of TimecodeFault, named "zorfoundation.timecode".
ZORFOUNDATION_EXPORT const std::error_category& timecode_category() noexcept;
inline std::error_code make_error_code(TimecodeFault fault) noexcept {
  return {static_cast<int>(fault), timecode_category()};
}

// A refused timecode: code() is its TimecodeFault, what() the reason in full
// ("frames must be below 25 in this mode").
class ZORFOUNDATION_EXPORT TimecodeError : public std::system_error {
 public:
  TimecodeError(TimecodeFault fault, const std::string& reason);
  const char* what() const noexcept override;

 private:
  std::runtime_error reason_;  // shares its text on copy, so copying never throws
};

// How FormatTimecode writes. The defaults give text that ParseTimecode reads
// back: a "-" before a negative time, hours in full.
struct TimecodeStyle {
  bool hours = true;       // the hours field, in the modes that have one
  bool zeroPad = true;     // 01:02:03:04 rather than 1:2:3:4
  bool showSign = false;   // "+" before a positive time as well
  // Writes as ZOR::Timecode does: hours modulo 24, and (without showSign) a
  // negative time as the time of day it stands for, counted back from
  // midnight: one second before zero at 25 fps => 23:59:59:00.
  bool timeOfDay = false;
};

// How RoundToFrame picks a frame.
enum class TimecodeRounding {
  kNearest,  // the nearest frame start; halfway goes away from zero
  kDown,     // the start of the frame that holds the time, toward zero (ZOR::Timecode's)
};

// A step of the fields, each amount signed, as ZOR::Timecode::IncrementHMSF
// takes it.
struct TimecodeStep {
  int32_t hours = 0;
  int32_t minutes = 0;
  int32_t seconds = 0;
  int32_t frames = 0;
  // Past the range of the mode, counts on from its other end (a clock's
  // wrap, the sign kept) instead of failing.
  bool wrap = false;
};

// The time `text` stands for in `mode` at the own rate `rate`:
//   ("01:00:00:00", 25 fps, 101)               => one hour
//   ("00:61:00:00", 25 fps, 101)               => TimecodeError "minutes must be 0 to 59"
//   ("00:61:00:00", 25 fps, 101, {.lenient = true}) => 1 h 1 min
//   ("25:00:00:00", 25 fps, 101, {.over24h = true}) => 25 hours
//   ("00:01:00;00", 29.97, 102)                => TimecodeError (frame 0 is dropped there)
//   (":250", 25 fps, 101)                      => 250 frames; a frame count, within 24 hours
// Empty text is malformed; a frame count or a result beyond the range of the
// mode (24 hours, or 100 with over24h and in modes without an hours field)
// is refused unless lenient.
ZORFOUNDATION_EXPORT ZOR::Time ParseTimecode(std::string_view text, ZOR::FrameRate rate,
                                             uint32_t mode, TimecodeRules rules = {});
ZORFOUNDATION_EXPORT ZOR::Time ParseTimecode(std::string_view text, ZOR::FrameRate rate,
                                             uint32_t mode, TimecodeRules rules,
                                             std::error_code& error) noexcept;

// The text, in UTF-8, of the frame of `mode` nearest to `time` (see
// RoundToFrame), in the style given:
//   (one hour, 29.97, 102)           => "01;00;00;00"
//   (-1 s, 25 fps, 101)              => "-00:00:01:00"
//   (-1 s, 25 fps, 101, timeOfDay)   => "23:59:59:00"
//   (25 h, 25 fps, 101)              => "25:00:00:00"
//   (1.5 s, 48000 Hz, 200)           => "00:00:01:24000"
// The overload ending in std::error_code& throws only std::bad_alloc.
ZORFOUNDATION_EXPORT std::string FormatTimecode(ZOR::Time time, ZOR::FrameRate rate, uint32_t mode,
                                                const TimecodeStyle& style = {});
ZORFOUNDATION_EXPORT std::string FormatTimecode(ZOR::Time time, ZOR::FrameRate rate, uint32_t mode,
                                                const TimecodeStyle& style, std::error_code& error);

// The start of a frame of the rate that `mode` counts at (own rate `rate`)
// chosen by `rounding`; the time as given for a mode or rate that counts no
// frames.   (0.7 frames at 25 fps, 101) => 1 frame;  kDown => 0
ZORFOUNDATION_EXPORT ZOR::Time RoundToFrame(ZOR::Time time, ZOR::FrameRate rate, uint32_t mode,
                                            TimecodeRounding rounding) noexcept;

// The time of the fields of `time` stepped as ZOR::Timecode::IncrementHMSF
// steps them (carrying, passing zero with the sign, drop-frame numbers
// skipped; in mode 109 only the frame step applies), except at the range of
// the mode: 24 hours (100 with rules.over24h, and in modes without an hours
// field) either side. A result at or past it is refused with kRange, or
// wraps with step.wrap:
//   (00;00;59;29, 29.97, 102, +1 frame)       => 00;01;00;02
//   (23:00:00:00, 25 fps, 101, +2 hours)      => TimecodeError kRange
//   (23:00:00:00, 25 fps, 101, +2 hours, wrap) => 01:00:00:00
ZORFOUNDATION_EXPORT ZOR::Time StepTimecode(ZOR::Time time, ZOR::FrameRate rate, uint32_t mode,
                                            const TimecodeStep& step, TimecodeRules rules = {});
ZORFOUNDATION_EXPORT ZOR::Time StepTimecode(ZOR::Time time, ZOR::FrameRate rate, uint32_t mode,
                                            const TimecodeStep& step, TimecodeRules rules,
                                            std::error_code& error) noexcept;

// True for the modes that count frames of the own rate (109, 111, 112,
// 200); the others count at a rate of their own, whatever the own rate.
ZORFOUNDATION_EXPORT bool CountsAtOwnRate(uint32_t mode) noexcept;

}  // namespace zorfoundation

template <>
struct std::is_error_code_enum<zorfoundation::TimecodeFault> : std::true_type {};
