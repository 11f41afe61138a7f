// baltrun strings: UTF-8/UTF-16 conversion, numbers as text, string streams
// and the native locale.
#include <zorfoundation/CoreLibrary.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "foundation/baltrun/Utf.h"

namespace baltrun {
namespace {

template <class Char, class Integer>
void AppendInteger(std::basic_string<Char>& out, Integer value) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;
  out.append(digits, end);
}

}  // namespace

namespace utility {

// The exact length first, so that the text is written once, without growing
// the string.
UTF8String UTF16to8(std::u16string_view text) {
  UTF8String out(utf::UTF8Length(text), '\0');
  utf::EncodeUTF8(text, out.data());
  return out;
}

UTF16String UTF8to16(std::string_view text) {
  UTF16String out(text.size(), u'\0');
  out.resize(static_cast<size_t>(utf::DecodeUTF8(text, out.data()) - out.data()));
  return out;
}

UTF16String AsciiToUTF16(const char* text) {
  UTF16String out;
  if (text == nullptr) return out;
  for (; *text != '\0'; ++text) out.push_back(static_cast<unsigned char>(*text));
  return out;
}

UTF16String NumberToString(double value, int minIntegerDigits, unsigned precision,
                           uint16_t /*flags*/) {
  if (precision > 255) precision = 255;
  if (minIntegerDigits > 255) minIntegerDigits = 255;
  // Room for the largest double in fixed notation: sign, 309 integer digits,
  // point and 255 fraction digits.
  char digits[600];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed,
                                 static_cast<int>(precision));
  (void)ec;
  UTF8String text(digits, end);
  if (std::isfinite(value) && minIntegerDigits > 1) {
    size_t signLength = (text[0] == '-') ? 1 : 0;
    size_t integerLength = text.find('.');
    if (integerLength == UTF8String::npos) integerLength = text.size();
    integerLength -= signLength;
    if (integerLength < static_cast<size_t>(minIntegerDigits)) {
      text.insert(signLength, static_cast<size_t>(minIntegerDigits) - integerLength, '0');
    }
  }
  return AsciiToUTF16(text.c_str());
}

UTF16String NumberToHexString(int32_t value) {
  char digits[12];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<uint32_t>(value), 16);
  (void)ec;
  UTF16String out;
  for (const char* p = digits; p != end; ++p) {
    char c = *p;
    out.push_back(static_cast<char16_t>(c >= 'a' ? c - 'a' + 'A' : c));
  }
  return out;
}

}  // namespace utility

const std::locale& Locale::Native() {
  static const std::locale native = [] {
    try {
      return std::locale("");
    } catch (const std::runtime_error&) {
      return std::locale::classic();
    }
  }();
  return native;
}

oUTF8StringStream& oUTF8StringStream::operator<<(std::string_view text) {
  text_.append(text);
  return *this;
}
oUTF8StringStream& oUTF8StringStream::operator<<(const char* text) {
  if (text != nullptr) text_.append(text);
  return *this;
}
oUTF8StringStream& oUTF8StringStream::operator<<(char c) {
  text_.push_back(c);
  return *this;
}
oUTF8StringStream& oUTF8StringStream::operator<<(long long value) {
  AppendInteger(text_, value);
  return *this;
}
oUTF8StringStream& oUTF8StringStream::operator<<(unsigned long long value) {
  AppendInteger(text_, value);
  return *this;
}

oUTF16StringStream& oUTF16StringStream::operator<<(std::u16string_view text) {
  text_.append(text);
  return *this;
}
oUTF16StringStream& oUTF16StringStream::operator<<(const char16_t* text) {
  if (text != nullptr) text_.append(text);
  return *this;
}
oUTF16StringStream& oUTF16StringStream::operator<<(char16_t c) {
  text_.push_back(c);
  return *this;
}
oUTF16StringStream& oUTF16StringStream::operator<<(long long value) {
  AppendInteger(text_, value);
  return *this;
}
oUTF16StringStream& oUTF16StringStream::operator<<(unsigned long long value) {
  AppendInteger(text_, value);
  return *this;
}

iUTF8StringStream::iUTF8StringStream(UTF8String text) : text_(std::move(text)) {}

namespace {

size_t SkipBlanks(const UTF8String& text, size_t position) {
  while (position < text.size() &&
         (text[position] == ' ' || (text[position] >= '\t' && text[position] <= '\r'))) {
    ++position;
  }
  return position;
}

// True when a number may start at `text`: a digit or a point after an
// optional sign. A stream reads no "inf" or "nan" (std::from_chars would),
// so that a word such as "Info" is no number.
bool StartsNumber(const char* text, const char* end) {
  if (text != end && (*text == '-' || *text == '+')) ++text;
  return text != end && ((*text >= '0' && *text <= '9') || *text == '.');
}

// Reads a number at *position after blanks, as a stream would: a leading
// "+" is allowed (std::from_chars takes none), and nothing read or a value
// out of range is a failure. Text that is no number leaves `value` 0.
template <class Number>
bool ExtractNumber(const UTF8String& text, size_t* position, Number* value) {
  *position = SkipBlanks(text, *position);
  const char* begin = text.data() + *position;
  const char* end = text.data() + text.size();
  if (end - begin >= 2 && begin[0] == '+' && begin[1] != '-') ++begin;
  auto [stop, ec] = StartsNumber(begin, end) ? std::from_chars(begin, end, *value)
                                             : std::from_chars_result{begin, std::errc::invalid_argument};
  if (ec == std::errc::invalid_argument) {
    *value = 0;
    return false;
  }
  *position = static_cast<size_t>(stop - text.data());
  return ec == std::errc();
}

}  // namespace

iUTF8StringStream& iUTF8StringStream::operator>>(double& value) {
  failed_ = failed_ || !ExtractNumber(text_, &position_, &value);
  return *this;
}

iUTF8StringStream& iUTF8StringStream::operator>>(long long& value) {
  failed_ = failed_ || !ExtractNumber(text_, &position_, &value);
  return *this;
}

}  // namespace baltrun
