/*
 * Tests conversion between UTF-8 and UTF-16, number formatting, and the string streams that write
 * and read numbers. The tables of UTF-8 and UTF-16 cases serve twice: alone, then placed at
 * shifting positions inside longer text, so that block-wise code meets them at each offset. A
 * further test sends the whole code point range, without surrogates, through both directions. The
 * remaining tests pin exact output text and the failure state of extraction.
 */
#include <zorfoundation/CoreLibrary.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using baltrun::utility::AsciiToUTF16;
using baltrun::utility::NumberToHexString;
using baltrun::utility::NumberToString;
using baltrun::utility::UTF16to8;
using baltrun::utility::UTF8to16;
using namespace std::string_literals;

// Shows UTF-16 units in hexadecimal when a comparison fails.
std::string Units(const std::u16string& text) {
  // For "a" followed by U+FFFD the result reads "61 FFFD ", which shows differences that look
  // alike or do not print.
  std::string out;
  for (char16_t unit : text) out += baltrun::utility::UTF16to8(NumberToHexString(unit)) + " ";
  return out;
}

// The UTF-16 side is what decoding must give. For malformed input it holds replacement characters,
// so those rows cannot be run backwards.
struct Utf8Case {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

const std::vector<Utf8Case>& Utf8Cases() {
  // One U+FFFD stands for the longest run that could still have begun a valid sequence. E2 82 at
  // the end is such a run and gives one; in E0 80 AF the 80 cannot follow E0, so each byte gives
  // its own, three in all. The s suffix keeps the text after a 0 byte, where a plain literal would
  // be cut.
  static const std::vector<Utf8Case> cases = {
      {"empty", "", u""},
      {"ASCII with a 0 byte", "a\0b"s, u"a\0b"s},
      {"two-byte", "\xC3\xA4", u"\u00E4"},
      {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
      {"four-byte becomes a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"last before the surrogates", "\xED\x9F\xBF", u"\uD7FF"},
      {"first after the surrogates", "\xEE\x80\x80", u"\uE000"},
      {"overlong two-byte", "\xC0\x80", u"\uFFFD\uFFFD"},
      {"overlong two-byte, C1", "\xC1\xBF", u"\uFFFD\uFFFD"},
      {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"F5 lead", "\xF5\x80", u"\uFFFD\uFFFD"},
      {"FF byte", "a\xFFz", u"a\uFFFDz"},
      {"lone continuation", "\x80", u"\uFFFD"},
      {"truncated three-byte at the end", "a\xE2\x82", u"a\uFFFD"},
      {"truncated four-byte before ASCII", "\xF0\x9F\x98Z", u"\uFFFDZ"},
      {"lead followed by a lead", "\xC3\xC3\xA4", u"\uFFFD\u00E4"},
  };
  return cases;
}

struct Utf16Case {
  const char* name;
  std::u16string utf16;
  std::string utf8;
};

const std::vector<Utf16Case>& Utf16Cases() {
  static const std::vector<Utf16Case> cases = {
      {"empty", u"", ""},
      {"ASCII with a 0 unit", u"a\0b"s, "a\0b"s},
      {"U+07FF and U+0800", u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},
      {"U+FFFF", u"\uFFFF", "\xEF\xBF\xBF"},
      {"pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"lone high at the end", u"a\xD83D"s, "a\xEF\xBF\xBD"},
      {"lone high before ASCII", u"\xD83Dz"s, "\xEF\xBF\xBDz"},
      {"lone low", u"\xDE00"s, "\xEF\xBF\xBD"},
      {"reversed pair", u"\xDE00\xD83D"s, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"two highs then a low", u"\xD83D\xD83D\xDE00"s, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  return cases;
}

}  // namespace

TEST(Utf8To16, DecodesValidTextAndReplacesEachMaximalBadSubpart) {
  for (const auto& c : Utf8Cases()) {
    std::u16string got = UTF8to16(c.utf8);
    EXPECT_EQ(got, c.utf16) << c.name << ": " << Units(got);
  }
}

TEST(Utf16To8, EncodesPairsAndReplacesLoneSurrogates) {
  for (const auto& c : Utf16Cases()) EXPECT_EQ(UTF16to8(c.utf16), c.utf8) << c.name;
}

// The conversions take text eight units or bytes at a time: each case must
// convert alike wherever it falls in such a block of a long text, after and
// between ASCII or CJK, and at its very end.
TEST(Utf, EachCaseConvertsAlikeAtEveryPlaceOfALongText) {
  // Neither filling begins with a continuation byte or a low surrogate, so it cannot complete a
  // cut-off sequence placed before it and the expected result stays the same.
  for (const std::u16string& pad : {std::u16string(24, u'a'), std::u16string(24, u'\u65E5')}) {
    // Eighteen leads pass through each offset in a block of eight more than once. A CJK unit takes
    // three bytes in UTF-8, so a lead of 5 puts the case at unit 5 when encoding but at byte 15
    // when decoding.
    for (size_t lead = 0; lead <= 17; ++lead) {
      const std::u16string before = pad.substr(0, lead);
      const std::string before8 = UTF16to8(before), pad8 = UTF16to8(pad);
      for (const auto& c : Utf8Cases()) {
        EXPECT_EQ(UTF8to16(before8 + c.utf8 + pad8), before + c.utf16 + pad) << c.name << ", " << lead;
        EXPECT_EQ(UTF8to16(before8 + c.utf8), before + c.utf16) << c.name << " at the end, " << lead;
      }
      for (const auto& c : Utf16Cases()) {
        EXPECT_EQ(UTF16to8(before + c.utf16 + pad), before8 + c.utf8 + pad8) << c.name << ", " << lead;
        EXPECT_EQ(UTF16to8(before + c.utf16), before8 + c.utf8) << c.name << " at the end, " << lead;
      }
    }
  }
}

TEST(Utf, EveryCodePointRoundTrips) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are not characters by themselves and would come back as U+FFFD.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    // Above U+FFFF the value less 0x10000 is split into two halves of ten bits. U+1F600 leaves
    // 0xF600, whose halves 0x3D and 0x200 give D83D DE00.
    std::u16string one = c < 0x10000 ? std::u16string(1, static_cast<char16_t>(c))
                                     : std::u16string{static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                                                      static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
    ASSERT_EQ(UTF8to16(UTF16to8(one)), one) << "U+" << std::hex << static_cast<uint32_t>(c);
  }
}

TEST(AsciiToUtf16, OneUnitPerByte) {
  EXPECT_EQ(AsciiToUTF16("abc"), u"abc");
  // Bytes from 0x80 up keep their value and are not decoded as UTF-8. Where char is signed,
  // widening it directly would turn E4 into FFE4.
  EXPECT_EQ(AsciiToUTF16("\xE4\xFF"), u"\u00E4\u00FF");
  EXPECT_EQ(AsciiToUTF16(""), u"");
  EXPECT_EQ(AsciiToUTF16(nullptr), u"");
}

TEST(NumberToString, FixedNotationWithPaddingAndPrecision) {
  struct Case {
    double value;
    int minIntegerDigits;
    unsigned precision;
    std::u16string expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Zeros fill the integer part to the minimum width, and the sign is not counted: -2.5 with three
  // digits and no fraction gives "-002". The sign also stays when the digits round to zero. 0.125
  // is exact in binary, hence a true tie that goes to the even 0.12. Infinity and NaN ignore width
  // and precision.
  const Case cases[] = {
      {2.5, 1, 3, u"2.500"},
      {-2.5, 3, 0, u"-002"},  // ties to even
      {0.125, 1, 2, u"0.12"},
      {29.97, 1, 2, u"29.97"},
      {7, 4, 1, u"0007.0"},
      {-0.5, 1, 0, u"-0"},
      {1e21, 1, 0, u"1000000000000000000000"},
      {inf, 3, 2, u"inf"},
      {-inf, 1, 0, u"-inf"},
      {std::nan(""), 5, 1, u"nan"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberToString(c.value, c.minIntegerDigits, c.precision, 0), c.expected)
        << c.value << " " << c.minIntegerDigits << " " << c.precision;
  }
}

TEST(NumberToString, TheLargestValuesStayInFixedNotation) {
  const double largest = std::numeric_limits<double>::max();
  std::u16string text = NumberToString(-largest, 400, 300, 0);
  // Sign, 309 integer digits, point, 255 fraction digits (both capped).
  EXPECT_EQ(text.size(), 1u + 309 + 1 + 255);
  // The largest double is about 1.797e308, so the digits must start with 179 and not with padding
  // zeros, although 400 integer digits were asked for.
  EXPECT_EQ(text.substr(0, 4), u"-179");
  EXPECT_EQ(text.find(u'e'), std::u16string::npos);
}

TEST(NumberToHexString, UpperCaseOfThe32BitPattern) {
  // A negative value prints its two's complement bits, so -1 gives eight F digits. There are no
  // leading zeros, yet 0 still gives one digit.
  const std::pair<int32_t, std::u16string> cases[] = {
      {0, u"0"}, {255, u"FF"}, {-1, u"FFFFFFFF"}, {INT32_MIN, u"80000000"}, {0x7ABCDEF0, u"7ABCDEF0"}};
  for (const auto& [value, expected] : cases) EXPECT_EQ(NumberToHexString(value), expected) << value;
}

TEST(StringStreams, AccumulateTextAndIntegers) {
  baltrun::oUTF8StringStream utf8;
  // The last number is the largest unsigned 64-bit value and would print as -1 if it passed
  // through a signed type. The null pointer after it adds nothing.
  utf8 << "n=" << 42 << ' ' << -7L << std::string_view("|") << 18446744073709551615ull
       << static_cast<const char*>(nullptr);
  EXPECT_EQ(utf8.str(), "n=42 -7|18446744073709551615");

  baltrun::oUTF16StringStream utf16;
  // The magnitude of INT64_MIN does not fit in int64_t, so digits cannot be made by simply
  // negating the value first.
  utf16 << u"t=" << INT64_MIN << u'/' << 3u << static_cast<const char16_t*>(nullptr);
  EXPECT_EQ(utf16.str(), u"t=-9223372036854775808/3");
}

TEST(StringStreams, ExtractNumbersWithTheStreamsFailureState) {
  struct Case {
    const char* text;
    double first;
    bool failed;
  };
  // Leading blanks are skipped and reading stops at the first character that cannot continue the
  // number, so " fps" does no harm. A value too large for double, and the words for infinity and
  // NaN, count as failures. In failing rows the 0 is only a filler and is not compared.
  const Case cases[] = {
      {"  29.97 fps", 29.97, false}, {"+5", 5, false},  {"-1e3", -1000, false},
      {"abc", 0, true},              {"", 0, true},     {"   ", 0, true},
      {"+-5", 0, true},              {"1e999", 0, true},
      {"inf", 0, true},              {"-Infinity", 0, true}, {"nan", 0, true},
      {".5", 0.5, false},
  };
  for (const auto& c : cases) {
    // A new stream for each text keeps the failure state of one case out of the next.
    baltrun::iUTF8StringStream in(c.text);
    double value = -1;
    in >> value;
    EXPECT_EQ(in.fail(), c.failed) << c.text;
    if (!c.failed) {
      EXPECT_DOUBLE_EQ(value, c.first) << c.text;
    }
  }
  baltrun::iUTF8StringStream pair("12 -34 x");
  long long a = 0, b = 0, c = 0;
  pair >> a >> b;
  EXPECT_FALSE(pair.fail());
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, -34);
  // The third read starts after "-34" and meets "x". That sets the fail state, but not bad, which
  // is kept for a broken stream.
  pair >> c;
  EXPECT_TRUE(pair.fail());
  EXPECT_FALSE(pair.bad());
}
