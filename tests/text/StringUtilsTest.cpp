/*
 * Covers the UTF-16 helpers: conversion, C-style copying and comparing, searching, parsing and
 * character tests. Most tests run a table of inputs through one function and name the failing row
 * in the message. Null handling differs by function: some throw ZORVRException, others return an
 * empty text, -1, 0 or null. The last test changes the locale shared through VLocale and must put
 * the native one back.
 */
#include <gtest/gtest.h>
#include <zorfoundation/Text.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>

using namespace Korvanta::StringUtils;

namespace {

// Runs `call` and returns the code of the ZORVRException it throws.
uint32_t ThrownCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const ZOR::ZORVRException& e) {
    return e.Code();
  }
  // Reached only when `call` returns normally. An exception of another type is not caught here and
  // ends the calling test.
  ADD_FAILURE() << "no ZORVRException";
  return 0;
}

TEST(StringUtilsTest, ConvertsBetweenUTF16AndUTF8) {
  // The characters need one, two, three and four bytes in UTF-8, and the last one needs a
  // surrogate pair in UTF-16.
  const UTF16String wide = u"Gr\u00FC\u00DFe \u20AC \U0001F600";
  // The literal is split because a hex escape takes in all hex digits that follow, and the "e"
  // would join \x9F.
  const UTF8String narrow =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC \xF0\x9F\x98\x80";
  EXPECT_EQ(VUTF16ToUTF8(wide), narrow);
  EXPECT_EQ(VUTF8ToUTF16(narrow), wide);

  // Old contents show that the output is replaced, not appended to.
  UTF8String narrowOut = "old";
  UTF16String wideOut = u"old";
  EXPECT_EQ(VUTF16ToUTF8(wide, narrowOut), 0u);
  EXPECT_EQ(VUTF8ToUTF16(narrow, wideOut), 0u);
  EXPECT_EQ(narrowOut, narrow);
  EXPECT_EQ(wideOut, wide);

  EXPECT_EQ(VUTF16ToUTF8(UTF16String(1, u'\xD800')), "\xEF\xBF\xBD");  // lone surrogate
  EXPECT_EQ(VUTF8ToUTF16("a\xFF"), u"a\uFFFD");
}

// The byte 0xE9 must widen to 0x00E9; sign extension would give 0xFFE9. The platform variant
// decodes instead, so the two bytes C3 A9 become one unit.
TEST(StringUtilsTest, ConvertsEightBitText) {
  EXPECT_EQ(VAsciiToUTF16("a\xE9"), u"a\u00E9");  // one unit per byte
  EXPECT_EQ(VAsciiToUTF16(nullptr), u"");
  EXPECT_EQ(PlatformStringToUTF16("a\xC3\xA9"), u"a\u00E9");  // taken as UTF-8
  EXPECT_EQ(PlatformStringToUTF16(nullptr), u"");
}

// Bytes after a zero are dropped even when they are not zero: 0x41004344 gives just "A".
TEST(StringUtilsTest, FourCCToUTF16TakesBytesFromTheTopAndStopsAtZero) {
  const struct {
    uint32_t code;
    const char16_t* text;
  } cases[] = {
      {0x41424344, u"ABCD"}, {0x41420000, u"AB"}, {0x41004344, u"A"}, {0x00414243, u""}, {0, u""},
  };
  for (const auto& c : cases) EXPECT_EQ(FourCCToUTF16(c.code), c.text) << std::hex << c.code;
}

TEST(StringUtilsTest, VWLenCountsUnitsBeforeTheTerminator) {
  EXPECT_EQ(VWLen(u""), 0u);
  EXPECT_EQ(VWLen(u"abc"), 3u);
  EXPECT_EQ(VWLen(u"ab\0cd"), 2u);
}

// The null check comes before the meaning of the count: a null source throws even with count 0,
// which otherwise means the whole source.
TEST(StringUtilsTest, NullPointersThrowWithTheNullPointerCode) {
  char16_t buffer[8] = u"ab";
  const std::function<void()> calls[] = {
      [] { VWLen(nullptr); },
      [&] { VWCopy(nullptr, u"a", 0); },
      [&] { VWCopy(buffer, nullptr, 0); },
      [&] { VWStrcat(nullptr, u"a"); },
      [&] { VWStrcat(buffer, nullptr); },
      [] { VWIsEqual(nullptr, u"a", 0); },
      [] { VWIsEqual(u"a", nullptr, 1); },
  };
  for (const auto& call : calls) EXPECT_EQ(ThrownCode(call), ZOR::kResultNullPointer);
  EXPECT_STREQ(ZOR::ZORVRException().what(), "class ZOR::ZORVRException");
}

