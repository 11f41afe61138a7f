/*
 * Checks the text that Timecode::GetString produces for a time, rate, display mode and style. Each
 * table row passes through MakeTimecode, which builds a Timecode from the row, and the result is
 * compared with a UTF-16 literal. One table covers ordinary rendering, another negative times
 * written without a sign, and a last test pushes extreme ticks and rates through the formatter to
 * bound the length of its output.
 */
#include <zorfoundation/Time.h>

#include <gtest/gtest.h>

namespace {

using namespace ZOR;
using namespace ZOR::FrameRates;

struct StyleFlags {
  int32_t hoursDisplay = 1;
  bool suppressLeadingZeros = false;
  bool showSign = false;
};
const StyleFlags kPlain;
const StyleFlags kSigned{1, false, true};
const StyleFlags kUnpadded{1, true, false};
const StyleFlags kNoHours{0, false, false};

// Rows are brace-initialised by position, so the member order must match the tables.
struct Case {
  uint32_t mode;
  Time time;
  FrameRate rate;
  StyleFlags flags;
  const char16_t* text;
};

// Style members that StyleFlags does not cover keep the defaults of Timecode::Style.
Timecode MakeTimecode(const Case& c) {
  Timecode::Style style;
  style.mHoursDisplay = c.flags.hoursDisplay;
  style.mSuppressLeadingZeros = c.flags.suppressLeadingZeros;
  style.mShowSign = c.flags.showSign;
  return Timecode(c.time, c.rate, c.mode, style);
}

const Time kHour(3600.0);
const Time kSecond(1.0);
// A thousandth of the 254016000000 ticks in a second, so millisecond offsets are exact.
const FrameRate kMillisecond = FrameRate::Create(254016000);

TEST(TimecodeFormatTest, Renderings) {
  // Drop-frame modes separate with semicolons, mode 201 puts a dot before its milliseconds, and
  // the feet modes write feet+frames. Ten seconds of film are 240 frames: 6 feet at 40 frames each
  // in mode 111, 15 feet at 16 each in mode 112. Zero gets no sign even when signs are on, while
  // frame counts and feet write the minus even when they are off. Hours wrap at 24, so kTime_Max,
  // 100 hours, shows 04.
  const Case cases[] = {
      {102, kTime_Zero, kFrameRate_VideoNTSC, kPlain, u"00;00;00;00"},
      {102, kHour, kFrameRate_VideoNTSC, kPlain, u"01;00;00;00"},
      {102, Time(1800, kFrameRate_VideoNTSC), kFrameRate_VideoNTSC, kPlain, u"00;01;00;02"},
      {103, kHour, kFrameRate_VideoNTSC, kPlain, u"00:59:56:12"},
      {106, Time(3600, kFrameRate_VideoNTSC_HD), kFrameRate_VideoNTSC_HD, kPlain, u"00;01;00;04"},
      {101, kSecond, kFrameRate_VideoPAL, kPlain, u"00:00:01:00"},
      {100, Time(3661.0) + Time(5, kFrameRate_Film24), kFrameRate_Film24, kPlain, u"01:01:01:05"},
      {110, kHour, kFrameRate_23976, kPlain, u"00:59:56:09"},
      {201, Time(1.5), kFrameRate_VideoPAL, kPlain, u"00:00:01.500"},
      {201, kSecond + Time(5, kMillisecond), kFrameRate_VideoPAL, kPlain,
       u"00:00:01.005"},
      {200, Time(1.5), kFrameRate_Audio48000, kPlain, u"00:00:01:24000"},
      {200, Time(0.5), kFrameRate_Audio192000, kPlain, u"00:00:00:96000"},  // unpadded
      {200, Time(1, kFrameRate_Audio192000), kFrameRate_Audio192000, kPlain, u"00:00:00:1"},
      {109, kSecond, kFrameRate_VideoPAL, kPlain, u"25"},
      {109, -kSecond, kFrameRate_VideoPAL, kPlain, u"-25"},
      {109, -kSecond, kFrameRate_VideoPAL, kSigned, u"-25"},
      {109, kSecond, kFrameRate_VideoPAL, kSigned, u"+25"},
      {111, Time(10.0), kFrameRate_Film24, kPlain, u"6+00"},
      {112, Time(10.0), kFrameRate_Film24, kPlain, u"15+00"},
      {112, Time(-10.5), kFrameRate_Film24, kPlain, u"-15+12"},
      {112, Time(-10.5), kFrameRate_Film24, kSigned, u"-15+12"},
      {111, Time(10.0), kFrameRate_Film24, kSigned, u"+6+00"},
      {112, Time(0.5), kFrameRate_Film24, kUnpadded, u"0+12"},
      {101, kSecond, kFrameRate_VideoPAL, kSigned, u"+00:00:01:00"},
      {101, -kSecond, kFrameRate_VideoPAL, kSigned, u"-00:00:01:00"},
      {101, kTime_Zero, kFrameRate_VideoPAL, kSigned, u"00:00:00:00"},
      {102, kTime_Zero, kFrameRate_VideoNTSC, kSigned, u"00;00;00;00"},
      {109, kTime_Zero, kFrameRate_VideoPAL, kSigned, u"0"},
      {101, kSecond, kFrameRate_VideoPAL, kUnpadded, u"0:0:1:0"},
      {201, Time(3723.0) + Time(4, kMillisecond), kFrameRate_VideoPAL, kUnpadded, u"1:2:3.4"},
      {101, Time(60.0), kFrameRate_VideoPAL, kNoHours, u"01:00:00"},
      {201, kSecond, kFrameRate_VideoPAL, kNoHours, u"00:01.000"},
      {101, Time(25 * 3600.0), kFrameRate_VideoPAL, kPlain, u"01:00:00:00"},
      {101, kTime_Max, kFrameRate_VideoPAL, kPlain, u"04:00:00:00"},
      {201, Time(5, kMillisecond), kFrameRate_VideoPAL, kPlain, u"00:00:00.005"},
      {201, Time(50, kMillisecond), kFrameRate_VideoPAL, kPlain, u"00:00:00.050"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.time << " s");
    EXPECT_EQ(MakeTimecode(c).GetString(), c.text);
  }
}

TEST(TimecodeFormatTest, UnsignedNegativeTimesShowTheTimeOfDay) {
  // Without a sign, the field modes show how far before midnight the time lies. One tick before
  // zero still truncates to frame 0, so it shows 00:00:00:00 rather than the last frame of the
  // day. Going back 1799 drop-frame frames lands on 23;58;59;29, because minute 59 starts at
  // number 02 and holds only 1798 frames.
  const Case cases[] = {
      {101, -kSecond, kFrameRate_VideoPAL, kPlain, u"23:59:59:00"},
      {101, Time(-1, kFrameRate_VideoPAL), kFrameRate_VideoPAL, kPlain, u"23:59:59:24"},
      {101, Time(-5400.0), kFrameRate_VideoPAL, kPlain, u"22:30:00:00"},
      {101, -kSecond, kFrameRate_VideoPAL, kNoHours, u"59:59:00"},
      {101, Time(int64_t{-1}), kFrameRate_VideoPAL, kPlain, u"00:00:00:00"},  // frame 0
      {101, Time(-86400.0), kFrameRate_VideoPAL, kPlain, u"00:00:00:00"},
      {102, Time(-1, kFrameRate_VideoNTSC), kFrameRate_VideoNTSC, kPlain, u"23;59;59;29"},
      {102, Time(-1798, kFrameRate_VideoNTSC), kFrameRate_VideoNTSC, kPlain, u"23;59;00;02"},
      {102, Time(-1799, kFrameRate_VideoNTSC), kFrameRate_VideoNTSC, kPlain, u"23;58;59;29"},
      {106, Time(-1, kFrameRate_VideoNTSC_HD), kFrameRate_VideoNTSC_HD, kPlain, u"23;59;59;59"},
      {201, Time(-1, kMillisecond), kFrameRate_VideoPAL, kPlain, u"23:59:59.999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.time << " s");
    EXPECT_EQ(MakeTimecode(c).GetString(), c.text);
  }
}

TEST(TimecodeFormatTest, ExtremeTimesFormatWithinBounds) {
  // The combinations cover both tick limits with a one-tick frame, a reversed one-tick frame and
  // no rate at all, where quotients are largest, overflow or do not exist.
  for (const int64_t ticks : {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}) {
    for (const uint32_t mode : {101u, 102u, 109u, 112u, 200u, 201u}) {
      for (const FrameRate rate : {FrameRate::Create(1), FrameRate::Create(-1), kFrameRate_Zero}) {
        for (const StyleFlags& flags : {kPlain, kSigned}) {
          // The expected text is left empty because MakeTimecode does not read it.
          const UTF16String text = MakeTimecode({mode, Time(ticks), rate, flags, u""}).GetString();
          EXPECT_FALSE(text.empty());
          // The bound catches runaway digits; the longest plain count, INT64_MIN, takes 20
          // characters.
          EXPECT_LT(text.size(), 64u);
        }
      }
    }
  }
  // The magnitude of INT64_MIN does not fit in int64_t, so the digits cannot come from a simple
  // negation.
  EXPECT_EQ(Timecode(Time(std::numeric_limits<int64_t>::min()), FrameRate::Create(1), 109).GetString(),
            u"-9223372036854775808");
}

}  // namespace
