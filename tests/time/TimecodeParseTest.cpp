/*
 * Checks Timecode::StringToTime, which turns typed or formatted text into a Time, and its
 * agreement with Timecode::GetString. Tables cover field text, feet and frames, malformed input
 * and rates that cannot count frames; text with no meaning yields kTime_Invalid instead of an
 * exception or a guess. A stress test feeds numbers hundreds of digits long. The final tests
 * format a spread of times in each listed mode and parse the text back, once with signs and once
 * as a time of day.
 */
#include <zorfoundation/Time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace ZOR;
using namespace ZOR::FrameRates;

// One parse and its result. addOneFrame asks the parser for the time one frame after the one the
// text names.
struct Case {
  const char16_t* text;
  uint32_t mode;
  FrameRate rate;
  bool addOneFrame;
  Time time;
};

Time Frames(int64_t count, FrameRate rate) { return Time(count, rate); }
const FrameRate kPAL = kFrameRate_VideoPAL;
const FrameRate kNTSC = kFrameRate_VideoNTSC;

TEST(TimecodeParseTest, HoursMinutesSecondsFrames) {
  // Groups are matched from the right, so "1:2:3" is 1 minute, 2 seconds, 3 frames. Bare digits
  // are split the same way, "1500" being 15:00 at 25 fps but 1.500 in milliseconds. A leading
  // separator turns the split off, which makes ":250" 250 frames. For 9999:99:99:99 the carries
  // run upward: 99 frames are 3 s and 24, 102 s are 1 min 42, 100 min are 1 h 40, and 10000 h
  // leave 16.
  const Case cases[] = {
      {u"01:00:00:00", 101, kPAL, false, Time(3600.0)},
      {u"1:0:0:0", 101, kPAL, false, Time(3600.0)},
      {u"01000000", 101, kPAL, false, Time(3600.0)},
      {u"10:00", 101, kPAL, false, Time(10.0)},
      {u"10:", 101, kPAL, false, Time(10.0)},
      {u"1000", 101, kPAL, false, Time(10.0)},
      {u"1500", 101, kPAL, false, Time(15.0)},
      {u"5", 101, kPAL, false, Frames(5, kPAL)},
      {u":250", 101, kPAL, false, Frames(250, kPAL)},
      {u":10:00", 101, kPAL, false, Time(10.0)},
      {u"1:2:3", 101, kPAL, false, Time(62.0) + Frames(3, kPAL)},
      {u"1;2.3:4", 101, kPAL, false, Time(3723.0) + Frames(4, kPAL)},
      {u"-00:00:01:00", 101, kPAL, false, Time(-1.0)},
      {u"+00:00:01:00", 101, kPAL, false, Time(1.0)},
      {u"-:250", 101, kPAL, false, -Frames(250, kPAL)},
      // Carries: a frame value equal to the rate stays; seconds and minutes
      // above 59 move up; hours are taken modulo 24.
      {u"99", 101, kPAL, false, Time(3.0) + Frames(24, kPAL)},
      {u"00:00:01:25", 101, kPAL, false, Time(2.0)},
      {u"00:00:59:99", 101, kPAL, false, Time(62.0) + Frames(24, kPAL)},
      {u"00:00:60:00", 101, kPAL, false, Time(60.0)},
      {u"00:99:00:00", 101, kPAL, false, Time(5940.0)},
      {u"25:00:00:00", 101, kPAL, false, Time(3600.0)},
      // 9999:99:99:99 => 16:40:42:24
      {u"9999999999", 101, kPAL, false, Time(60042.0) + Frames(24, kPAL)},
      {u"00:00:00:30", 102, kNTSC, false, Frames(30, kNTSC)},  // 30 > 29.97 carries 30
      // Drop-frame counting comes from the mode, not from the separator.
      {u"00;01;00;02", 102, kNTSC, false, Frames(1800, kNTSC)},
      {u"00:01:00:02", 102, kNTSC, false, Frames(1800, kNTSC)},
      {u"00;01;00;00", 102, kNTSC, false, Frames(1800, kNTSC)},
      {u"00;01;00;01", 102, kNTSC, false, Frames(1799, kNTSC)},
      {u"01;00;00;00", 102, kNTSC, false, Frames(107892, kNTSC)},
      {u"00;01;00;04", 106, kFrameRate_VideoNTSC_HD, false, Frames(3600, kFrameRate_VideoNTSC_HD)},
      {u"00:59:56:12", 103, kNTSC, false, Frames(107892, kNTSC)},
      // Digits alone: the frame group is as wide as the counting rate needs.
      {u"1500", 201, kPAL, false, Time(1.5)},
      {u"00:00:01.500", 201, kPAL, false, Time(1.5)},
      {u"124000", 200, kFrameRate_Audio48000, false, Time(1.5)},
      {u"00:00:01:24000", 200, kFrameRate_Audio48000, false, Time(1.5)},
      // Frame counts.
      {u"250", 109, kPAL, false, Frames(250, kPAL)},
      {u"-25", 109, kPAL, false, Time(-1.0)},
      {u":120", 109, kPAL, false, Frames(120, kPAL)},
      // One frame later: the text of the frame before a time reads as that time.
      {u"00:00:00:24", 101, kPAL, true, Time(1.0)},
      {u"-00:00:01:00", 101, kPAL, true, Time(-1.0) + Frames(1, kPAL)},
      {u"24", 109, kPAL, true, Time(1.0)},
      {u"-25", 109, kPAL, true, Frames(-24, kPAL)},
      {u":24", 101, kPAL, true, Time(1.0)},
      {u"", 101, kPAL, true, kTime_Zero},
      {u"", 112, kPAL, false, kTime_Zero},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " text "
                                    << baltrun::utility::UTF16to8(c.text));
    EXPECT_EQ(Timecode::StringToTime(c.text, c.rate, c.mode, c.addOneFrame), c.time);
  }
}

