// UTF-8 and UTF-16 conversion of random bytes: each direction gives exactly
// what a plain code-point-at-a-time reference gives, valid text round-trips
// exactly, and anything else converts to well-formed text whose own round
// trip is exact.
#include <zorfoundation/CoreLibrary.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using baltrun::utility::UTF16to8;
using baltrun::utility::UTF8to16;

// Well-formed UTF-16: every surrogate is half of a high-low pair.
bool IsValidUTF16(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (text[i] >= 0xD800 && text[i] <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// The sequence at text[i], read by the table of byte ranges of the Unicode
// standard independently of the library's decoder: its code point and
// length when well-formed, else U+FFFD over its maximal subpart (at least
// one byte).
struct Sequence {
  char32_t c;
  size_t length;
  bool valid;
};
Sequence ReadSequence(std::string_view text, size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead < 0x80) return {lead, 1, true};
  else if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead == 0xE0) length = 3, low = 0xA0;
  else if (lead == 0xED) length = 3, high = 0x9F;
  else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
  else if (lead == 0xF0) length = 4, low = 0x90;
  else if (lead == 0xF4) length = 4, high = 0x8F;
  else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
  else return {0xFFFD, 1, false};
  char32_t c = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if (i + k == text.size()) return {0xFFFD, k, false};
    const auto byte = static_cast<unsigned char>(text[i + k]);
    if (k == 1 ? (byte < low || byte > high) : (byte < 0x80 || byte > 0xBF)) return {0xFFFD, k, false};
    c = (c << 6) | (byte & 0x3F);
  }
  return {c, length, true};
}

bool IsValidUTF8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const Sequence sequence = ReadSequence(text, i);
    if (!sequence.valid) return false;
    i += sequence.length;
  }
  return true;
}

void AppendUTF16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  }
}

std::u16string ReferenceUTF8to16(std::string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const Sequence sequence = ReadSequence(text, i);
    AppendUTF16(out, sequence.c);
    i += sequence.length;
  }
  return out;
}

std::string ReferenceUTF16to8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
  }
  return out;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const UTF16String utf16 = UTF8to16(bytes);
  const UTF8String back = UTF16to8(utf16);
  Check(utf16 == ReferenceUTF8to16(bytes));
  Check(IsValidUTF16(utf16));
  Check(IsValidUTF8(back));
  Check((back == bytes) == IsValidUTF8(bytes));
  Check(UTF8to16(back) == utf16);

  UTF16String units(size / 2, u'\0');
  std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
  const UTF8String utf8 = UTF16to8(units);
  Check(utf8 == ReferenceUTF16to8(units));
  Check(IsValidUTF8(utf8));
  Check((UTF8to16(utf8) == units) == IsValidUTF16(units));
  return 0;
}
