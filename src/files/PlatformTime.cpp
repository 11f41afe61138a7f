// The clock and the local calendar.
#include "files/PlatformServices.h"

namespace ZORFoundation::files {

// Reads the wall clock and breaks its seconds into local calendar fields, from which LocalDateTime
// fills a VDateTime record. Each step reports failure as false.
bool CurrentInstant(Instant* now) {
  timespec clock;
  if (clock_gettime(CLOCK_REALTIME, &clock) != 0) return false;
  now->seconds = clock.tv_sec;
  now->nanoseconds = static_cast<int32_t>(clock.tv_nsec);
  return true;
}

bool LocalCalendar(int64_t seconds, std::tm* calendar) {
  const time_t time = static_cast<time_t>(seconds);
  return localtime_r(&time, calendar) != nullptr;
}

bool LocalDateTime(const Instant& when, Korvanta::VDateTime* record) {
  std::tm calendar;
  if (!LocalCalendar(when.seconds, &calendar)) return false;
  record->kind = Korvanta::kVDateTimeKindLocal;
  record->day = static_cast<uint8_t>(calendar.tm_mday);
  // tm_mon counts from 0 and tm_year from 1900.
  record->month = static_cast<uint8_t>(calendar.tm_mon + 1);
  record->year = static_cast<uint16_t>(calendar.tm_year + 1900);
  record->hour = static_cast<uint8_t>(calendar.tm_hour);
  record->minute = static_cast<uint8_t>(calendar.tm_min);
  record->second = static_cast<uint8_t>(calendar.tm_sec);
  // Rounds down, so 500'000'000 ns gives 512 and 999'999'999 gives 1023, never 1024. The product
  // needs 64 bits.
  record->fraction = static_cast<uint16_t>(int64_t{when.nanoseconds} * 1024 / 1'000'000'000);
  return true;
}

}  // namespace ZORFoundation::files
