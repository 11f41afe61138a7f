/*
 * Checks how a Timecode moves when its fields are stepped with IncrementHMSF or
 * IncrementFeetFrames. The starting time is usually parsed from text, then stepped, and both the
 * shown text and the stored time are compared, so the fields and the time cannot drift apart
 * unnoticed. Steps work on the displayed numbers and carry between fields, may cross zero, and
 * stop at a full day in either direction. A timecode with no usable rate must keep its time.
 */
#include <zorfoundation/Time.h>

#include <gtest/gtest.h>

namespace {

using namespace ZOR;
using namespace ZOR::FrameRates;

// The amounts passed to IncrementHMSF, each with its own sign, so a single step may mix
// directions.
struct Step {
  int32_t hours, minutes, seconds, frames;
};

struct Case {
  uint32_t mode;
  FrameRate rate;
  const char16_t* start;  // read with StringToTime
  Step step;
  const char16_t* text;  // shown with the sign
  Time time;
};

// Showing the sign keeps a small negative time distinct from a time late in the day.
Timecode::Style Signed() {
  Timecode::Style style;
  style.mShowSign = true;
  return style;
}

const FrameRate kPAL = kFrameRate_VideoPAL;
const FrameRate kNTSC = kFrameRate_VideoNTSC;
const FrameRate kNTSC_HD = kFrameRate_VideoNTSC_HD;

TEST(TimecodeIncrementTest, StepsFieldsWithCarries) {
  // Steps apply to frame numbers, not to elapsed frames: from 00;00;59;29 both +1 and +2 reach a
  // dropped number, 00 or 01, and move on to 00;01;00;02, while stepping back from there skips to
  // 00;00;59;29. Beyond a day the time stops at ±86400 s and shows 00:00:00:00, so 23 h plus 2 h
  // does not become 1 h. In frame-count mode the hour, minute and second steps are ignored.
  const Case cases[] = {
      // Drop-frame stepping skips the dropped frame numbers in the direction of the step.
      {102, kNTSC, u"00;00;59;29", {0, 0, 0, 1}, u"+00;01;00;02", Time(1800, kNTSC)},
      {102, kNTSC, u"00;00;59;29", {0, 0, 0, 2}, u"+00;01;00;02", Time(1800, kNTSC)},
      {102, kNTSC, u"00;01;00;02", {0, 0, 0, -1}, u"+00;00;59;29", Time(1799, kNTSC)},
      {102, kNTSC, u"00;09;59;29", {0, 0, 0, 1}, u"+00;10;00;00", Time(17982, kNTSC)},
      {102, kNTSC, u"00;00;00;00", {0, 1, 0, 0}, u"+00;01;00;02", Time(1800, kNTSC)},
      {102, kNTSC, u"00;02;00;02", {0, -1, 0, 0}, u"+00;01;00;02", Time(1800, kNTSC)},
      {106, kNTSC_HD, u"00;00;59;59", {0, 0, 0, 1}, u"+00;01;00;04", Time(3600, kNTSC_HD)},
      {106, kNTSC_HD, u"00;00;59;59", {0, 0, 0, 3}, u"+00;01;00;04", Time(3600, kNTSC_HD)},
      // Plain stepping.
      {101, kPAL, u"00:00:00:00", {0, 0, 0, -1}, u"-00:00:00:01", Time(-1, kPAL)},
      {101, kPAL, u"00:00:00:00", {0, 0, -1, 0}, u"-00:00:01:00", Time(-1.0)},
      {101, kPAL, u"23:00:00:00", {2, 0, 0, 0}, u"+00:00:00:00", Time(86400.0)},
      {101, kPAL, u"01:02:03:04", {0, 0, 0, 0}, u"+01:02:03:04", Time(3723.0) + Time(4, kPAL)},
      {101, kPAL, u"00:59:59:24", {0, 0, 0, 1}, u"+01:00:00:00", Time(3600.0)},
      {101, kPAL, u"01:00:00:00", {0, -1, 0, -1}, u"+00:58:59:24", Time(3540.0) - Time(1, kPAL)},
      {101, kPAL, u"00:00:00:00", {0, 0, 0, 2000000000}, u"+00:00:00:00", Time(86400.0)},
      {101, kPAL, u"00:00:00:00", {-30, 0, 0, 0}, u"-00:00:00:00", Time(-86400.0)},
      {201, kPAL, u"00:00:00.999", {0, 0, 0, 1}, u"+00:00:01.000", Time(1.0)},
      {200, kFrameRate_Audio48000, u"00:00:00:47999", {0, 0, 0, 1}, u"+00:00:01:00000", Time(1.0)},
      // Stepping past zero changes the sign and keeps whole seconds whole.
      {101, kPAL, u"-00:00:00:05", {0, 0, 0, 10}, u"+00:00:00:05", Time(5, kPAL)},
      {101, kPAL, u"00:00:00:05", {0, 0, 0, -10}, u"-00:00:00:05", Time(-5, kPAL)},
      {101, kPAL, u"-00:00:01:00", {0, 0, 2, 0}, u"+00:00:01:00", Time(1.0)},
      {101, kPAL, u"-00:00:00:05", {0, 0, 0, 5}, u"00:00:00:00", kTime_Zero},
      {102, kNTSC, u"-00;00;00;05", {0, 0, 0, 10}, u"+00;00;00;05", Time(5, kNTSC)},
      {102, kNTSC, u"00;00;00;05", {0, 0, 0, -10}, u"-00;00;00;05", Time(-5, kNTSC)},
      {102, kNTSC, u"-00;00;01;00", {0, 0, 0, 31}, u"+00;00;00;01", Time(1, kNTSC)},
      // Frame counts step by frames only.
      {109, kPAL, u"-3", {0, 0, 0, 5}, u"+2", Time(2, kPAL)},
      {109, kPAL, u"3", {5, 0, 0, -5}, u"-2", Time(-2, kPAL)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " from "
                                    << baltrun::utility::UTF16to8(c.start));
    // The same rate and mode must be used for parsing and for the timecode, or the start would be
    // read in other units than it is stepped in.
    Timecode timecode(Timecode::StringToTime(c.start, c.rate, c.mode, false), c.rate, c.mode,
                      Signed());
    timecode.IncrementHMSF(c.step.hours, c.step.minutes, c.step.seconds, c.step.frames);
    EXPECT_EQ(timecode.GetString(), c.text);
    // The text alone is not enough: zero and a full day show the same fields.
    EXPECT_EQ(timecode.GetTime(), c.time);
  }
}

TEST(TimecodeIncrementTest, ModesWithoutWholeFramesPerSecondStayUnchanged) {
  // One object is reused throughout, so each check relies on every earlier step having left the
  // time at 10 s.
  Timecode timecode(Time(10.0), kFrameRate_Zero, kDisplayMode_NativeRate);
  timecode.IncrementHMSF(1, 1, 1, 1);
  EXPECT_EQ(timecode.GetTime(), Time(10.0));
  timecode.SetFormat(150, kPAL);
  timecode.IncrementHMSF(1, 1, 1, 1);
  EXPECT_EQ(timecode.GetTime(), Time(10.0));
  // Frame counts and feet at the no-rate value have no frame to step by.
  for (const uint32_t mode : {kDisplayMode_Frames, kDisplayMode_Feet35mm}) {
    timecode.SetFormat(mode, kFrameRate_Zero);
    timecode.IncrementHMSF(0, 0, 0, 3);
    timecode.IncrementFeetFrames(1, 2);
    EXPECT_EQ(timecode.GetTime(), Time(10.0)) << mode;
  }
  // The mode counts at 25 fps by itself, yet feet and frames still do not move the time when the
  // own rate is the no-rate value.
  timecode.SetFormat(kDisplayMode_VideoPAL, kFrameRate_Zero);
  timecode.IncrementFeetFrames(1, 2);
  EXPECT_EQ(timecode.GetTime(), Time(10.0));
}

TEST(TimecodeIncrementTest, ExtremeStepsStopAtADay) {
  const int32_t most = std::numeric_limits<int32_t>::max();
  const int32_t least = std::numeric_limits<int32_t>::min();
  // Pairs a mode with the length of its 24 hours of fields. In mode 102 that is 2589408 frames,
  // about 86399.91 s, so the limit is not 86400 s everywhere.
  struct DayOfMode {
    uint32_t mode;
    Time day;  // 24:00:00:00
  };
  const DayOfMode days[] = {
      {101, Time(86400.0)},
      {102, Time(24 * 107892, kNTSC)},
      {106, Time(24 * 215784, kNTSC_HD)},
      {200, Time(86400.0)},
      {201, Time(86400.0)},
  };
  for (const DayOfMode& d : days) {
    // All four fields are extreme at once, so the sum has to be formed in a type wider than 32
    // bits.
    for (const Step step : {Step{most, most, most, most}, Step{least, least, least, least}}) {
      // Starting one second below zero makes the positive step cross zero before it reaches the
      // limit.
      Timecode timecode(Time(-1.0), kFrameRate_Audio48000, d.mode);
      timecode.IncrementHMSF(step.hours, step.minutes, step.seconds, step.frames);
      // Abs modifies its object, so it works on a copy; the magnitude lets one expected value
      // serve both directions.
      Time magnitude = timecode.GetTime();
      EXPECT_EQ(magnitude.Abs(), d.day) << d.mode;
    }
  }
}

TEST(TimecodeIncrementTest, FeetAndFrames) {
  const FrameRate film = kFrameRate_Film24;
  Timecode feet35(kTime_Zero, film, kDisplayMode_Feet35mm);
  // A foot is 16 frames in this mode, so one foot and two frames are 18 frames.
  feet35.IncrementFeetFrames(1, 2);
  EXPECT_EQ(feet35.GetTime(), Time(18, film));
  EXPECT_EQ(feet35.GetString(), u"1+02");

  Timecode feet16(kTime_Zero, film, kDisplayMode_Feet16mm);
  feet16.IncrementFeetFrames(1, 2);
  // Here a foot is 40 frames: 40 + 2 = 42.
  EXPECT_EQ(feet16.GetTime(), Time(42, film));
  feet16.IncrementFeetFrames(-2, 0);
  // 42 - 80 = -38 frames, less than one foot, so the sign has to be written in front of a zero
  // foot count.
  EXPECT_EQ(feet16.GetString(), u"-0+38");

  // In an hours-minutes-seconds-frames mode the fields follow the new time.
  Timecode pal(kTime_Zero, kPAL, kDisplayMode_VideoPAL, Signed());
  pal.IncrementFeetFrames(0, -1);
  EXPECT_EQ(pal.GetString(), u"-00:00:00:01");
  // This step starts from the fields, so it reaches +1 only if the frame step before it updated
  // them along with the time.
  pal.IncrementHMSF(0, 0, 0, 2);
  EXPECT_EQ(pal.GetString(), u"+00:00:00:01");
}

}  // namespace
