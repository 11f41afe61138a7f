/*
 * Checks the value types Time, a signed 64-bit count with 254016000000 ticks to the second, and
 * FrameRate, which stores how many ticks one frame lasts. Expectations mainly compare exact tick
 * counts, because truncation, saturation and wrapping are part of the contract and a tolerance
 * would hide them. Doubles and frame counts enter through the constructors, operators combine
 * them, and GetTicks or GetTicksPerFrame brings the integer back out. The tests share constants
 * but no mutable state, so they do not depend on the order they run in.
 */
#include <zorfoundation/Time.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace {

using namespace ZOR;
using namespace ZOR::FrameRates;

constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();

// The constants are built at compile time with the same truncating
// arithmetic as the run-time constructors.
static_assert(kFrameRate_VideoNTSC.GetTicksPerFrame() == 8475667200);
// The invalid marker is -400000 s, outside the span from kTime_Min to kTime_Max (±360000 s, or 100
// hours), so it cannot collide with a time inside that span.
static_assert(kTime_Invalid < kTime_Min);
static_assert(sizeof(Time) == 8 && sizeof(FrameRate) == 8);
static_assert(std::is_trivially_copyable_v<Time> && std::is_trivially_copyable_v<FrameRate>);

TEST(TimeTest, FrameRateConstantsHoldTheirExactTicks) {
  struct Case {
    FrameRate constant;
    double framesPerSecond;
    int64_t ticksPerFrame;
  };
  // Each tick count is 254016000000 divided by the rate: 25 gives 10160640000, and 30000/1001
  // gives exactly 8475667200. The rate 0 has no finite quotient and maps to the marker
  // kInvalidTicksPerFrame.
  const Case cases[] = {
      {kFrameRate_Video15, 15.0, 16934400000},
      {kFrameRate_23976, 24000.0 / 1001.0, 10594584000},
      {kFrameRate_Film24, 24.0, 10584000000},
      {kFrameRate_VideoPAL, 25.0, 10160640000},
      {kFrameRate_VideoNTSC, 30000.0 / 1001.0, 8475667200},
      {kFrameRate_Video30, 30.0, 8467200000},
      {kFrameRate_VideoPAL_HD, 50.0, 5080320000},
      {kFrameRate_VideoNTSC_HD, 60000.0 / 1001.0, 4237833600},
      {kFrameRate_Video60, 60.0, 4233600000},
      {kFrameRate_Video100, 100.0, 2540160000},
      {kFrameRate_Audio22050, 22050.0, 11520000},
      {kFrameRate_Audio32000, 32000.0, 7938000},
      {kFrameRate_Audio44100, 44100.0, 5760000},
      {kFrameRate_Audio48000, 48000.0, 5292000},
      {kFrameRate_Audio88200, 88200.0, 2880000},
      {kFrameRate_Audio96000, 96000.0, 2646000},
      {kFrameRate_Audio192000, 192000.0, 1323000},
      {kFrameRate_Zero, 0.0, kInvalidTicksPerFrame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.framesPerSecond);
    EXPECT_EQ(c.constant.GetTicksPerFrame(), c.ticksPerFrame);
    // A double read at run time builds the same rate.
    volatile double rate = c.framesPerSecond;
    // The argument is read through a volatile, so the compiler cannot fold the division and the
    // run-time constructor is what gets compared.
    EXPECT_EQ(FrameRate(rate), c.constant);
  }
}

TEST(TimeTest, TimeConstants) {
  EXPECT_EQ(kTime_Zero.GetTicks(), 0);
  EXPECT_EQ(kTime_Max.GetTicks(), 91445760000000000);
  EXPECT_EQ(kTime_Min.GetTicks(), -91445760000000000);
  EXPECT_EQ(kTime_Invalid.GetTicks(), -101606400000000000);
  EXPECT_EQ(-kTime_Max, kTime_Min);
  // Abs changes its object in place, so it needs a mutable copy of the constant.
  Time min = kTime_Min;
  EXPECT_EQ(min.Abs(), kTime_Max);
}

TEST(TimeTest, NoRateValue) {
  EXPECT_EQ(FrameRate(), kFrameRate_Zero);
  EXPECT_EQ(FrameRate(0.0), kFrameRate_Zero);
  // The no-rate value stores INT64_MAX ticks per frame. A plain division would yield about
  // 2.75e-8, so an exact 0.0 shows that the value is recognised.
  EXPECT_EQ(kFrameRate_Zero.GetValue(), 0.0);
  EXPECT_EQ(Time(123456789.0).ToFrame64(kFrameRate_Zero), 0);
}

