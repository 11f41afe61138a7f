// The operating-system services behind file specifications, folders,
// temporary names, modules and the system services. They live in section 2
// of FileUtils_Posix.cpp, the one unit of src/files that calls the system;
// the units above them keep to path text and the library's own rules.
//
// Paths here are UTF-8 texts as the file system stores them. Every function
// reports failure by its result and never throws, except for allocation.
#pragma once

#include <zorfoundation/Files.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string_view>

namespace ZORFoundation::files {

// ---- Time and randomness ------------------------------------------------------

// A point in time: seconds since the epoch and the nanoseconds of that second.
struct Instant {
  int64_t seconds = 0;
  int32_t nanoseconds = 0;
};

// The current wall-clock time; false when the clock cannot be read.
bool CurrentInstant(Instant* now);

// The calendar fields of `seconds` in the system time zone; false when the
// time cannot be represented.
bool LocalCalendar(int64_t seconds, std::tm* calendar);

// The record of `when` in the system time zone: kind 2, the calendar fields,
// and the nanoseconds as 1/1024 s. False (record untouched) when the time
// cannot be represented.
bool LocalDateTime(const Instant& when, Korvanta::VDateTime* record);

// Fills `count` bytes with random bytes from the kernel; false on failure.
bool FillRandom(void* bytes, size_t count);

}  // namespace ZORFoundation::files
