/*
 * Checks byte reversal at compile time for single integers and at run time for raw buffers and
 * UTF-16 strings, both changed in place.
 */
#include <zorfoundation/IO.h>

#include <gtest/gtest.h>

namespace {

using namespace Korvanta;

static_assert(FlipShortBytes(0x0102) == 0x0201);
static_assert(FlipIntBytes(0x01020304u) == 0x04030201u);
static_assert(FlipInteger(0x000000FF) == static_cast<int32_t>(0xFF000000u));
// 0x0080 becomes 0x8000, which reads as -32768 in a signed 16-bit value.
static_assert(FlipShort(0x0080) == -32768);

TEST(ByteOrder, FlipReversesInPlace) {
  struct Case {
    std::vector<unsigned char> input, expected;
  };
  const Case cases[] = {
      {{}, {}}, {{1}, {1}}, {{1, 2}, {2, 1}}, {{1, 2, 3}, {3, 2, 1}}, {{1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> bytes = c.input;
    Flip(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(bytes, c.expected);
  }
  unsigned char pair[2] = {1, 2};
  // A negative count leaves the pair alone.
  Flip(pair, -2);
  EXPECT_EQ(pair[0], 1);
  Flip(nullptr, 4);
}

TEST(ByteOrder, FlipStringSwapsEveryUnit) {
  UTF16String text = u"\u0102\u00FFa";
  EXPECT_EQ(FlipString(text), text.data());
  EXPECT_EQ(text, u"\u0201\uFF00\u6100");
}

}  // namespace