TEST(TimeTest, ShortDecimalNtscRatesAreNotTheExactOnes) {
  // 254016000000 / 29.97 is about 8475675675.68 and is truncated. That frame is 8475 ticks longer
  // than the exact NTSC one, so the two rates compare unequal.
  EXPECT_EQ(FrameRate(29.97).GetTicksPerFrame(), 8475675675);
  EXPECT_NE(FrameRate(29.97), kFrameRate_VideoNTSC);
  EXPECT_EQ(FrameRate(23.976).GetTicksPerFrame(), 10594594594);
  EXPECT_EQ(FrameRate(59.94).GetTicksPerFrame(), 4237837837);
  EXPECT_EQ(FrameRate(-25.0).GetTicksPerFrame(), -10160640000);  // kept as given
  EXPECT_EQ(FrameRate::Create(42).GetTicksPerFrame(), 42);
  EXPECT_DOUBLE_EQ(kFrameRate_VideoNTSC.GetValue(), 30000.0 / 1001.0);
}

TEST(TimeTest, FrameRatesCompareByRate) {
  EXPECT_TRUE(kFrameRate_Video30 < kFrameRate_Video60);
  // The order is the reverse of the stored ticks: the no-rate value has the largest ticks per
  // frame and still sorts below 15 fps.
  EXPECT_TRUE(kFrameRate_Zero < kFrameRate_Video15);
  EXPECT_TRUE(kFrameRate_Video15 < kFrameRate_Video30);
  EXPECT_TRUE(kFrameRate_Video60 > kFrameRate_Video30);
  EXPECT_TRUE(kFrameRate_Video30 <= kFrameRate_Video30);
  EXPECT_TRUE(kFrameRate_Video30 >= kFrameRate_Video30);
  EXPECT_FALSE(kFrameRate_Video60 <= kFrameRate_Video30);
  EXPECT_TRUE(kFrameRate_Video30 != kFrameRate_VideoNTSC);
}

TEST(TimeTest, ConstructionTruncatesTowardZero) {
  EXPECT_EQ(Time(1.0).GetTicks(), 254016000000);
  EXPECT_EQ(Time(1.5).GetTicks(), 381024000000);
  EXPECT_EQ(Time(0.0).GetTicks(), 0);
  EXPECT_EQ(Time(1e-12).GetTicks(), 0);     // 0.254 ticks
  EXPECT_EQ(Time(-1e-11).GetTicks(), -2);   // -2.54 ticks
  EXPECT_EQ(Time(1, kFrameRate_VideoPAL).GetTicks(), 10160640000);
  EXPECT_EQ(Time::TicksToTime(77), Time(int64_t{77}));
  EXPECT_EQ(Time().GetTicks(), 0);
}

TEST(TimeTest, OutOfRangeDoublesSaturate) {
  EXPECT_EQ(TickArithmetic::Truncate(2.9), 2);
  EXPECT_EQ(TickArithmetic::Truncate(-2.9), -2);
  // 1e30 seconds is far more ticks than int64_t holds, and casting such a double directly is
  // undefined behaviour, so the conversion has to clamp. NaN has no nearest limit and becomes 0.
  EXPECT_EQ(Time(1e30).GetTicks(), kMax64);
  EXPECT_EQ(Time(-1e30).GetTicks(), kMin64);
  EXPECT_EQ(Time(std::nan("")).GetTicks(), 0);
  EXPECT_EQ(Time(std::numeric_limits<double>::infinity()).GetTicks(), kMax64);
  // 254016000000 / 1e-300 overflows to infinity and clamps to INT64_MAX, the same ticks per frame
  // that mean no rate.
  EXPECT_EQ(FrameRate(1e-300), kFrameRate_Zero);  // an endless frame: no rate
  // Division by a double goes through the same clamp, since 5 / 0.0 is infinity; the integer
  // overload gives 0 for a zero divisor instead.
  EXPECT_EQ((Time(int64_t{5}) / 0.0).GetTicks(), kMax64);
}

TEST(TimeTest, FramesTruncateTowardZero) {
  struct Case {
    int64_t ticks;
    FrameRate rate;
    int64_t frame;
    int64_t aligned;
  };
  // The frame is the tick quotient cut toward zero: -15240960000 ticks at 25 fps are -1.5 frames,
  // so the frame is -1 and the aligned time -10160640000. A plain division at kFrameRate_Zero
  // would turn kMax64 into frame 1, so that rate needs its own case.
  const Case cases[] = {
      {10160639999, kFrameRate_VideoPAL, 0, 0},
      {10160640000, kFrameRate_VideoPAL, 1, 10160640000},
      {-1, kFrameRate_VideoPAL, 0, 0},
      {-15240960000, kFrameRate_VideoPAL, -1, -10160640000},
      {254016000000, kFrameRate_VideoNTSC, 29, 29 * 8475667200},
      {12345, kFrameRate_Zero, 0, 0},
      {12345, FrameRate::Create(0), 0, 0},  // 0 ticks per frame counts no frames
      {kMax64, kFrameRate_Zero, 0, 0},      // a frame without end starts at 0
      {kMin64 + 1, kFrameRate_Zero, 0, 0},
      {kMin64, FrameRate::Create(-1), kMin64, kMin64},  // the quotient wraps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    Time time(c.ticks);
    EXPECT_EQ(time.ToFrame64(c.rate), c.frame);
    // Alignment rewrites the time in place, so the frame number is taken from the unaligned ticks
    // beforehand.
    time.AlignToFrame(c.rate);
    EXPECT_EQ(time.GetTicks(), c.aligned);
  }
  const FrameRate oneTick = FrameRate::Create(1);
  // The 32-bit result keeps the low half of the frame number: 2^32 + 5 becomes 5.
  EXPECT_EQ(Time((int64_t{1} << 32) + 5).ToFrame32(oneTick), 5);
  EXPECT_EQ(Time(-1.0).ToFrame32(kFrameRate_VideoPAL), -25);
}

