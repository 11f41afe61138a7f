/*
 * Checks the arithmetic between a Time and its hours, minutes, seconds and frames, without any
 * text. A display mode and the timecode's own rate first select a counting rate and a nominal
 * whole number of frames per second; those then drive the split into fields and the join back into
 * a time. Drop-frame modes use separate split and join functions, which are run over every frame
 * of a day in both variants. Wrapping into 24 hours and counting back from midnight are tested as
 * steps of their own, because the split itself leaves hours unlimited.
 */
#include "time/TimecodeFields.h"

#include <gtest/gtest.h>

namespace {

using namespace ZOR;
using namespace ZOR::FrameRates;
using namespace ZORFoundation::timecode;

// The sign is a separate flag. The helper defaults it to positive so that the tables stay short.
TimecodeFields Fields(int32_t h, int32_t m, int32_t s, int64_t f, bool negative = false) {
  return {h, m, s, f, negative};
}

TEST(TimecodeFieldsTest, ModeTable) {
  struct Case {
    uint32_t mode;
    FrameRate countingRate;
    int64_t framesPerSecond;
    int32_t extraFrameDigits;
  };
  // An own rate that no fixed-rate mode uses makes it visible which modes take the own rate and
  // which ignore it.
  const FrameRate own = kFrameRate_Audio48000;
  // The nominal count is the rate rounded to whole frames, 30 for 29.97. The extra digits are
  // those the highest frame number needs beyond the first: 29 needs one, 999 needs two and 47999
  // needs four. Mode 150 is not a known mode and yields no rate and zero counts.
  const Case cases[] = {
      {kDisplayMode_Film24, kFrameRate_Film24, 24, 1},
      {kDisplayMode_VideoPAL, kFrameRate_VideoPAL, 25, 1},
      {kDisplayMode_VideoNTSC_DropFrame, kFrameRate_VideoNTSC, 30, 1},
      {kDisplayMode_VideoNTSC_NonDropFrame, kFrameRate_VideoNTSC, 30, 1},
      {kDisplayMode_Video30, kFrameRate_Video30, 30, 1},
      {kDisplayMode_VideoPAL_HD, kFrameRate_VideoPAL_HD, 50, 1},
      {kDisplayMode_VideoNTSC_HD_DropFrame, kFrameRate_VideoNTSC_HD, 60, 1},
      {kDisplayMode_VideoNTSC_HD_NonDropFrame, kFrameRate_VideoNTSC_HD, 60, 1},
      {kDisplayMode_Video60, kFrameRate_Video60, 60, 1},
      {kDisplayMode_Frames, own, std::numeric_limits<int64_t>::max(), 0},
      {kDisplayMode_23976, kFrameRate_23976, 24, 1},
      {kDisplayMode_Feet16mm, own, 48000, 4},
      {kDisplayMode_Feet35mm, own, 48000, 4},
      {kDisplayMode_NativeRate, own, 48000, 4},
      {kDisplayMode_Milliseconds, FrameRate::Create(254016000), 1000, 2},
      {150, kFrameRate_Zero, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(GetFrameRateForDisplayMode(c.mode, own), c.countingRate);
    const CountingValues values = GetCountingValues(c.mode, own);
    EXPECT_EQ(values.framesPerSecond, c.framesPerSecond);
    EXPECT_EQ(values.extraFrameDigits, c.extraFrameDigits);
  }
  // The highest frame number is 191999, six digits, hence five extra. At exactly 100 fps it is 99
  // and needs one, and at 10 fps it is 9 and needs none, so powers of ten are the edge to watch.
  EXPECT_EQ(GetCountingValues(kDisplayMode_NativeRate, kFrameRate_Audio192000).extraFrameDigits, 5);
  EXPECT_EQ(GetCountingValues(kDisplayMode_NativeRate, kFrameRate_Video100).extraFrameDigits, 1);
  EXPECT_EQ(GetCountingValues(kDisplayMode_NativeRate, FrameRate(10.0)).extraFrameDigits, 0);
  // One tick per frame means 254016000000 frames per second, which is more than 32 bits hold.
  EXPECT_EQ(GetCountingValues(kDisplayMode_NativeRate, FrameRate::Create(1)).framesPerSecond,
            std::numeric_limits<int32_t>::max());  // saturated, not wrapped
}

TEST(TimecodeFieldsTest, TimeToFields) {
  struct Case {
    Time time;
    FrameRate own;
    uint32_t mode;
    TimecodeFields fields;
  };
  // An hour of real time holds 107892 whole NTSC frames. Drop-frame shows them as 1;00;00;00,
  // while the plain count divides by 30 and gets 3596 s and 12 frames, or 0:59:56:12. Drop-frame
  // numbering jumps from 0;00;59;29 to 0;01;00;02 at frame 1800 but skips nothing at minute ten.
  // kTime_Max stays at 100 hours, since the split does not wrap.
  const Case cases[] = {
      {Time(3600.0), kFrameRate_VideoNTSC, kDisplayMode_VideoNTSC_DropFrame, Fields(1, 0, 0, 0)},
      {Time(3600.0), kFrameRate_VideoNTSC, kDisplayMode_VideoNTSC_NonDropFrame, Fields(0, 59, 56, 12)},
      {Time(3600.0), kFrameRate_VideoNTSC, kDisplayMode_23976, Fields(0, 59, 56, 9)},
      {Time(1799, kFrameRate_VideoNTSC), kFrameRate_VideoNTSC, kDisplayMode_VideoNTSC_DropFrame,
       Fields(0, 0, 59, 29)},
      {Time(1800, kFrameRate_VideoNTSC), kFrameRate_VideoNTSC, kDisplayMode_VideoNTSC_DropFrame,
       Fields(0, 1, 0, 2)},
      {Time(17982, kFrameRate_VideoNTSC), kFrameRate_VideoNTSC, kDisplayMode_VideoNTSC_DropFrame,
       Fields(0, 10, 0, 0)},
      {Time(3600, kFrameRate_VideoNTSC_HD), kFrameRate_VideoNTSC_HD,
       kDisplayMode_VideoNTSC_HD_DropFrame, Fields(0, 1, 0, 4)},
      {Time(-1, kFrameRate_VideoNTSC), kFrameRate_VideoNTSC, kDisplayMode_VideoNTSC_DropFrame,
       Fields(0, 0, 0, 1, true)},
      // -1 tick: negative by its time in drop-frame, not by its frame count at 25 fps.
      {Time(int64_t{-1}), kFrameRate_VideoNTSC, kDisplayMode_VideoNTSC_DropFrame, Fields(0, 0, 0, 0, true)},
      {Time(int64_t{-1}), kFrameRate_VideoPAL, kDisplayMode_VideoPAL, Fields(0, 0, 0, 0, false)},
      {Time(-3, kFrameRate_VideoPAL), kFrameRate_VideoPAL, kDisplayMode_Frames, Fields(0, 0, 0, -3, true)},
      {Time(-1.0), kFrameRate_VideoPAL, kDisplayMode_VideoPAL, Fields(0, 0, 1, 0, true)},
      {kTime_Max, kFrameRate_VideoPAL, kDisplayMode_VideoPAL, Fields(100, 0, 0, 0)},
      {Time(1.5), kFrameRate_VideoPAL, kDisplayMode_Milliseconds, Fields(0, 0, 1, 500)},
      {Time(1.5), kFrameRate_Audio48000, kDisplayMode_NativeRate, Fields(0, 0, 1, 24000)},
      // Fewer than one frame per second: nothing to split.
      {Time(100.0), kFrameRate_Zero, kDisplayMode_NativeRate, Fields(0, 0, 0, 0)},
      {Time(100.0), FrameRate(0.5), kDisplayMode_NativeRate, Fields(0, 0, 0, 0)},
      {Time(100.0), FrameRate(-25.0), kDisplayMode_NativeRate, Fields(0, 0, 0, 0, true)},
      {Time(100.0), kFrameRate_VideoPAL, 150, Fields(0, 0, 0, 0)},
      // A 1001-based own rate counts whole seconds at its nominal rate.
      {Time(300, kFrameRate_VideoNTSC), kFrameRate_VideoNTSC, kDisplayMode_NativeRate,
       Fields(0, 0, 10, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.time.GetTicks() << " mode " << c.mode);
    // The whole struct is compared, so the sign flag counts even where all the numbers are zero.
    EXPECT_EQ(TimeToFields(c.time, c.own, c.mode), c.fields);
  }
}

TEST(TimecodeFieldsTest, DropFrameFieldsToFrames) {
  struct Case {
    TimecodeFields fields;
    bool is5994;
    int64_t count;
  };
  // The count is the plain count at 30 or 60 per second minus 2 or 4 for each minute not divisible
  // by ten. For 0;01;01;00 that is 61 × 30 - 2 = 1828, and for one hour 108000 - 54 × 2 = 107892.
  const Case cases[] = {
      {Fields(0, 1, 0, 0), false, 1800},  // frame 0 counts as the first existing frame
      {Fields(0, 1, 0, 2), false, 1800},
      {Fields(0, 1, 0, 1), false, 1799},  // a dropped number lands before the minute
      {Fields(0, 1, 1, 0), false, 1828},
      {Fields(0, 10, 0, 0), false, 17982},
      {Fields(1, 0, 0, 0), false, 107892},
      {Fields(0, 1, 0, 4), true, 3600},
      {Fields(0, 1, 0, 3), true, 3599},
      {Fields(1, 0, 0, 0), true, 215784},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // The flag selects both the drop count and the rate, so the expected time must be built at the
    // matching rate.
    EXPECT_EQ(NTSCDropFrame_HMSFToTime(c.fields, c.is5994),
              Time(c.count, c.is5994 ? kFrameRate_VideoNTSC_HD : kFrameRate_VideoNTSC));
  }
}

TEST(TimecodeFieldsTest, EveryFrameOfADayRoundTripsThroughDropFrameFields) {
  // Both variants must pass: 2589408 frames a day at 29.97 and twice as many at 59.94.
  for (const bool is5994 : {false, true}) {
    const DropFrameCounting& counting = DropFrameCountingFor(is5994);
    const int64_t framesPerDay = 24 * counting.framesPerHour;
    TimecodeFields previous;
    for (int64_t count = 0; count < framesPerDay; ++count) {
      const TimecodeFields fields = DropFrameSplit(static_cast<uint64_t>(count), counting);
      // Plain comparisons with FAIL keep millions of iterations cheap, and FAIL leaves the test at
      // the first bad frame instead of reporting each one.
      if (DropFrameJoin(fields, counting) != count) {
        FAIL() << "frame " << count << (is5994 ? " at 59.94" : " at 29.97");
      }
      // No frame number that drop-frame counting skips is ever produced.
      if (fields.minutes % 10 != 0 && fields.seconds == 0 && fields.frames < counting.dropCount) {
        FAIL() << "dropped number at frame " << count;
      }
      previous = fields;
    }
    // The last frame must carry the highest number of every field. This catches a split that
    // round-trips but ends the day at the wrong place.
    EXPECT_EQ(previous, Fields(23, 59, 59, counting.nominalFramesPerSecond - 1));
  }
}

TEST(TimecodeFieldsTest, HMSFToTimeWrapsIntoADay) {
  struct Case {
    TimecodeFields fields;
    uint32_t mode;
    Time time;
  };
  // Only times beyond 24 hours wrap: 25 h becomes 1 h and 49 h becomes 1 h, while exactly 24 h is
  // kept. The sign survives the wrap. In the frame-count mode the hours, minutes and seconds are
  // ignored, so 9, 9, 9, 7 is simply frame 7.
  const Case cases[] = {
      {Fields(25, 0, 0, 0), kDisplayMode_VideoPAL, Time(3600.0)},
      {Fields(24, 0, 0, 0), kDisplayMode_VideoPAL, Time(86400.0)},
      {Fields(25, 0, 0, 0, true), kDisplayMode_VideoPAL, Time(-3600.0)},
      {Fields(24, 0, 0, 0, true), kDisplayMode_VideoPAL, Time(-86400.0)},
      {Fields(49, 0, 0, 0), kDisplayMode_VideoPAL, Time(3600.0)},
      {Fields(0, 0, 1, 25), kDisplayMode_VideoPAL, Time(2.0)},  // frames are not checked
      // An hour of 1001-based frames is a little less than an hour of time.
      {Fields(0, 59, 56, 12), kDisplayMode_VideoNTSC_NonDropFrame, Time(107892, kFrameRate_VideoNTSC)},
      {Fields(0, 59, 56, 9), kDisplayMode_23976, Time(86313, kFrameRate_23976)},
      {Fields(1, 0, 0, 0), kDisplayMode_VideoNTSC_DropFrame, Time(107892, kFrameRate_VideoNTSC)},
      {Fields(0, 0, 1, 500), kDisplayMode_Milliseconds, Time(1.5)},
      {Fields(9, 9, 9, 7), kDisplayMode_Frames, Time(7, kFrameRate_VideoPAL)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fields.hours << " h, mode " << c.mode);
    EXPECT_EQ(HMSFToTime(c.fields, kFrameRate_VideoPAL, c.mode), c.time);
  }
  // Extreme times land inside the day too, on the same time of day.
  const int64_t day = k24Hours.GetTicks();
  // INT64_MIN has no positive counterpart, so a wrap that negated its input first would overflow
  // here.
  for (const int64_t ticks : {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}) {
    const Time wrapped = WrapInto24Hours(Time(ticks));
    // Both limits are inclusive, matching the rule that a full day is not reduced to zero.
    EXPECT_LE(wrapped, k24Hours);
    EXPECT_GE(wrapped, kNegative24Hours);
    // Wrapping may remove whole days only, so the difference has to be a multiple of 86400 s in
    // ticks.
    EXPECT_EQ((ticks - wrapped.GetTicks()) % day, 0);
  }
}

TEST(TimecodeFieldsTest, CountBackFromMidnight) {
  struct Case {
    TimecodeFields magnitude;
    uint32_t mode;
    TimecodeFields shown;
  };
  // The result is 24 hours minus the magnitude: 1:30:00:00 becomes 22:30:00:00. Both zero and a
  // full day give 0:00:00:00, never 24:00:00:00. In drop-frame modes the result must also be a
  // frame number that exists.
  const Case cases[] = {
      {Fields(0, 0, 1, 0), kDisplayMode_VideoPAL, Fields(23, 59, 59, 0)},
      {Fields(0, 0, 0, 1), kDisplayMode_VideoPAL, Fields(23, 59, 59, 24)},
      {Fields(1, 30, 0, 0), kDisplayMode_VideoPAL, Fields(22, 30, 0, 0)},
      {Fields(0, 0, 0, 0), kDisplayMode_VideoPAL, Fields(0, 0, 0, 0)},
      {Fields(24, 0, 0, 0), kDisplayMode_VideoPAL, Fields(0, 0, 0, 0)},
      {Fields(0, 0, 0, 1), kDisplayMode_VideoNTSC_DropFrame, Fields(23, 59, 59, 29)},
      {Fields(0, 0, 1, 0), kDisplayMode_VideoNTSC_DropFrame, Fields(23, 59, 59, 0)},
      // 23;59;00;02 is the frame one drop-frame minute (1798 frames) before midnight.
      {Fields(0, 0, 59, 28), kDisplayMode_VideoNTSC_DropFrame, Fields(23, 59, 0, 2)},
      {Fields(0, 0, 0, 1), kDisplayMode_VideoNTSC_HD_DropFrame, Fields(23, 59, 59, 59)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " frames " << c.magnitude.frames);
    // The caller supplies the nominal count, so it is looked up from the same mode; a mismatch
    // would borrow the wrong number of frames from a second.
    const int64_t fps = GetCountingValues(c.mode, kFrameRate_VideoPAL).framesPerSecond;
    EXPECT_EQ(CountBackFromMidnight(c.magnitude, c.mode, fps), c.shown);
  }
}

}  // namespace