// Count 0 copies up to the source's terminator. With "abcdef" and count 3 the result is "abc" plus
// a terminator that VWCopy must add itself, since the source has none at that place.
TEST(StringUtilsTest, VWCopyCopiesCountUnitsOrTheWholeSource) {
  const struct {
    const char16_t* source;
    uint32_t count;
    const char16_t* expected;
  } cases[] = {
      {u"abcdef", 3, u"abc"},
      {u"abcdef", 0, u"abcdef"},
      {u"abc", 3, u"abc"},
      {u"ab", 0, u"ab"},
      {u"", 0, u""},
  };
  for (const auto& c : cases) {
    char16_t destination[16];
    // Without a terminator written by VWCopy, the comparison below would read on into the "#"
    // units.
    std::fill(std::begin(destination), std::end(destination), u'#');
    EXPECT_EQ(VWCopy(destination, c.source, c.count), destination);
    EXPECT_EQ(UTF16String(destination), c.expected);
  }
}

TEST(StringUtilsTest, VWCopyWithALargeCountStopsAtTheSourceTerminator) {
  // Exactly three units on the heap: reading a fourth would be caught by ASan.
  auto source = std::make_unique<char16_t[]>(3);
  source[0] = u'a';
  source[1] = u'b';
  source[2] = 0;
  char16_t destination[8];
  std::fill(std::begin(destination), std::end(destination), u'#');
  VWCopy(destination, source.get(), 7);
  EXPECT_EQ(UTF16String(destination), u"ab");
  // The rest is left alone: unlike strncpy, VWCopy does not pad with zeros up to the count.
  EXPECT_EQ(destination[3], u'#');
}

// VWStrcat is given no capacity, so the caller must provide room for both texts and the
// terminator.
TEST(StringUtilsTest, VWStrcatAppendsAtTheTerminator) {
  char16_t destination[16] = u"ab";
  EXPECT_EQ(VWStrcat(destination, u"cd"), destination);
  EXPECT_EQ(UTF16String(destination), u"abcd");
  VWStrcat(destination, u"");
  EXPECT_EQ(UTF16String(destination), u"abcd");
}

// "@[" and "`{" differ by 0x20 in each unit, just as capitals differ from small letters. They lie
// right outside A to Z, so folding by that bit without a range check would wrongly call them
// equal.
TEST(StringUtilsTest, VWIsEqualFoldsOnlyAsciiCapitals) {
  const struct {
    const char16_t* first;
    const char16_t* second;
    unsigned char caseBlind;
    bool equal;
  } cases[] = {
      {u"ABC", u"abc", 0, false},  {u"ABC", u"abc", 1, true},
      {u"abc", u"abc", 0, true},   {u"\u00C4", u"\u00E4", 1, false},
      {u"abc", u"abcd", 1, false}, {u"abcd", u"abc", 0, false},
      {u"", u"", 0, true},         {u"@[", u"`{", 1, false},
      {u"Zz", u"zZ", 1, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VWIsEqual(c.first, c.second, c.caseBlind), c.equal)
        << VUTF16ToUTF8(c.first) << " / " << VUTF16ToUTF8(c.second);
  }
}

// The result is relative to `start`, not to the beginning of the text: "lo" lies at index 3, so a
// search from 2 returns 1. An empty pattern matches at any start up to the length, here 11, but
// not beyond it. "aaab" needs a second try that overlaps the failed first one.
TEST(StringUtilsTest, VUTF16SearchCountsFromStart) {
  const struct {
    const char16_t* text;
    const char16_t* pattern;
    uint32_t start;
    unsigned char caseBlind;
    int32_t expected;
  } cases[] = {
      {u"hello world", u"lo", 2, 0, 1},     {u"hello world", u"lo", 4, 0, -1},
      {u"hello world", u"", 5, 0, 0},       {u"hello world", u"", 11, 0, 0},
      {u"hello world", u"o", 12, 0, -1},    {u"hello world", u"", 12, 0, -1},
      {u"hello world", u"WORLD", 0, 0, -1}, {u"hello world", u"WORLD", 0, 1, 6},
      {u"HeLLo", u"ll", 1, 1, 1},           {u"ab", u"abc", 0, 0, -1},
      {u"aaab", u"aab", 0, 0, 1},           {u"", u"", 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VUTF16Search(c.text, c.pattern, c.start, 0, c.caseBlind), c.expected)
        << VUTF16ToUTF8(c.text) << " / " << VUTF16ToUTF8(c.pattern) << " from " << c.start;
  }
  EXPECT_EQ(VUTF16Search(nullptr, u"a", 0, 0, 0), -1);
  EXPECT_EQ(VUTF16Search(u"a", nullptr, 0, 0, 1), -1);
}

