/*
 * Tests VReplace, which expands placeholders such as ^1 in a pattern with typed arguments, one
 * type letter per argument. The Replace helper makes two calls, one with no buffer to measure and
 * one to fill, and most tests go through it. Tests of partial output call VReplace directly, since
 * the helper returns no text after a failure.
 */
#include <gtest/gtest.h>
#include <zorfoundation/Text.h>

#include <vector>

using namespace Korvanta::StringUtils;

namespace {

// VReplace takes the type letters as unsigned char, so plain literals need this cast.
const unsigned char* Types(const char* letters) {
  return reinterpret_cast<const unsigned char*>(letters);
}

// `text` is empty when `result` is not success, so check `result` first where failure is possible.
struct Replaced {
  uint32_t result;
  UTF16String text;
};

// Measures, then fills a buffer of exactly length + 1 units, checks that the
// two calls agree and that the terminator is in place, and returns the text.
template <class... Arguments>
Replaced Replace(const char16_t* pattern, const char* types, Arguments... arguments) {
  uint32_t measured = 12345;  // the value on entry must not matter
  const uint32_t result = VReplace(pattern, nullptr, &measured, Types(types), arguments...);
  if (result != ZOR::kResultSuccess) return {result, UTF16String()};
  // The "#" filling makes a missing terminator visible, and the exact size leaves no slack for an
  // extra unit.
  std::vector<char16_t> buffer(measured + 1, u'#');
  uint32_t filled = 0;
  EXPECT_EQ(VReplace(pattern, buffer.data(), &filled, Types(types), arguments...), result);
  EXPECT_EQ(filled, measured);
  EXPECT_EQ(buffer[measured], 0);
  return {result, UTF16String(buffer.data(), measured)};
}

TEST(ReplaceTest, PlaceholdersTakeTheirArgumentsInAnyOrder) {
  const Replaced swapped = Replace(u"^2 ^1", "ii", 3, 7);
  EXPECT_EQ(swapped.result, 0u);
  EXPECT_EQ(swapped.text, u"7 3");
  EXPECT_EQ(Replace(u"^2 of ^1", "ii", 7, 3).text, u"3 of 7");
  EXPECT_EQ(Replace(u"^1^1-^1", "w", u"ab").text, u"abab-ab");
  EXPECT_EQ(Replace(u"only ^2", "iw", 1, u"two").text, u"only two");  // ^1 unused
}

// Zeros after the caret are consumed as part of the number. "^00b" therefore reads number 0, keeps
// the caret and loses the zeros, while "^01" is placeholder 1. In "^^1" the first caret has no
// digit after it and stays, and the second starts a placeholder.
TEST(ReplaceTest, MarkersWithoutANumberStayLiteral) {
  const struct {
    const char16_t* pattern;
    const char16_t* expected;
  } cases[] = {
      {u"a^", u"a^"}, {u"^", u"^"},         {u"^x", u"^x"},
      {u"^0", u"^"},  {u"a^00b", u"a^b"},   {u"^^1", u"^A"},
      {u"^01", u"A"}, {u"plain", u"plain"}, {u"^0000000000000000000000001", u"A"},
  };
  for (const auto& c : cases) {
    const Replaced replaced = Replace(c.pattern, "w", u"A");
    EXPECT_EQ(replaced.result, 0u) << VUTF16ToUTF8(c.pattern);
    EXPECT_EQ(replaced.text, c.expected) << VUTF16ToUTF8(c.pattern);
  }
}

// Digits are read greedily: "^12" is the twelfth argument, not the first followed by "2".
TEST(ReplaceTest, MultiDigitPlaceholdersReadEveryDigit) {
  const char* twelve = "iiiiiiiiiiii";
  EXPECT_EQ(
      Replace(u"^12|^1|^10", twelve, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112)
          .text,
      u"112|101|110");
  EXPECT_EQ(Replace(u"^13", twelve, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12).result,
            ZOR::kResultInvalidArgument);
}

TEST(ReplaceTest, EachTypeLetterHasItsText) {
  // The calls run while the table is built, so the helper's own checks have finished before the
  // loop starts.
  const struct {
    Replaced replaced;
    const char16_t* expected;
  } cases[] = {
      {Replace(u"^1", "d", 2.5), u"2.500"},
      {Replace(u"^1", "d", -0.125), u"-0.125"},
      {Replace(u"^1", "h", 255), u"FF"},
      {Replace(u"^1", "h", -1), u"FFFFFFFF"},
      {Replace(u"^1", "i", -5), u"-5"},
      {Replace(u"^1", "i", INT32_MIN), u"-2147483648"},
      {Replace(u"^1", "u", 4294967295u), u"4294967295"},
      {Replace(u"^1", "w", u"\u00E9t\u00E9"), u"\u00E9t\u00E9"},
      {Replace(u"^1", "w", u""), u""},
      {Replace(u"<^1|^2|^3>", "uwd", 9u, u"x", 1.0), u"<9|x|1.000>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.replaced.result, 0u);
    EXPECT_EQ(c.replaced.text, c.expected);
  }
}

TEST(ReplaceTest, EmptyTypesCopyAPlainPattern) {
  EXPECT_EQ(Replace(u"no placeholders", "").text, u"no placeholders");
  EXPECT_EQ(Replace(u"a^0b^", "").text, u"a^b^");
  EXPECT_EQ(Replace(u"^1", "").result, ZOR::kResultInvalidArgument);
}

// The whole type string is checked before the pattern is copied: "ix" fails although the pattern
// uses only ^1. The pattern starts with "ab", so output written too early would overwrite the "#"
// in buffer[0].
TEST(ReplaceTest, BadArgumentsFailBeforeAnyOutput) {
  const struct {
    const char* name;
    const char* types;
  } cases[] = {
      {"unknown letter", "x"},
      {"unknown letter after a good one", "ix"},
      {"capital letter", "I"},
  };
  char16_t buffer[8] = {u'#'};
  uint32_t length = 99;
  for (const auto& c : cases) {
    // Set again for each case, so that a 0 afterwards must come from this call.
    length = 99;
    EXPECT_EQ(VReplace(u"ab^1", buffer, &length, Types(c.types), 1, 2), ZOR::kResultInvalidArgument)
        << c.name;
    EXPECT_EQ(length, 0u) << c.name;
    EXPECT_EQ(buffer[0], u'#') << c.name;
  }
  length = 99;
  EXPECT_EQ(VReplace(u"ab^1", buffer, &length, Types("w"), static_cast<const char16_t*>(nullptr)),
            ZOR::kResultInvalidArgument);  // a null text argument
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(buffer[0], u'#');
}

TEST(ReplaceTest, InvalidCallsAreRefused) {
  uint32_t length = 0;
  EXPECT_EQ(VReplace(u"", nullptr, &length, Types("")), ZOR::kResultInvalidArgument);
  EXPECT_EQ(VReplace(u"a", nullptr, nullptr, Types("")), ZOR::kResultInvalidArgument);
  EXPECT_EQ(VReplace(u"a", nullptr, &length, nullptr), ZOR::kResultInvalidArgument);
  // A null pattern throws, unlike the other bad arguments here, which are reported through the
  // result.
  try {
    VReplace(nullptr, nullptr, &length, Types(""));
    ADD_FAILURE() << "a null pattern did not throw";
  } catch (const ZOR::ZORVRException& e) {
    EXPECT_EQ(e.Code(), ZOR::kResultNullPointer);
  }
}

// Placeholder numbers are checked only when reached. "ab" is already written and counted when ^3
// finds just two arguments, so after this failure `length` tells how much of the buffer was
// filled.
TEST(ReplaceTest, APlaceholderBeyondTheArgumentsFailsAfterTheTextBeforeIt) {
  char16_t buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  uint32_t length = 0;
  EXPECT_EQ(VReplace(u"ab^3cd", buffer, &length, Types("ii"), 1, 2), ZOR::kResultInvalidArgument);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(UTF16String(buffer, 3), u"ab#");  // no terminator after a failure
  // A number with more digits than any integer holds is simply too large.
  EXPECT_EQ(Replace(u"^99999999999999999999999999999999", "i", 1).result,
            ZOR::kResultInvalidArgument);
}

}  // namespace