TEST(TimecodeParseTest, FeetAndFrames) {
  const FrameRate film = kFrameRate_Film24;
  // Among bare digits the last two are frames, so "1205" is 12 × 16 + 5 = 197 frames in mode 112,
  // while mode 111 counts 40 frames to the foot. A frame part larger than a foot is accepted and
  // added as it is, as with 78 in "12345678". "+5" gives 5 frames whether the plus is taken as
  // sign or separator.
  const Case cases[] = {
      {u"12+05", 112, film, false, Frames(197, film)},
      {u"1205", 112, film, false, Frames(197, film)},
      {u"12:05", 112, film, false, Frames(197, film)},
      {u"5", 112, film, false, Frames(5, film)},
      {u"12+", 112, film, false, Frames(192, film)},
      {u"+5", 112, film, false, Frames(5, film)},
      {u"12345678", 112, film, false, Frames(123456 * 16 + 78, film)},
      {u"-1+00", 111, film, false, Frames(-40, film)},
      {u"6+00", 111, film, false, Time(10.0)},
      {u"-15+12", 112, film, false, Time(-10.5)},
      {u"0+23", 112, film, true, Time(1.0)},
      {u"-1+00", 111, film, true, Frames(-39, film)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(baltrun::utility::UTF16to8(c.text));
    EXPECT_EQ(Timecode::StringToTime(c.text, c.rate, c.mode, c.addOneFrame), c.time);
  }
}

TEST(TimecodeParseTest, MalformedTextIsInvalid) {
  struct Malformed {
    const char16_t* text;
    uint32_t mode;
  };
  // A trailing separator may close "10:" but not a fourth group, and an empty group in the middle
  // is refused. A sign or separator needs at least one digit. Frame-count text accepts one group
  // only. Only ASCII digits count, so U+0661, a digit in Unicode, fails. Feet text stops at eight
  // bare digits.
  const Malformed cases[] = {
      {u"01:02:03:04:05", 101}, {u"1:2:3:4:", 101}, {u"01::02", 101}, {u"::5", 101},
      {u"1 2", 101},            {u"12a", 101},      {u"-", 101},      {u"+", 101},
      {u":", 101},              {u"-:", 101},       {u"--1", 101},    {u" 1", 101},
      {u"1:2", 109},            {u"250:", 109},     {u"1.5", 109},    {u"1\u0661", 101},
      {u"123456789", 112},      {u"12+05+1", 112},  {u"12++5", 112},  {u"1a", 111},
      {u"-", 112},              {u"12 05", 112},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(baltrun::utility::UTF16to8(c.text));
    EXPECT_EQ(Timecode::StringToTime(c.text, kPAL, c.mode, false), kTime_Invalid);
  }
}

TEST(TimecodeParseTest, RatesBelowOneFramePerSecondCannotCarryFrames) {
  // None of these rates gives a whole positive number of frames per second, so there is nothing to
  // carry frames or seconds with.
  for (const FrameRate rate : {kFrameRate_Zero, FrameRate(0.5), FrameRate(-25.0)}) {
    EXPECT_EQ(Timecode::StringToTime(u"5", rate, kDisplayMode_NativeRate, false), kTime_Invalid);
    EXPECT_EQ(Timecode::StringToTime(u"00:00:01:07", rate, kDisplayMode_NativeRate, false),
              kTime_Invalid);
    EXPECT_EQ(Timecode::StringToTime(u"5", rate, 150, false), kTime_Invalid);
  }
  // Zero needs no rate, so it stays readable where every other value fails.
  EXPECT_EQ(Timecode::StringToTime(u"00:00:00:00", kFrameRate_Zero, kDisplayMode_NativeRate, false),
            kTime_Zero);
}

// Fields that a mode cannot count, and frames of the no-rate value, have no
// time; zero still reads as zero.
TEST(TimecodeParseTest, TextWithoutWholeFramesToCountIsInvalid) {
  // With no own rate, ":5" in the PAL mode is invalid although "00:00:01:00" reads as one second:
  // frames after a leading separator depend on the own rate, full fields on the rate of the mode.
  const Case cases[] = {
      {u"00:00:05:00", kDisplayMode_NativeRate, kFrameRate_Zero, false, kTime_Invalid},
      {u"00:01:00:00", kDisplayMode_NativeRate, FrameRate(0.5), false, kTime_Invalid},
      {u"00:00:01:00", 150, kPAL, false, kTime_Invalid},
      {u"5", 150, kPAL, false, kTime_Invalid},
      {u"0:0", 150, kPAL, false, kTime_Zero},
      {u"5", kDisplayMode_Frames, kFrameRate_Zero, false, kTime_Invalid},
      {u":5", kDisplayMode_VideoPAL, kFrameRate_Zero, false, kTime_Invalid},
      {u"1+00", kDisplayMode_Feet16mm, kFrameRate_Zero, false, kTime_Invalid},
      {u"-0", kDisplayMode_Frames, kFrameRate_Zero, false, kTime_Zero},
      {u"0+00", kDisplayMode_Feet35mm, kFrameRate_Zero, false, kTime_Zero},
      // The fixed-rate modes count at their own rate.
      {u"00:00:01:00", kDisplayMode_VideoPAL, kFrameRate_Zero, false, Time(1.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " text "
                                    << baltrun::utility::UTF16to8(c.text));
    EXPECT_EQ(Timecode::StringToTime(c.text, c.rate, c.mode, c.addOneFrame), c.time);
  }
}

TEST(TimecodeParseTest, HugeNumbersEndWithADefinedTime) {
  // 400 digits overflow any integer type, so the digits cannot simply be accumulated without a
  // limit.
  const UTF16String huge(400, u'9');
  const UTF16String fields = huge + u":" + huge + u":" + huge + u":" + huge;
  // One-tick and reversed rates give the largest quotients, and 0 ticks per frame would divide by
  // zero if it were not handled.
  for (const uint32_t mode : {100u, 101u, 102u, 103u, 106u, 109u, 110u, 111u, 112u, 200u, 201u}) {
    for (const FrameRate rate : {kPAL, FrameRate::Create(1), FrameRate::Create(-1), FrameRate::Create(0)}) {
      for (const UTF16String& text : {huge, fields, u"-" + huge, u":" + huge}) {
        const Time time = Timecode::StringToTime(text, rate, mode, true);
        const Timecode timecode(time, rate, mode);
        // The parsed time itself is not pinned. What matters is that parsing ends and that
        // whatever comes out, kTime_Invalid included, can be formatted.
        EXPECT_FALSE(timecode.GetString().empty());
      }
    }
  }
}

// Format, then parse: every mode, every style that shows the sign, over a
// spread of frame-aligned times on both sides of zero within a day.
struct ModeCase {
  uint32_t mode;
  // The own rate is passed to Timecode, while the counting rate is what the mode really counts in.
  // They differ in mode 201, where a 25 fps timecode is shown in milliseconds.
  FrameRate ownRate;
  FrameRate countingRate;
  int64_t timecodeFramesPerDay;  // 24 hours of fields; 0 for the frame-count shapes
};
// Mode 102 has 24 × 107892 fields in a day because of the dropped numbers, while mode 103 numbers
// 30 for every displayed second. The LL suffix is required: 86400 × 48000 = 4147200000 exceeds a
// 32-bit int.
const ModeCase kModes[] = {
    {100, kFrameRate_Film24, kFrameRate_Film24, 86400 * 24},
    {101, kPAL, kPAL, 86400 * 25},
    {102, kNTSC, kNTSC, 24 * 107892},
    {103, kNTSC, kNTSC, 86400 * 30},
    {104, kFrameRate_Video30, kFrameRate_Video30, 86400 * 30},
    {105, kFrameRate_VideoPAL_HD, kFrameRate_VideoPAL_HD, 86400 * 50},
    {106, kFrameRate_VideoNTSC_HD, kFrameRate_VideoNTSC_HD, 24 * 215784},
    {107, kFrameRate_VideoNTSC_HD, kFrameRate_VideoNTSC_HD, 86400 * 60},
    {108, kFrameRate_Video60, kFrameRate_Video60, 86400 * 60},
    {109, kPAL, kPAL, 0},
    {110, kFrameRate_23976, kFrameRate_23976, 86400 * 24},
    {111, kFrameRate_Film24, kFrameRate_Film24, 0},
    {112, kFrameRate_Film24, kFrameRate_Film24, 0},
    {200, kFrameRate_Audio48000, kFrameRate_Audio48000, 86400LL * 48000},
    {201, kPAL, FrameRate(1000.0), 86400 * 1000},
};

// Frame-aligned times less than a day of time and of fields either side of zero.
std::vector<Time> SpreadOfTimes(const ModeCase& m) {
  // Real and displayed days differ for 1001-based rates: 24 hours hold 2589410 NTSC frames,
  // drop-frame fields 2589408 and plain fields 2592000. The smaller limit keeps each sample within
  // both, as a full day or more would wrap and not read back.
  const int64_t realDay = Time(86400.0).ToFrame64(m.countingRate);
  const int64_t framesInDay =
      m.timecodeFramesPerDay == 0 ? realDay : std::min(realDay, m.timecodeFramesPerDay);
  std::vector<Time> times;
  for (int64_t i = 0; i <= 300; ++i) {
    // The even stride alone would hit related frame numbers, so i % 7 shifts the samples against
    // it. The outer min keeps that shift from passing the last frame of the day.
    const int64_t count = std::min(framesInDay - 1, (framesInDay - 1) / 300 * i + i % 7);
    times.push_back(Time(count, m.countingRate));
    times.push_back(Time(-count, m.countingRate));
  }
  return times;
}

TEST(TimecodeParseTest, FormatThenParseGivesTheSameTime) {
  for (const ModeCase& m : kModes) {
    SCOPED_TRACE(testing::Message() << "mode " << m.mode);
    // The flag is used on both sides: the style shows one frame earlier and the parser adds it
    // back, so the original time must return.
    for (const bool subtractOneFrame : {false, true}) {
      for (const bool suppressLeadingZeros : {false, true}) {
        Timecode::Style style;
        // Without the sign a negative time would be written as a time of day and come back
        // positive.
        style.mShowSign = true;
        style.mSubtractOneFrame = subtractOneFrame;
        style.mSuppressLeadingZeros = suppressLeadingZeros;
        for (const Time time : SpreadOfTimes(m)) {
          const UTF16String text = Timecode(time, m.ownRate, m.mode, style).GetString();
          // ASSERT stops the test at the first mismatch, and the text is added because the tick
          // counts alone say little about the cause.
          ASSERT_EQ(Timecode::StringToTime(text, m.ownRate, m.mode, subtractOneFrame), time)
              << baltrun::utility::UTF16to8(text);
        }
      }
    }
  }
}

TEST(TimecodeParseTest, UnsignedNegativeTimesReadBackAsTheirTimeOfDay) {
  for (const ModeCase& m : kModes) {
    // Frame counts and feet have no day to count back from.
    if (m.timecodeFramesPerDay == 0) continue;  // these always write "-"
    SCOPED_TRACE(testing::Message() << "mode " << m.mode);
    const Time day(m.timecodeFramesPerDay, m.countingRate);
    for (const Time time : SpreadOfTimes(m)) {
      // Times from zero up are written the same with or without a sign and are covered by the
      // round trip before.
      if (time >= kTime_Zero) continue;
      // Counted back from the end of the fields' day; where that day is
      // longer than 24 hours of time (29.97 non-drop), reading wraps at 24 h.
      Time timeOfDay = time + day;
      // In mode 103 the displayed day lasts 86486.4 s, so one frame before zero reads 23:59:59:29,
      // about 86486.37 s, and comes back as 86.37 s. The comparison is strict because exactly 24 h
      // is not wrapped.
      if (timeOfDay > Time(86400.0)) timeOfDay -= Time(86400.0);
      const UTF16String text = Timecode(time, m.ownRate, m.mode).GetString();
      ASSERT_EQ(Timecode::StringToTime(text, m.ownRate, m.mode, false), timeOfDay)
          << baltrun::utility::UTF16to8(text);
    }
  }
}

}  // namespace