TEST(TimeTest, AddFramesAndFrameConstructorWrap) {
  Time time(1.0);
  time.AddFrames(-25, kFrameRate_VideoPAL);
  EXPECT_EQ(time, kTime_Zero);
  time.AddFrames(3, kFrameRate_Audio48000);
  EXPECT_EQ(time.GetTicks(), 3 * 5292000);
  EXPECT_EQ(Time(2, kFrameRate_Zero).GetTicks(), -2);  // 2 × INT64_MAX wraps
}

TEST(TimeTest, CalculateFrameRate) {
  FrameRate rate = kFrameRate_Video30;
  // One second over 25 frames is 254016000000 / 25 = 10160640000 ticks per frame. The result is
  // written to the reference argument, also when no rate can be formed.
  Time(1.0).CalculateFrameRate(25, rate);
  EXPECT_EQ(rate, kFrameRate_VideoPAL);
  Time(1.0).CalculateFrameRate(0, rate);  // no frames: no rate
  EXPECT_EQ(rate, kFrameRate_Zero);
  // Without this reset the next check would pass on the kFrameRate_Zero left by the call before.
  rate = kFrameRate_Video30;
  kTime_Zero.CalculateFrameRate(25, rate);
  EXPECT_EQ(rate, kFrameRate_Zero);
  Time(1.0).CalculateFrameRate(7, rate);
  EXPECT_EQ(rate.GetTicksPerFrame(), 254016000000 / 7);
}

TEST(TimeTest, Arithmetic) {
  EXPECT_EQ(Time(1.0) / Time(0.5), 2.0);
  EXPECT_EQ(Time(1.0) * 2.5, Time(2.5));
  EXPECT_EQ(Time(int64_t{7}) / 2.0, Time(int64_t{3}));
  EXPECT_EQ(Time(int64_t{-7}) / 2, Time(int64_t{-3}));  // toward zero
  EXPECT_EQ(Time(int64_t{-7}) * 3, Time(int64_t{-21}));
  EXPECT_EQ(Time(int64_t{-7}) * 3u, Time(int64_t{-21}));
  // Sign extension would read the factor as -1 and give -7 ticks instead of 30064771065.
  EXPECT_EQ(Time(int64_t{7}) * uint32_t{0xFFFFFFFF}, Time(int64_t{7} * 0xFFFFFFFF));  // zero-extended
  EXPECT_EQ(Time(int64_t{-8}) / 2u, Time(int64_t{-4}));
  EXPECT_EQ(Time(int64_t{7}) / 0, kTime_Zero);  // dividing by 0 gives 0
  EXPECT_EQ(Time(1.0) + Time(0.5), Time(1.5));
  EXPECT_EQ(Time(1.0) - Time(1.5), Time(-0.5));
  Time time(1.0);
  (time += Time(1.0)) -= Time(0.5);
  EXPECT_EQ(time, Time(1.5));
  (time *= 2) /= 3;
  EXPECT_EQ(time, Time(1.0));
  EXPECT_EQ(Time(kMax64) + Time(int64_t{1}), Time(kMin64));  // wraps
  // The magnitude of INT64_MIN does not fit in int64_t, so both negation and Abs wrap back to the
  // value they started from.
  EXPECT_EQ(-Time(kMin64), Time(kMin64));
  Time most(kMin64);
  EXPECT_EQ(most.Abs(), Time(kMin64));
  Time negative(-2.0);
  // Abs returns a reference to the object it changed, not a new value, which the address
  // comparison proves.
  Time& same = negative.Abs();
  EXPECT_EQ(&same, &negative);
  EXPECT_EQ(negative, Time(2.0));
}

TEST(TimeTest, Comparisons) {
  EXPECT_TRUE(Time(-1.0) < kTime_Zero);
  EXPECT_TRUE(Time(1.0) > Time(0.5));
  EXPECT_TRUE(Time(1.0) >= Time(1.0));
  EXPECT_TRUE(Time(1.0) <= Time(1.0));
  EXPECT_TRUE(Time(1.0) != Time(0.5));
}

TEST(TimeTest, StreamsSecondsWithTheStreamsOwnFormat) {
  std::ostringstream text;
  text << Time(1.5) << ' ' << Time(-0.25) << ' ';
  text.precision(3);
  text << Time(1, kFrameRate_VideoNTSC);
  // One NTSC frame is 1001/30000 s, about 0.033367, and precision 3 rounds it to 0.0334.
  EXPECT_EQ(text.str(), "1.5 -0.25 0.0334");
}

}  // namespace
