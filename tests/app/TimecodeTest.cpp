// Timecode in UTF-8: strict reading with its reasons, writing at the nearest
// frame, conversions between rates, and steps within the range of a mode.
#include <zorfoundation/app/Timecode.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace ZOR;
using namespace ZOR::FrameRates;
using zorfoundation::TimecodeFault;
using zorfoundation::TimecodeRules;

constexpr uint32_t kPAL = kDisplayMode_VideoPAL;
constexpr uint32_t kDF = kDisplayMode_VideoNTSC_DropFrame;
constexpr Time kHour{3600.0};

// Counts in whole frames of the rate, so an expected time lies exactly on a frame and can be
// compared with ==. Frames(250, kFrameRate_VideoPAL) is ten seconds at 25 frames per second.
Time Frames(int64_t count, FrameRate rate) { return Time(count, rate); }

// Runs each text through both overloads of ParseTimecode, the one that fills an error_code and the
// one that throws, and expects the same verdict from both.
TEST(TimecodeTest, ParseReadsTypedShapesAndSaysWhichFieldIsWrong) {
  // One text with its expected outcome. Either `time` or `fault` and `what` count, depending on
  // whether `fault` equals `ok`; the members are filled by position, so their order matters to the
  // table below.
  struct Case {
    const char* text;
    FrameRate rate;
    uint32_t mode;
    TimecodeRules rules;
    Time time;            // when accepted
    TimecodeFault fault;  // when refused
    const char* what;     // what() of the refusal
  };
  // The value-initialised fault marks a case as accepted; the loop chooses its branch by comparing
  // with it.
  const TimecodeFault ok{};
  // Digits fill the fields from the right, so "99" is 99 frames and refused, while "10:" leaves
  // the frames empty and means ten seconds. A leading colon takes one total count: ":250" is
  // allowed, and ":2160000" is 24 * 3600 * 25, exactly 24 hours and already out of range. "12+05"
  // is 12 * 16 + 5 = 197 frames. Lenient carries first: 25:61 becomes 26:01, and 99:60 becomes 100
  // hours, which is refused. 18446744073709551621 is 2^64 + 5 and would pass as 5 if the digits
  // wrapped.
  const Case cases[] = {
      {"01:00:00:00", kFrameRate_VideoPAL, kPAL, {}, kHour, ok, ""},
      {"1:0:0:0", kFrameRate_VideoPAL, kPAL, {}, kHour, ok, ""},
      {"01000000", kFrameRate_VideoPAL, kPAL, {}, kHour, ok, ""},
      {"10:", kFrameRate_VideoPAL, kPAL, {}, Time(10.0), ok, ""},
      {":250", kFrameRate_VideoPAL, kPAL, {}, Frames(250, kFrameRate_VideoPAL), ok, ""},
      {"-00:00:01:00", kFrameRate_VideoPAL, kPAL, {}, Time(-1.0), ok, ""},
      {"00:01:00;02", kFrameRate_VideoNTSC, kDF, {}, Frames(1800, kFrameRate_VideoNTSC), ok, ""},
      {"00:00:01.999", FrameRate(1000.0), kDisplayMode_Milliseconds, {}, Time(1.999), ok, ""},
      {"00:00:01:47999", kFrameRate_Audio48000, kDisplayMode_NativeRate, {},
       Time(1.0) + Frames(47999, kFrameRate_Audio48000), ok, ""},
      {"12+05", kFrameRate_Film24, kDisplayMode_Feet35mm, {}, Frames(197, kFrameRate_Film24), ok,
       ""},
      {"00:61:00:00", kFrameRate_VideoPAL, kPAL, {.lenient = true}, kHour + Time(60.0), ok, ""},
      {"25:00:00:00", kFrameRate_VideoPAL, kPAL, {.lenient = true}, kHour, ok, ""},
      {"25:00:00:00", kFrameRate_VideoPAL, kPAL, {.over24h = true}, kHour * 25, ok, ""},
      {"99:59:59:24", kFrameRate_VideoPAL, kPAL, {.over24h = true},
       Frames(100 * 90000 - 1, kFrameRate_VideoPAL), ok, ""},
      {"25:61:00:00", kFrameRate_VideoPAL, kPAL, {true, true}, kHour * 26 + Time(60.0), ok, ""},
      // Refused, with the reason.
      {"00:61:00:00", kFrameRate_VideoPAL, kPAL, {}, {}, TimecodeFault::kMinutes,
       "minutes must be 0 to 59"},
      {"00:00:60:00", kFrameRate_VideoPAL, kPAL, {}, {}, TimecodeFault::kSeconds,
       "seconds must be 0 to 59"},
      {"00:00:00:25", kFrameRate_VideoPAL, kPAL, {}, {}, TimecodeFault::kFrames,
       "frames must be below 25 in this mode"},
      {"99", kFrameRate_VideoPAL, kPAL, {}, {}, TimecodeFault::kFrames,
       "frames must be below 25 in this mode"},
      {"00:00:00:48000", kFrameRate_Audio48000, kDisplayMode_NativeRate, {}, {},
       TimecodeFault::kFrames, "frames must be below 48000 in this mode"},
      {"24:00:00:00", kFrameRate_VideoPAL, kPAL, {}, {}, TimecodeFault::kHours,
       "hours must be 0 to 23"},
      {"100:00:00:00", kFrameRate_VideoPAL, kPAL, {.over24h = true}, {}, TimecodeFault::kHours,
       "hours must be 0 to 99"},
      {"99:60:00:00", kFrameRate_VideoPAL, kPAL, {true, true}, {}, TimecodeFault::kHours,
       "hours must be 0 to 99"},
      {"00:18446744073709551621:00:00", kFrameRate_VideoPAL, kPAL, {}, {}, TimecodeFault::kHours,
       "hours must be 0 to 23"},
      {"9999999999999999222:00:00", kFrameRate_VideoPAL, kPAL, {}, {}, TimecodeFault::kHours,
       "hours must be 0 to 23"},  // above INT64_MAX, below 2^64
      {"00:01:00;00", kFrameRate_VideoNTSC, kDF, {}, {}, TimecodeFault::kDroppedFrame,
       "drop-frame timecode has no frame 0 at the start of minute 1"},
      {"00:01:00;03", kFrameRate_VideoNTSC_HD, kDisplayMode_VideoNTSC_HD_DropFrame, {}, {},
       TimecodeFault::kDroppedFrame, "drop-frame timecode has no frame 3 at the start of minute 1"},
      {":2160000", kFrameRate_VideoPAL, kPAL, {}, {}, TimecodeFault::kRange,
       "the time must lie within 24 hours either side"},
      {":99999999999999999", kFrameRate_VideoPAL, kDisplayMode_Frames, {}, {},
       TimecodeFault::kRange, "the time must lie within 100 hours either side"},
      {"", kFrameRate_VideoPAL, kPAL, {}, {}, TimecodeFault::kMalformed, "the text is empty"},
      {"01::02", kFrameRate_VideoPAL, kPAL, {}, {}, TimecodeFault::kMalformed,
       "not timecode text of the mode"},
      {"12a", kFrameRate_VideoPAL, kPAL, {.lenient = true}, {}, TimecodeFault::kMalformed,
       "not timecode text of the mode"},
      {"1", kFrameRate_VideoPAL, 150, {}, {}, TimecodeFault::kMode, "unknown display mode 150"},
      {"1", FrameRate(), kPAL, {}, {}, TimecodeFault::kRate,
       "the rate must be a positive frame rate"},
      {"1", FrameRate(0.5), kDisplayMode_NativeRate, {}, {}, TimecodeFault::kRate,
       "mode 200 needs an own rate of at least one frame per second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in mode " + std::to_string(c.mode));
    // Starts with an unrelated error, so an accepted text has to clear it; a parser that left the
    // argument alone on success would fail here.
    std::error_code error = make_error_code(std::errc::io_error);
    const Time quiet = zorfoundation::ParseTimecode(c.text, c.rate, c.mode, c.rules, error);
    if (c.fault == ok) {
      EXPECT_FALSE(error) << error.message();
      EXPECT_EQ(quiet, c.time);
      // The throwing overload must give the same time; an exception here would fail the test.
      EXPECT_EQ(zorfoundation::ParseTimecode(c.text, c.rate, c.mode, c.rules), c.time);
      continue;
    }
    EXPECT_EQ(error, c.fault);
    // Also equal to the generic condition, so a caller can test for invalid_argument without
    // knowing the timecode category.
    EXPECT_EQ(error, std::errc::invalid_argument);
    // A refusal returns kTime_Invalid rather than zero, which would look like a parsed
    // 00:00:00:00.
    EXPECT_EQ(quiet, kTime_Invalid);
    // Caught by hand because both the code and the text of the exception are checked, which
    // EXPECT_THROW alone cannot do.
    try {
      zorfoundation::ParseTimecode(c.text, c.rate, c.mode, c.rules);
      // Reached only when the parser returned; without it a wrongly accepted text would pass
      // unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const std::system_error& e) {  // a TimecodeError is one
      EXPECT_EQ(e.code(), c.fault);
      EXPECT_STREQ(e.what(), c.what);
    }
  }
}