// Base 0 takes the base from the prefix, so "077" is octal 63. Results are clamped to 32 bits even
// where long is wider. The low byte of U+0133 is 0x33, the code of "3", so cutting units down to
// bytes would read 123 instead of 12.
TEST(StringUtilsTest, VWCsToLParsesLikeStrtolWithinThirtyTwoBits) {
  const struct {
    const char16_t* text;
    int32_t base;
    int32_t expected;
  } cases[] = {
      {u"ff", 16, 255},
      {u" -12x", 10, -12},
      {u"+7", 10, 7},
      {u"", 10, 0},
      {u"abc", 10, 0},
      {u"0x1A", 16, 26},
      {u"0x1A", 0, 26},
      {u"077", 0, 63},
      {u"2147483647", 10, INT32_MAX},
      {u"-2147483648", 10, INT32_MIN},
      {u"99999999999", 10, INT32_MAX},               // clamped
      {u"-99999999999999999999999", 10, INT32_MIN},  // clamped
      {u"12\u0133", 10, 12},                         // 0x133 is no digit "3"
      {u"\u0131", 10, 0},                            // nor 0x131 a "1"
      {u"\u0120"
       u"5",
       10, 0},        // nor 0x120 a blank
      {u"12", 1, 0},  // no such base
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VWCsToL(c.text, c.base), c.expected) << VUTF16ToUTF8(c.text) << " base " << c.base;
  }
  EXPECT_EQ(VWCsToL(nullptr, 10), 0);
}

TEST(StringUtilsTest, VWCsToLTakesTextOfAnyLength) {
  // The number lies behind 100000 blanks, so a conversion through a shorter fixed buffer would see
  // no digits and return 0. The long tail of sevens overflows and must clamp.
  const UTF16String longText = UTF16String(100000, u' ') + u"42" + UTF16String(100000, u'7');
  EXPECT_EQ(VWCsToL(longText.c_str(), 10), INT32_MAX);
  EXPECT_EQ(VWCsToL((UTF16String(100000, u' ') + u"-42").c_str(), 10), -42);
}

TEST(StringUtilsTest, StringDuplicateMakesAnOwnedCopy) {
  // unique_ptr to an array frees with delete[], so the copy has to come from new[]. The caller
  // owns it.
  std::unique_ptr<char[]> narrow(StringDuplicate("abc"));
  std::unique_ptr<char16_t[]> wide(StringDuplicate(u"abc"));
  EXPECT_STREQ(narrow.get(), "abc");
  EXPECT_EQ(UTF16String(wide.get()), u"abc");
  // An empty text still yields an array holding its terminator; only null yields null.
  std::unique_ptr<char16_t[]> empty(StringDuplicate(u""));
  EXPECT_EQ(empty[0], 0);
  // The cast picks the overload, as a bare nullptr would fit both.
  EXPECT_EQ(StringDuplicate(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(StringDuplicate(static_cast<const char16_t*>(nullptr)), nullptr);
}

// Only ASCII counts: the full-width digit U+FF11 is no digit, and U+00E9 is not even equal to
// itself in IsEqAlphaUTF16. Despite its name, that function also accepts units that are not
// letters, such as "/".
TEST(StringUtilsTest, CharacterTestsOfThePathCode) {
  const struct {
    char16_t unit;
    bool ascii, alpha, digit;
  } cases[] = {
      {u'a', true, true, false},        {u'Z', true, true, false},
      {u'5', true, false, true},        {u'/', true, false, false},
      {u'\x7F', true, false, false},    {u'\u00E9', false, false, false},
      {u'\uFF11', false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAsciiUTF16(c.unit), c.ascii) << int(c.unit);
    EXPECT_EQ(IsAlphaUTF16(c.unit), c.alpha) << int(c.unit);
    EXPECT_EQ(IsDigitUTF16(c.unit), c.digit) << int(c.unit);
  }
  EXPECT_TRUE(IsEqAlphaUTF16(u'a', u'a', false));
  EXPECT_FALSE(IsEqAlphaUTF16(u'a', u'A', false));
  EXPECT_TRUE(IsEqAlphaUTF16(u'a', u'A', true));
  EXPECT_TRUE(IsEqAlphaUTF16(u'/', u'/', true));
  EXPECT_FALSE(IsEqAlphaUTF16(u'\u00E9', u'\u00E9', false));  // both must be ASCII
  EXPECT_FALSE(IsEqAlphaUTF16(u'\u00C9', u'\u00E9', true));
}

TEST(StringUtilsTest, TextLocaleStartsNativeAndCanBeReplaced) {
  EXPECT_EQ(VLocale().name(), baltrun::Locale::Native().name());
  InitVLocale(std::locale::classic());
  EXPECT_EQ(VLocale().name(), "C");
  // Later users of VLocale, including a repeated run of this test, expect the native locale.
  InitVLocale(baltrun::Locale::Native());
  EXPECT_EQ(VLocale().name(), baltrun::Locale::Native().name());
}

}  // namespace
