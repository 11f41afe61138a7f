/*
 * Checks how a Timecode turns a stored time into frame text and back under different frame rates,
 * display formats and styles. Two rates are in play: the value's own rate sets the length of the
 * frame that the subtract-one-frame style takes off, while the display format decides how the text
 * is counted. GetTime adds that frame back, so the caller sees the time that was set even though
 * the text is one frame earlier. The later tests cover stepped fields, copies and text input.
 */
#include <zorfoundation/Time.h>

#include <gtest/gtest.h>

namespace {

using namespace ZOR;
using namespace ZOR::FrameRates;

Timecode::Style SubtractOneFrame() {
  Timecode::Style style;
  style.mSubtractOneFrame = true;
  return style;
}

TEST(TimecodeTest, HeaderExample) {
  Time oneHour(3600.0);
  // 3600 s * 30000/1001 is about 107892.1 frames, and the part frame is dropped. Drop-frame labels
  // skip 108 numbers in an hour (2 in each of 54 minutes), so frame 107892 reads exactly
  // 01;00;00;00.
  EXPECT_EQ(oneHour.ToFrame64(kFrameRate_VideoNTSC), 107892);
  Timecode tc(oneHour, kFrameRate_VideoNTSC, kDisplayMode_VideoNTSC_DropFrame);
  EXPECT_EQ(tc.GetString(), u"01;00;00;00");
  tc.IncrementHMSF(0, 0, 0, 1);
  EXPECT_EQ(tc.GetString(), u"01;00;00;01");
  EXPECT_EQ(Timecode::StringToTime(u"00:00:01:00", kFrameRate_VideoPAL, kDisplayMode_VideoPAL, false),
            Time(1.0));
}

TEST(TimecodeTest, DefaultTimecode) {
  const Timecode timecode;
  EXPECT_EQ(timecode.GetTime(), kTime_Zero);
  EXPECT_EQ(timecode.GetFrameRate(), kFrameRate_VideoNTSC);
  EXPECT_EQ(timecode.GetFormat(), kDisplayMode_VideoNTSC_DropFrame);
  const Timecode::Style style = timecode.GetStyle();
  EXPECT_EQ(style.mHoursDisplay, 1);
  EXPECT_FALSE(style.mSuppressLeadingZeros);
  EXPECT_FALSE(style.mShowSign);
  EXPECT_FALSE(style.mSubtractOneFrame);
  EXPECT_EQ(timecode.GetString(), u"00;00;00;00");
}

TEST(TimecodeTest, SubtractOneFrameShowsTheFrameBefore) {
  Timecode timecode(Time(1.0), kFrameRate_VideoPAL, kDisplayMode_VideoPAL, SubtractOneFrame());
  // One second is frame 25 at 25 fps; less one frame it is 24, still within second 0.
  EXPECT_EQ(timecode.GetString(), u"00:00:00:24");
  EXPECT_EQ(timecode.GetTime(), Time(1.0));

  // The stored frame follows the new own rate.
  timecode.SetFormat(kDisplayMode_Video60, kFrameRate_Video60);
  // The frame taken off is now 1/60 s instead of 1/25 s: frame 60 - 1 = 59.
  EXPECT_EQ(timecode.GetString(), u"00:00:00:59");
  EXPECT_EQ(timecode.GetTime(), Time(1.0));

  timecode.SetTime(Time(2.0));
  EXPECT_EQ(timecode.GetString(), u"00:00:01:59");
  timecode.SetTime(u"00:00:01:59");
  // Text is read as the shifted label: 1 * 60 + 59 = frame 119, and the frame added back gives
  // 120/60 = 2 s.
  EXPECT_EQ(timecode.GetTime(), Time(2.0));

  // Switching the style alone keeps the stored time, so GetTime moves.
  timecode.SetStyle(Timecode::Style());
  EXPECT_EQ(timecode.GetTime(), Time(2.0) - Time(1, kFrameRate_Video60));
  EXPECT_EQ(timecode.GetString(), u"00:00:01:59");
}

// A zero rate gives no frame length, so the style stays set but shifts neither the text nor the
// parsed time.
TEST(TimecodeTest, TheNoRateValueHasNoFrameToSubtract) {
  Timecode timecode(Time(1.0), kFrameRate_Zero, kDisplayMode_VideoPAL, SubtractOneFrame());
  EXPECT_EQ(timecode.GetString(), u"00:00:01:00");
  EXPECT_EQ(timecode.GetTime(), Time(1.0));
  EXPECT_EQ(Timecode::StringToTime(u"00:00:01:00", kFrameRate_Zero, kDisplayMode_VideoPAL, true),
            Time(1.0));
  // A real own rate takes its frame off again.
  timecode.SetFormat(kDisplayMode_VideoPAL, kFrameRate_VideoPAL);
  EXPECT_EQ(timecode.GetString(), u"00:00:00:24");
  EXPECT_EQ(timecode.GetTime(), Time(1.0));
  timecode.SetFormat(kDisplayMode_VideoPAL, kFrameRate_Zero);
  EXPECT_EQ(timecode.GetString(), u"00:00:01:00");
}

TEST(TimecodeTest, SetFormatKeepsTheTime) {
  Timecode timecode(Time(3600.0), kFrameRate_VideoNTSC, kDisplayMode_VideoNTSC_DropFrame);
  EXPECT_EQ(timecode.GetString(), u"01;00;00;00");
  timecode.SetFormat(kDisplayMode_VideoNTSC_NonDropFrame, kFrameRate_VideoNTSC);
  // Non-drop-frame counts the same 107892 frames at 30 to the second: 3596 s and 12 frames, hence
  // 59:56:12.
  EXPECT_EQ(timecode.GetString(), u"00:59:56:12");
  timecode.SetFormat(kDisplayMode_Frames, kFrameRate_VideoPAL);
  // A plain frame count: 3600 s * 25.
  EXPECT_EQ(timecode.GetString(), u"90000");
  EXPECT_EQ(timecode.GetFrameRate(), kFrameRate_VideoPAL);
  EXPECT_EQ(timecode.GetTime(), Time(3600.0));
  // Unknown codes are kept and show all fields 0.
  timecode.SetFormat(150, kFrameRate_VideoPAL);
  EXPECT_EQ(timecode.GetFormat(), 150u);
  EXPECT_EQ(timecode.GetString(), u"00:00:00:0");
}

TEST(TimecodeTest, SetFormatTakesTheSignOfTheShiftedTime) {
  Timecode::Style style = SubtractOneFrame();
  style.mShowSign = true;
  Timecode timecode(Time(1, kFrameRate_Video60), kFrameRate_Video60,
                    kDisplayMode_VideoNTSC_DropFrame, style);
  EXPECT_EQ(timecode.GetString(), u"00;00;00;00");
  // One frame at 1 fps before 1/60 s is 29 NTSC frames before zero; stepping
  // one frame forward comes closer to zero.
  timecode.SetFormat(kDisplayMode_VideoNTSC_DropFrame, FrameRate(1.0));
  // 1/60 s - 1 s is -59/60 s, about -29.47 NTSC frames, which shows as 29 whole frames with a
  // minus sign.
  EXPECT_EQ(timecode.GetString(), u"-00;00;00;29");
  timecode.IncrementHMSF(0, 0, 0, 1);
  EXPECT_EQ(timecode.GetString(), u"-00;00;00;28");
}

TEST(TimecodeTest, CopiesAreIndependent) {
  Timecode original(Time(10.0), kFrameRate_VideoPAL, kDisplayMode_VideoPAL, SubtractOneFrame());
  Timecode copy(original);
  EXPECT_EQ(copy.GetTime(), Time(10.0));
  EXPECT_EQ(copy.GetString(), u"00:00:09:24");
  copy.SetTime(Time(20.0));
  EXPECT_EQ(original.GetTime(), Time(10.0));

  Timecode assigned;
  assigned = copy;
  EXPECT_EQ(assigned.GetString(), u"00:00:19:24");
  EXPECT_EQ(assigned.GetFormat(), kDisplayMode_VideoPAL);
  EXPECT_TRUE(assigned.GetStyle().mSubtractOneFrame);
  Timecode& self = assigned;
  // Assigning through a reference makes source and target the same object; the time has to survive
  // that.
  assigned = self;
  EXPECT_EQ(assigned.GetTime(), Time(20.0));

  // A copy derives its fields afresh from the time: the stepped fields
  // 24:30:00:00 stand for 00:30, and the copy steps on from there.
  Timecode stepped(Time(23 * 3600.0), kFrameRate_VideoPAL, kDisplayMode_VideoPAL);
  stepped.IncrementHMSF(1, 30, 0, 0);
  Timecode steppedCopy(stepped);
  Timecode steppedAssigned;
  steppedAssigned = stepped;
  EXPECT_EQ(steppedCopy.GetTime(), Time(1800.0));
  // The original still counts from its stepped 24:30 fields, so another hour hits the limit,
  // whereas the copies go from 00:30 to 01:30, which is 5400 s.
  stepped.IncrementHMSF(1, 0, 0, 0);  // 25:30 stops at 24 hours
  steppedCopy.IncrementHMSF(1, 0, 0, 0);
  steppedAssigned.IncrementHMSF(1, 0, 0, 0);
  EXPECT_EQ(stepped.GetTime(), Time(86400.0));
  EXPECT_EQ(steppedCopy.GetTime(), Time(5400.0));
  EXPECT_EQ(steppedAssigned.GetTime(), Time(5400.0));
}

TEST(TimecodeTest, SetTimeFromText) {
  Timecode timecode(kTime_Zero, kFrameRate_VideoPAL, kDisplayMode_VideoPAL);
  timecode.SetTime(u"01:00:00:00");
  EXPECT_EQ(timecode.GetTime(), Time(3600.0));
  timecode.SetTime(u"12a");
  // Text that can't be parsed replaces the earlier 3600 s with the invalid time instead of leaving
  // it in place.
  EXPECT_EQ(timecode.GetTime(), kTime_Invalid);
  timecode.SetTime(u"");
  EXPECT_EQ(timecode.GetTime(), kTime_Zero);
}

}  // namespace
