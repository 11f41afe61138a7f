/*
 * Pins down the Base64 encoder and decoder through fixed vectors, generated patterns and malformed
 * text. The encoder puts a line break after the first group of four characters and then after each
 * 19 further groups. The decoder ignores those breaks, so most tests encode and decode the same
 * bytes to show that the layout does not affect the data.
 */
#include <gtest/gtest.h>
#include <zorfoundation/Text.h>

#include <cctype>
#include <string>
#include <vector>

using Korvanta::Decode;
using Korvanta::Encode;

namespace {

// Text passed as a C string ends at its first zero byte, so inputs with a zero byte are given to
// Encode directly.
std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A pattern of `count` bytes that uses every byte value.
std::vector<unsigned char> Pattern(size_t count) {
  std::vector<unsigned char> bytes(count);
  // 7 is odd, so the values repeat only after 256 steps; shorter patterns cover just part of the
  // range.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
  return bytes;
}

TEST(Base64Test, EncodesTheStandardVectorsWithTheLibraryLineBreaks) {
  // RFC 4648 section 10; the first group is always followed by a line break.
  const struct {
    const char* bytes;
    const char16_t* text;
  } cases[] = {
      {"", u""},
      {"f", u"Zg==\r\n"},
      {"fo", u"Zm8=\r\n"},
      {"foo", u"Zm9v\r\n"},
      {"foob", u"Zm9v\r\nYg=="},
      {"fooba", u"Zm9v\r\nYmE="},
      {"foobar", u"Zm9v\r\nYmFy"},
      {"abc", u"YWJj\r\n"},
      {"abcd", u"YWJj\r\nZA=="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(Bytes(c.bytes)), c.text) << c.bytes;
    EXPECT_EQ(Decode(c.text), Bytes(c.bytes)) << c.bytes;
  }
  EXPECT_EQ(Encode({0x00}), u"AA==\r\n");
  // The bits 111110 111111 1111(00) give 62, 63 and 60, which reaches both "+" and "/".
  EXPECT_EQ(Encode({0xFB, 0xFF}), u"+/8=\r\n");
}

TEST(Base64Test, DecodesTheStandardVectorsWithoutLineBreaks) {
  const struct {
    const char16_t* text;
    const char* bytes;
  } cases[] = {
      {u"Zg==", "f"},        {u"Zm8=", "fo"},        {u"Zm9v", "foo"},
      {u"Zm9vYg==", "foob"}, {u"Zm9vYmE=", "fooba"}, {u"Zm9vYmFy", "foobar"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.text), Bytes(c.bytes)) << c.bytes;
}

// 60 bytes make 20 groups: group 0 and its break take 6 units, groups 1 to 19 take 76, and the
// second break starts at 82.
TEST(Base64Test, BreaksLinesAfterGroupsStartingAtMultiplesOf57) {
  const UTF16String sixty = Encode(Pattern(60));
  ASSERT_EQ(sixty.size(), 4 + 2 + 76 + 2u);
  EXPECT_EQ(sixty.substr(4, 2), u"\r\n");
  EXPECT_EQ(sixty.substr(82, 2), u"\r\n");

  for (size_t count = 1; count <= 400; ++count) {
    const UTF16String text = Encode(Pattern(count));
    std::vector<size_t> lineLengths;
    size_t lineStart = 0;
    for (size_t pos = text.find(u"\r\n"); pos != UTF16String::npos;
         pos = text.find(u"\r\n", lineStart)) {
      lineLengths.push_back(pos - lineStart);
      lineStart = pos + 2;
    }
    const size_t groups = (count + 2) / 3;
    // A break follows the groups with index 0, 19, 38 and so on. With 58 bytes the last of 20
    // groups has index 19, so the text ends in a break; with 61 bytes one group of 4 units follows
    // it.
    const bool endsWithBreak = (groups - 1) % 19 == 0;
    EXPECT_EQ(lineStart == text.size(), endsWithBreak) << count;
    ASSERT_FALSE(lineLengths.empty()) << count;
    EXPECT_EQ(lineLengths[0], 4u) << count;
    for (size_t line = 1; line < lineLengths.size(); ++line)
      EXPECT_EQ(lineLengths[line], 76u) << count;
    EXPECT_LE(text.size() - lineStart, 72u) << count;  // an unbroken last line
    EXPECT_EQ(Decode(text), Pattern(count)) << count;
  }
}

// "=" counts as 63 and drops the byte of its own place. In "YW=j" the third place drops the second
// byte, and the third byte is 11 from "=" and 100011 from "j", which is 0xE3.
TEST(Base64Test, DecodeIsLenientWithMalformedText) {
  const struct {
    const char16_t* text;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {u"", {}},
      {u"!!! \r\n", {}},
      {u"YW\r\nJj", {'a', 'b', 'c'}},
      {u"Y W\r\nJ\tj", {'a', 'b', 'c'}},             // breaks and blanks skipped
      {u"Y\u00E9W\u4E2DJ\xD800j", {'a', 'b', 'c'}},  // non-ASCII units skipped
      {u"YW", {0x61, 0x60, 0x00}},                   // missing places count as "A"
      {u"Y", {0x60, 0x00, 0x00}},
      {u"YWJjZ", {'a', 'b', 'c', 0x64, 0x00, 0x00}},
      {u"YQ==YWJj", {'a', 'a', 'b', 'c'}},  // padding mid-text ends a group only
      {u"YW=j", {0x61, 0xE3}},              // "=" in third place: its byte dropped
      {u"YWJ=", {'a', 'b'}},
      {u"////", {0xFF, 0xFF, 0xFF}},
      {u"====", {0xFF}},      // "=" is worth 63
      {u"\uFF21\uFF22", {}},  // full-width letters are not Base64
  };
  for (const auto& c : cases)
    EXPECT_EQ(Decode(c.text), c.bytes) << Korvanta::StringUtils::VUTF16ToUTF8(c.text);
}

TEST(Base64Test, EveryByteValueRoundTrips) {
  std::vector<unsigned char> bytes;
  // 256 leaves a remainder of 1 when divided by 3, so three rounds put each value in all three
  // places of a group.
  for (int round = 0; round < 3; ++round) {
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<unsigned char>(value));
  }
  EXPECT_EQ(Decode(Encode(bytes)), bytes);
}

TEST(Base64Test, IsBase64AcceptsTheAlphabetAndPadding) {
  for (int c = 0; c < 256; ++c) {
    const bool expected = (c < 128 && std::isalnum(c)) || c == '+' || c == '/' || c == '=';
    EXPECT_EQ(Korvanta::IsBase64(static_cast<unsigned char>(c)), expected) << c;
  }
}

}  // namespace