TEST(TimecodeTest, ParseAgreesWithTheLibraryWhereTheFieldsAreInRange) {
  const char* texts[] = {"00:00:00:00", "23:59:59:24", "1000", "-10:00", "12:34:56:07", ":3"};
  for (const char* text : texts) {
    // The texts are plain ASCII, so widening char by char already gives correct UTF-16.
    const UTF16String wide(text, text + std::char_traits<char>::length(text));
    EXPECT_EQ(zorfoundation::ParseTimecode(text, kFrameRate_VideoPAL, kPAL),
              Timecode::StringToTime(wide, kFrameRate_VideoPAL, kPAL, false))
        << text;
  }
}

// Expects the text to name the frame closest to the time, even when the time was made at another
// rate.
TEST(TimecodeTest, FormatWritesTheNearestFrameInTheStyleGiven) {
  using zorfoundation::TimecodeStyle;
  struct Case {
    Time time;
    FrameRate rate;
    uint32_t mode;
    TimecodeStyle style;
    const char* text;
  };
  // Time of day folds the time into one day: minus one second reads 23:59:59:00 and 25 hours read
  // 01:00:00:00. Without it the sign and the hours above 24 stay.
  const TimecodeStyle timeOfDay{.timeOfDay = true};
  // The cases at 100 frames per second fall between PAL frames: 7 hundredths are 1.75 frames and
  // give 2, 6 are 1.5 and give 2, 5 are 1.25 and give 1, and -6 gives -2. 0.999 seconds are 24.975
  // frames, which round to 25 and must carry into the seconds as 00:00:01:00. In feet, -10.5
  // seconds are 252 frames at 24, that is 15 * 16 + 12.
  const Case cases[] = {
      {kHour, kFrameRate_VideoNTSC, kDF, {}, "01;00;00;00"},
      {Time(-1.0), kFrameRate_VideoPAL, kPAL, {}, "-00:00:01:00"},
      {Time(-1.0), kFrameRate_VideoPAL, kPAL, timeOfDay, "23:59:59:00"},
      {kHour * 25, kFrameRate_VideoPAL, kPAL, {}, "25:00:00:00"},
      {kHour * 25, kFrameRate_VideoPAL, kPAL, timeOfDay, "01:00:00:00"},
      {kHour * 25, kFrameRate_VideoPAL, kPAL, {.showSign = true}, "+25:00:00:00"},
      {Time(1.5), kFrameRate_Audio48000, kDisplayMode_NativeRate, {}, "00:00:01:24000"},
      {Time(61.0), kFrameRate_VideoPAL, kPAL, {.hours = false, .zeroPad = false}, "1:1:0"},
      {Time(-1.0), kFrameRate_VideoPAL, kDisplayMode_Frames, {}, "-25"},
      {Time(-10.5), kFrameRate_Film24, kDisplayMode_Feet35mm, {}, "-15+12"},
      // Between frames: the nearest one, halfway away from zero.
      {Frames(7, kFrameRate_Video100), kFrameRate_VideoPAL, kPAL, {}, "00:00:00:02"},
      {Frames(6, kFrameRate_Video100), kFrameRate_VideoPAL, kPAL, {}, "00:00:00:02"},
      {Frames(5, kFrameRate_Video100), kFrameRate_VideoPAL, kPAL, {}, "00:00:00:01"},
      {Frames(-6, kFrameRate_Video100), kFrameRate_VideoPAL, kPAL, {}, "-00:00:00:02"},
      {Time(0.999), kFrameRate_VideoPAL, kPAL, {}, "00:00:01:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zorfoundation::FormatTimecode(c.time, c.rate, c.mode, c.style), c.text) << c.text;
  }
  std::error_code error;
  // The overload with an error_code answers an unknown mode with empty text and the fault, and
  // does not throw.
  EXPECT_EQ(zorfoundation::FormatTimecode(kHour, kFrameRate_VideoPAL, 99, {}, error), "");
  EXPECT_EQ(error, TimecodeFault::kMode);
  EXPECT_THROW(zorfoundation::FormatTimecode(kHour, FrameRate(), kDisplayMode_Frames),
               zorfoundation::TimecodeError);
}

// A conversion between rates rounds to the nearest frame, so that going
// there and back gives the text that was typed; the library's own
// conversion truncates and loses a frame.
TEST(TimecodeTest, AConversionAndItsWayBackAgree) {
  // This is frame 1799 at 30000/1001 frames per second, about 60.0266 seconds or 1500.67 PAL
  // frames. The nearest is 1501, written 00:01:00:01.
  const Time df = zorfoundation::ParseTimecode("00:00:59;29", kFrameRate_VideoNTSC, kDF);
  const std::string pal = zorfoundation::FormatTimecode(df, kFrameRate_VideoPAL, kPAL);
  EXPECT_EQ(pal, "00:01:00:01");
  // Frame 1501 at 25 is 60.04 seconds, about 1799.4 NTSC frames, which rounds back to 1799 and so
  // to the text typed.
  const Time back = zorfoundation::ParseTimecode(pal, kFrameRate_VideoPAL, kPAL);
  EXPECT_EQ(zorfoundation::FormatTimecode(back, kFrameRate_VideoNTSC, kDF), "00;00;59;29");

  // The library's class drops the fraction of 1500.67 and lands on frame 1500. Pinning this shows
  // why FormatTimecode does not simply hand the conversion to it.
  Timecode truncating(df, kFrameRate_VideoNTSC, kDF);
  truncating.SetFormat(kPAL, kFrameRate_VideoPAL);
  EXPECT_EQ(truncating.GetString(), u"00:01:00:00");

  using zorfoundation::TimecodeRounding;
  // Seven tenths of a frame tell the two roundings apart: the nearest frame is 1, the one below is
  // 0.
  const Time between = Frames(1, kFrameRate_VideoPAL) * 0.7;
  EXPECT_EQ(zorfoundation::RoundToFrame(between, kFrameRate_VideoPAL, kPAL,
                                        TimecodeRounding::kNearest),
            Frames(1, kFrameRate_VideoPAL));
  EXPECT_EQ(zorfoundation::RoundToFrame(between, kFrameRate_VideoPAL, kPAL, TimecodeRounding::kDown),
            Time());
  // With an unknown mode there is no frame to round to, and the time comes back unchanged.
  EXPECT_EQ(zorfoundation::RoundToFrame(between, kFrameRate_VideoPAL, 150, TimecodeRounding::kDown),
            between);
  // At this extreme input no particular value is expected, only a whole number of frames, so a
  // remainder of 0 when the ticks are divided by those of one frame.
  EXPECT_EQ(zorfoundation::RoundToFrame(Time(INT64_MAX), kFrameRate_VideoPAL, kPAL,
                                        TimecodeRounding::kNearest)
                .GetTicks() %
                kFrameRate_VideoPAL.GetTicksPerFrame(),
            0);
}

TEST(TimecodeTest, StepsStayWithinTheRangeOfTheModeOrWrap) {
  using zorfoundation::TimecodeStep;
  struct Case {
    const char* start;
    FrameRate rate;
    uint32_t mode;
    TimecodeStep step;
    TimecodeRules rules;
    std::optional<Time> result;  // nullopt: refused as beyond the range
  };
  // Uses the throwing overload, so a mistyped literal ends the test instead of comparing invalid
  // times.
  const auto pal = [](const char* text, TimecodeRules rules = {}) {
    return zorfoundation::ParseTimecode(text, kFrameRate_VideoPAL, kPAL, rules);
  };
  // Drop-frame steps count real frames: one after 00;00;59;29 is frame 1800, written 00;01;00;02.
  // The bound itself is outside the range, so 23 hours plus 1 is refused, as is 99 plus 1 with
  // over24h. Wrapping keeps the sign: -25 hours become -1 hour, not 23. In the frames mode only
  // the frames of a step count, so five hours and -1 frame turn 100 into 99.
  const Case cases[] = {
      {"00;00;59;29", kFrameRate_VideoNTSC, kDF, {.frames = 1}, {},
       Frames(1800, kFrameRate_VideoNTSC)},
      {"00;01;00;02", kFrameRate_VideoNTSC, kDF, {.frames = -1}, {},
       Frames(1799, kFrameRate_VideoNTSC)},
      {"00:00:00:01", kFrameRate_VideoPAL, kPAL, {.frames = -26}, {}, Time(-1.0)},
      {"23:00:00:00", kFrameRate_VideoPAL, kPAL, {.hours = 2}, {}, std::nullopt},
      {"23:00:00:00", kFrameRate_VideoPAL, kPAL, {.hours = 1}, {}, std::nullopt},
      {"23:00:00:00", kFrameRate_VideoPAL, kPAL, {.hours = 48}, {}, std::nullopt},
      {"23:00:00:00", kFrameRate_VideoPAL, kPAL, {.hours = 2, .wrap = true}, {}, kHour},
      {"00:00:00:00", kFrameRate_VideoPAL, kPAL, {.hours = -25, .wrap = true}, {}, -kHour},
      {"23:00:00:00", kFrameRate_VideoPAL, kPAL, {.hours = 2}, {.over24h = true}, kHour * 25},
      {"99:00:00:00", kFrameRate_VideoPAL, kPAL, {.hours = 1}, {.over24h = true}, std::nullopt},
      {"23:59:59;29", kFrameRate_VideoNTSC, kDF, {.frames = 1, .wrap = true}, {}, Time()},
      {"100", kFrameRate_VideoPAL, kDisplayMode_Frames, {.hours = 5, .frames = -1}, {},
       Frames(99, kFrameRate_VideoPAL)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    // The start is read under the same rules as the step, so it lies within the range before
    // anything is added.
    const Time start = zorfoundation::ParseTimecode(c.start, c.rate, c.mode, c.rules);
    std::error_code error;
    const Time quiet = zorfoundation::StepTimecode(start, c.rate, c.mode, c.step, c.rules, error);
    if (c.result) {
      EXPECT_FALSE(error) << error.message();
      EXPECT_EQ(quiet, *c.result);
      EXPECT_EQ(zorfoundation::StepTimecode(start, c.rate, c.mode, c.step, c.rules), *c.result);
    } else {
      // A step that leaves the range is refused by both overloads, neither clamped nor wrapped
      // unless the step asks for it.
      EXPECT_EQ(error, TimecodeFault::kRange);
      EXPECT_THROW(zorfoundation::StepTimecode(start, c.rate, c.mode, c.step, c.rules),
                   zorfoundation::TimecodeError);
    }
  }
  // Within the range the step is the library's own.
  Timecode library(pal("12:34:56:07"), kFrameRate_VideoPAL, kPAL);
  // Mixed signs force carries and borrows between the fields. By plain arithmetic 12:34:56:07
  // becomes 10:13:47:12.
  library.IncrementHMSF(-3, 40, -70, 30);
  // The braces fill the step by position in the order hours, minutes, seconds, frames, the same
  // order that IncrementHMSF takes.
  EXPECT_EQ(zorfoundation::StepTimecode(pal("12:34:56:07"), kFrameRate_VideoPAL, kPAL,
                                        {-3, 40, -70, 30}),
            library.GetTime());
}

TEST(TimecodeTest, TheErrorCopiesWithoutThrowingAndNamesItsCategory) {
  const zorfoundation::TimecodeError error(TimecodeFault::kMinutes, "minutes must be 0 to 59");
  const zorfoundation::TimecodeError copy = error;
  EXPECT_STREQ(copy.what(), "minutes must be 0 to 59");
  EXPECT_STREQ(copy.code().category().name(), "zorfoundation.timecode");
  EXPECT_EQ(copy.code().message(), "minutes must be 0 to 59");
  // Checked at compile time: an exception whose copy constructor throws while it is being thrown
  // or caught would end the program through std::terminate.
  static_assert(std::is_nothrow_copy_constructible_v<zorfoundation::TimecodeError>);
  // The native mode takes its frame count from the rate given, as with the limit of 48000 above,
  // while the PAL mode fixes its own count of 25.
  EXPECT_TRUE(zorfoundation::CountsAtOwnRate(kDisplayMode_NativeRate));
  EXPECT_FALSE(zorfoundation::CountsAtOwnRate(kPAL));
}

}  // namespace
