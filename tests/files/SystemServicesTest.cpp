#include <zorfoundation/Files.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <iomanip>
#include <set>
#include <sstream>
#include <thread>

#include "files/DateTimeExpectations.h"

using Korvanta::VDateTime;
using Korvanta::WaitableObject;

namespace {

// The second of the clock the library reads. std::time may read a coarser
// clock that lags it by a few milliseconds, so it could name the previous
// second just after the library's clock moved on.
std::time_t RealtimeSeconds() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

std::tm LocalNow(std::time_t* now) {
  *now = RealtimeSeconds();
  std::tm calendar;
  localtime_r(now, &calendar);
  return calendar;
}

// The text GetSystemTimeAsString should give for `when`, through the same
// locale rule, as UTF-16 (the expected texts here are within the BMP).
UTF16String ShortDateTime(std::time_t when) {
  std::tm calendar;
  localtime_r(&when, &calendar);
  std::wostringstream text;
  text.imbue(baltrun::Locale::Native());
  text << std::put_time(&calendar, L"%x %X");
  UTF16String out;
  for (wchar_t unit : text.str()) out.push_back(static_cast<char16_t>(unit));
  return out;
}

}  // namespace

TEST(SystemTime, RecordHoldsTheLocalTimeInWholeSeconds) {
  VDateTime record;
  record.fraction = 777;
  std::time_t before;
  std::tm expected = LocalNow(&before);
  Korvanta::TimeUtils::GetSystemTime(&record);
  std::time_t after = RealtimeSeconds();
  if (after != before) GTEST_SKIP() << "the second changed during the test";

  zortest::ExpectLocalCalendar(record, expected);
  EXPECT_EQ(record.fraction, 0);

  Korvanta::TimeUtils::GetSystemTime(nullptr);  // ignored
}

TEST(SystemTime, TextIsTheShortDateAndTimeOfTheLocale) {
  std::time_t before = RealtimeSeconds();
  UTF16String text = Korvanta::TimeUtils::GetSystemTimeAsString();
  std::time_t after = RealtimeSeconds();
  EXPECT_FALSE(text.empty());
  EXPECT_TRUE(text == ShortDateTime(before) || text == ShortDateTime(after));
}

TEST(GUID, NullPointerIsRefused) {
  EXPECT_EQ(Korvanta::VGenerateGUID(nullptr), ZOR::kResultNullPointer);
}

TEST(GUID, IdentifiersAreFreshVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    Korvanta::_VGUID id;
    ASSERT_EQ(Korvanta::VGenerateGUID(&id), ZOR::kResultSuccess);
    EXPECT_EQ(id.bytes[6] & 0xF0, 0x40);
    EXPECT_EQ(id.bytes[8] & 0xC0, 0x80);
    seen.emplace(reinterpret_cast<const char*>(id.bytes), sizeof id.bytes);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(WaitableObject, SignalFromAnotherThreadWakesTheWaiter) {
  WaitableObject event;
  std::thread signaller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event.Signal();
  });
  EXPECT_EQ(event.WaitForSignal(WaitableObject::kWaitForever), WaitableObject::kSignalled);
  signaller.join();
}

TEST(WaitableObject, WaitRunsOutOfTime) {
  WaitableObject event;
  EXPECT_EQ(event.WaitForSignal(30), WaitableObject::kTimedOut);
  EXPECT_EQ(event.WaitForSignal(-5), WaitableObject::kTimedOut);  // only looks
}

TEST(WaitableObject, WaitConsumesTheSignalAndSignalsMerge) {
  WaitableObject event;
  event.Signal();
  event.Signal();
  EXPECT_EQ(event.WaitForSignal(0), WaitableObject::kSignalled);
  EXPECT_EQ(event.WaitForSignal(0), WaitableObject::kTimedOut);
}

TEST(DiskSpace, ReEncodeCheckAlwaysPasses) {
  EXPECT_EQ(Korvanta::CheckReEncodeDiskSpaceRemaining(nullptr, nullptr), 0);
  EXPECT_EQ(Korvanta::CheckReEncodeDiskSpaceRemaining(u"/a", u"/b"), 0);
}
