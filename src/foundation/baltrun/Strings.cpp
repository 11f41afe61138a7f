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

void AppendUTF8(UTF8String& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendUTF16(UTF16String& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
  }
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one UTF-8 sequence at text[*i], advancing *i past it. An invalid
// sequence yields U+FFFD and consumes its longest valid prefix (at least one
// byte), as the Unicode "maximal subpart" practice recommends.
char32_t DecodeUTF8(std::string_view text, size_t* i) {
  const auto lead = static_cast<unsigned char>(text[*i]);
  ++*i;
  if (lead < 0x80) return lead;
  int length;
  char32_t c;
  char32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, minimum = 0x10000;
  } else {
    return kReplacement;
  }
  for (int k = 1; k < length; ++k) {
    if (*i >= text.size()) return kReplacement;
    const auto byte = static_cast<unsigned char>(text[*i]);
    if (!IsContinuation(byte)) return kReplacement;
    char32_t next = (c << 6) | (byte & 0x3F);
    // Reject overlong forms, surrogates and values past U+10FFFF as soon as
    // the second byte shows them, so the bad byte is not swallowed.
    if (k == 1) {
      char32_t lowest = next << (6 * (length - 2));
      char32_t highest = lowest | ((1u << (6 * (length - 2))) - 1);
      if (highest < minimum || lowest > 0x10FFFF || (lowest >= 0xD800 && lowest <= 0xDFFF)) {
        return kReplacement;
      }
    }
    c = next;
    ++*i;
  }
  return c;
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

UTF8String UTF16to8(std::u16string_view text) {
  UTF8String out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUTF8(out, c);
  }
  return out;
}

UTF16String UTF8to16(std::string_view text) {
  UTF16String out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {  // ASCII fast path
      out.push_back(byte);
      ++i;
      continue;
    }
    AppendUTF16(out, DecodeUTF8(text, &i));
  }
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

// Reads a number at *position after blanks, as a stream would: a leading
// "+" is allowed (std::from_chars takes none), and nothing read or a value
// out of range is a failure. Text that is no number leaves `value` 0.
template <class Number>
bool ExtractNumber(const UTF8String& text, size_t* position, Number* value) {
  *position = SkipBlanks(text, *position);
  const char* begin = text.data() + *position;
  const char* end = text.data() + text.size();
  if (end - begin >= 2 && begin[0] == '+' && begin[1] != '-') ++begin;
  auto [stop, ec] = std::from_chars(begin, end, *value);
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
