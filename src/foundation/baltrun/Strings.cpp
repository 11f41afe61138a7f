// baltrun strings: UTF-8/UTF-16 conversion, numbers as text, string streams
// and the native locale.
#include <zorfoundation/CoreLibrary.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace baltrun {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Writes `c` as UTF-8 at `out` and returns the end of what it wrote.
char* WriteUTF8(char* out, char32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

size_t UTF8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Writes `c` as UTF-16 at `out` and returns the end of what it wrote.
char16_t* WriteUTF16(char16_t* out, char32_t c) {
  if (c < 0x10000) {
    *out++ = static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    *out++ = static_cast<char16_t>(0xD800 | (c >> 10));
    *out++ = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
  }
  return out;
}

// A decoded code point and the units or bytes it took.
struct Decoded {
  char32_t c;
  size_t size;
};

bool IsSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// Decodes the code point at text[i]: a surrogate pair gives one code point,
// a lone surrogate U+FFFD.
Decoded DecodeUTF16(std::u16string_view text, size_t i) {
  const char32_t c = text[i];
  if (!IsSurrogate(c)) return {c, 1};
  if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
    return {0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00), 2};
  }
  return {kReplacement, 1};
}

// Decodes the UTF-8 sequence at text[i]. An invalid sequence yields U+FFFD
// and takes its longest valid prefix, at least one byte (the Unicode
// "maximal subpart" practice). The byte ranges are those of well-formed
// UTF-8, which exclude overlong forms, surrogates and values past U+10FFFF.
Decoded DecodeUTF8(std::string_view text, size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return {lead, 1};
  size_t length;
  char32_t c;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead < 0xC2 || lead > 0xF4) {
    return {kReplacement, 1};
  } else if (lead <= 0xDF) {
    length = 2, c = lead & 0x1F;
  } else if (lead <= 0xEF) {
    length = 3, c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else {
    length = 4, c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  for (size_t k = 1; k < length; ++k) {
    if (i + k >= text.size()) return {kReplacement, k};
    const auto byte = static_cast<unsigned char>(text[i + k]);
    if (byte < low || byte > high) return {kReplacement, k};
    c = (c << 6) | (byte & 0x3F);
    low = 0x80, high = 0xBF;
  }
  return {c, length};
}

template <class Char, class Integer>
void AppendInteger(std::basic_string<Char>& out, Integer value) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;
  out.append(digits, end);
}

}  // namespace

namespace utility {

// Two passes: the exact length first, so that the text is written once,
// without growing the string. Only surrogates need a look at their neighbour.
UTF8String UTF16to8(std::u16string_view text) {
  size_t length = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsSurrogate(text[i])) {
      length += UTF8Length(text[i]);
    } else {
      const Decoded decoded = DecodeUTF16(text, i);
      length += UTF8Length(decoded.c);
      i += decoded.size - 1;
    }
  }
  UTF8String out(length, '\0');
  char* end = out.data();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] < 0x80) {
      *end++ = static_cast<char>(text[i]);
    } else if (!IsSurrogate(text[i])) {
      end = WriteUTF8(end, text[i]);
    } else {
      const Decoded decoded = DecodeUTF16(text, i);
      end = WriteUTF8(end, decoded.c);
      i += decoded.size - 1;
    }
  }
  return out;
}

// A text never needs more UTF-16 units than it has UTF-8 bytes.
UTF16String UTF8to16(std::string_view text) {
  UTF16String out(text.size(), u'\0');
  char16_t* end = out.data();
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      *end++ = byte;
      ++i;
      continue;
    }
    const Decoded decoded = DecodeUTF8(text, i);
    end = WriteUTF16(end, decoded.c);
    i += decoded.size;
  }
  out.resize(static_cast<size_t>(end - out.data()));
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
