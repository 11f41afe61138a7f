// UTF-8 and UTF-16 conversion of random bytes: valid text round-trips
// exactly, anything else converts to well-formed text whose own round trip
// is exact.
#include <zorfoundation/CoreLibrary.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

using baltrun::utility::UTF16to8;
using baltrun::utility::UTF8to16;

// Well-formed UTF-8, checked against the table of byte ranges of the Unicode
// standard independently of the library's decoder.
bool IsValidUTF8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead < 0x80) length = 1;
    else if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;
    else if (lead == 0xED) length = 3, high = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, low = 0x90;
    else if (lead == 0xF4) length = 4, high = 0x8F;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else return false;
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      if (k == 1 ? (byte < low || byte > high) : (byte < 0x80 || byte > 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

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

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const UTF16String utf16 = UTF8to16(bytes);
  const UTF8String back = UTF16to8(utf16);
  Check(IsValidUTF16(utf16));
  Check(IsValidUTF8(back));
  Check((back == bytes) == IsValidUTF8(bytes));
  Check(UTF8to16(back) == utf16);

  UTF16String units(size / 2, u'\0');
  std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
  const UTF8String utf8 = UTF16to8(units);
  Check(IsValidUTF8(utf8));
  Check((UTF8to16(utf8) == units) == IsValidUTF16(units));
  return 0;
}
