/*
 * Checks number formatting and parsing against exact text and values. ConvertFloatToString drops
 * trailing zeros and writes into a buffer of fixed capacity, while VNumberToUTF16 keeps the
 * requested number of decimals. VUTF16ToNumber reads a number at the start of a text and yields 0
 * when there is none.
 */
#include <gtest/gtest.h>
#include <zorfoundation/Text.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

using namespace Korvanta::StringUtils;

namespace {

// One zero stays after the point unless no decimals were asked for, and a negative digit count
// acts like 0. 0.125 is an exact tie and goes to the even "0.12", while 1.05 is stored slightly
// above the tie and becomes "1.1".
TEST(NumberTextTest, ConvertFloatToStringTrimsTrailingZeros) {
  const struct {
    double value;
    int32_t digits;
    const char* expected;
  } cases[] = {
      {2.5, 4, "2.5"},      {2.0, 4, "2.0"},        {2.0, 1, "2.0"},   {3.14159, 2, "3.14"},
      {10.0, 0, "10"},      {100.0, 3, "100.0"},    {-0.5, 2, "-0.5"}, {0.125, 2, "0.12"},
      {1.05, 1, "1.1"},     {7.0, -3, "7"},         {0.0, 6, "0.0"},   {1234.5678, 8, "1234.5678"},
      {INFINITY, 3, "inf"}, {-INFINITY, 0, "-inf"},
  };
  for (const auto& c : cases) {
    char buffer[Korvanta::kFloatTextCapacity];
    Korvanta::ConvertFloatToString(buffer, c.value, c.digits);
    EXPECT_STREQ(buffer, c.expected) << c.value << " with " << c.digits;
    EXPECT_EQ(Korvanta::ConvertFloatToString(c.value, c.digits), c.expected);
  }
}

TEST(NumberTextTest, ConvertFloatToStringFitsTheLargestValuesInTheCapacity) {
  // A heap buffer of exactly the documented size, so that ASan sees any overrun.
  std::vector<char> buffer(Korvanta::kFloatTextCapacity);
  Korvanta::ConvertFloatToString(buffer.data(), -DBL_MAX, 1000000);  // digits are clamped
  const std::string text(buffer.data());
  // Sign, 309 integer digits, point and one zero.
  ASSERT_EQ(text.size(), 1 + 309 + 1 + 1u);  // all trailing zeros but one dropped
  EXPECT_EQ(text.substr(0, 6), "-17976");
  EXPECT_EQ(text.substr(text.size() - 2), ".0");

  Korvanta::ConvertFloatToString(buffer.data(), DBL_MIN, Korvanta::kFloatTextMaxDigits);
  EXPECT_STREQ(buffer.data(), "0.0");  // a hundred zeros, all but one dropped
}

// Leading blanks and a sign are accepted, but other text before the number gives 0. An overflowing
// number such as "1e999" also gives 0, not infinity.
TEST(NumberTextTest, VUTF16ToNumberReadsTheLeadingNumber) {
  const struct {
    const char16_t* text;
    double expected;
  } cases[] = {
      {u"", 0.0},   {u"abc", 0.0},    {u"x12", 0.0}, {u"12.5xyz", 12.5}, {u"  -3.25", -3.25},
      {u"+4", 4.0}, {u"1e3", 1000.0}, {u"7 8", 7.0}, {u"1e999", 0.0},    {u"\u00E912", 0.0},
      // Words that begin like "inf" or "nan" are text, not numbers.
      {u"Info", 0.0}, {u"nancy", 0.0}, {u" -inf", 0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(VUTF16ToNumber(c.text), c.expected) << VUTF16ToUTF8(c.text);
}

TEST(NumberTextTest, NumbersBecomeUTF16Text) {
  EXPECT_EQ(VNumberToUTF16(int32_t{-42}), u"-42");
  EXPECT_EQ(VNumberToUTF16(uint32_t{4294967295u}), u"4294967295");
  EXPECT_EQ(VNumberToUTF16(std::numeric_limits<int64_t>::min()), u"-9223372036854775808");
  EXPECT_EQ(VNumberToUTF16(uint64_t{18446744073709551615u}), u"18446744073709551615");
  EXPECT_EQ(VNumberToUTF16(2.5, 3), u"2.500");
  EXPECT_EQ(VNumberToUTF16(-1.0, 0), u"-1");
  EXPECT_EQ(VNumberToUTF16(0.0, 2), u"0.00");
  EXPECT_EQ(VNumberToHexUTF16(255), u"FF");
  // A negative value is shown as its 32-bit two's complement pattern.
  EXPECT_EQ(VNumberToHexUTF16(-1), u"FFFFFFFF");
  EXPECT_EQ(VNumberToHexUTF16(0), u"0");
}

}  // namespace
