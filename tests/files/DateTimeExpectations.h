// Compares a VDateTime record with the calendar fields it should hold.
#pragma once

#include <zorfoundation/Files.h>

#include <gtest/gtest.h>

#include <ctime>

namespace zortest {

// The record holds kind 2 and the local calendar fields of `expected`.
inline void ExpectLocalCalendar(const Korvanta::VDateTime& record, const std::tm& expected) {
  EXPECT_EQ(record.kind, Korvanta::kVDateTimeKindLocal);
  EXPECT_EQ(record.year, expected.tm_year + 1900);
  EXPECT_EQ(record.month, expected.tm_mon + 1);
  EXPECT_EQ(record.day, expected.tm_mday);
  EXPECT_EQ(record.hour, expected.tm_hour);
  EXPECT_EQ(record.minute, expected.tm_min);
  EXPECT_EQ(record.second, expected.tm_sec);
}

}  // namespace zortest
