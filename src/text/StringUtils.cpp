// UTF-16 arrays and strings: conversions, measuring, copying, comparing,
// searching, parsing, the path code's character tests and the text locale.
#include <zorfoundation/Text.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace Korvanta::StringUtils {
namespace {

void RequireText(const void* text) {
  if (text == nullptr) throw ZOR::ZORVRException(ZOR::kResultNullPointer);
}

// The number of units before the terminator, looking at most `limit` units.
uint32_t BoundedLength(const char16_t* text, uint32_t limit) {
  uint32_t length = 0;
  while (length < limit && text[length] != 0) ++length;
  return length;
}

char16_t FoldAsciiCapital(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

// Lower-cases one unit under the native locale; a unit whose lower case lies
// outside the basic plane stays as it is.
class NativeFolder {
 public:
  NativeFolder() : ctype_(std::use_facet<std::ctype<wchar_t>>(baltrun::Locale::Native())) {}
  char16_t operator()(char16_t unit) const {
    const wchar_t lower = ctype_.tolower(static_cast<wchar_t>(unit));
    return (lower >= 0 && lower <= 0xFFFF) ? static_cast<char16_t>(lower) : unit;
  }

 private:
  const std::ctype<wchar_t>& ctype_;
};

UTF16String Folded(std::u16string_view text, const NativeFolder& fold) {
  UTF16String folded(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) folded[i] = fold(text[i]);
  return folded;
}

template <class Char>
Char* Duplicate(const Char* text) {
  if (text == nullptr) return nullptr;
  const size_t length = std::char_traits<Char>::length(text);
  Char* copy = new Char[length + 1];
  std::char_traits<Char>::copy(copy, text, length + 1);
  return copy;
}

// Holds the library's text locale; built on first use, so that no other
// unit's static initialisation can see it unbuilt.
std::locale& LocaleStorage() {
  static std::locale locale = baltrun::Locale::Native();
  return locale;
}

}  // namespace

// ---- Conversions ----------------------------------------------------------------

UTF8String VUTF16ToUTF8(const UTF16String& text) { return baltrun::utility::UTF16to8(text); }

uint32_t VUTF16ToUTF8(const UTF16String& text, UTF8String& out) {
  out = baltrun::utility::UTF16to8(text);
  return ZOR::kResultSuccess;
}

UTF16String VUTF8ToUTF16(const UTF8String& text) { return baltrun::utility::UTF8to16(text); }

uint32_t VUTF8ToUTF16(const UTF8String& text, UTF16String& out) {
  out = baltrun::utility::UTF8to16(text);
  return ZOR::kResultSuccess;
}

UTF16String VAsciiToUTF16(const char* text) { return baltrun::utility::AsciiToUTF16(text); }

UTF16String PlatformStringToUTF16(const char* text) {
  if (text == nullptr) return UTF16String();
  return baltrun::utility::UTF8to16(text);
}

UTF16String FourCCToUTF16(uint32_t code) {
  UTF16String text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto byte = static_cast<unsigned char>(code >> shift);
    if (byte == 0) break;
    text.push_back(byte);
  }
  return text;
}

// ---- UTF-16 arrays -----------------------------------------------------------------

uint32_t VWLen(const char16_t* text) {
  RequireText(text);
  return BoundedLength(text, UINT32_MAX);
}

char16_t* VWCopy(char16_t* destination, const char16_t* source, uint32_t count) {
  RequireText(destination);
  RequireText(source);
  // Never read past the source's terminator, even when `count` is larger.
  const uint32_t length = BoundedLength(source, count == 0 ? UINT32_MAX : count);
  std::memmove(destination, source, length * sizeof(char16_t));
  destination[length] = 0;
  return destination;
}

char16_t* VWStrcat(char16_t* destination, const char16_t* source) {
  RequireText(destination);
  RequireText(source);
  VWCopy(destination + VWLen(destination), source, 0);
  return destination;
}

bool VWIsEqual(const char16_t* first, const char16_t* second, unsigned char caseBlind) {
  RequireText(first);
  RequireText(second);
  for (;; ++first, ++second) {
    const char16_t a = caseBlind ? FoldAsciiCapital(*first) : *first;
    const char16_t b = caseBlind ? FoldAsciiCapital(*second) : *second;
    if (a != b) return false;
    if (a == 0) return true;
  }
}

int32_t VUTF16Search(const char16_t* text, const char16_t* pattern, uint32_t start,
                     uint32_t /*unused*/, unsigned char caseBlind) {
  if (text == nullptr || pattern == nullptr) return -1;
  std::u16string_view haystack(text);
  const std::u16string_view needle(pattern);
  if (start > haystack.size()) return -1;
  haystack.remove_prefix(start);
  size_t position;
  if (caseBlind) {
    const NativeFolder fold;
    position = Folded(haystack, fold).find(Folded(needle, fold));
  } else {
    position = haystack.find(needle);
  }
  return position == std::u16string_view::npos ? -1 : static_cast<int32_t>(position);
}

int32_t VWCsToL(const char16_t* text, int32_t base) {
  if (text == nullptr) return 0;
  // strtol reads 8-bit text. No unit from 128 up can continue a number, so
  // the ASCII prefix is all it needs.
  UTF8String ascii;
  for (; *text != 0 && *text < 128; ++text) ascii.push_back(static_cast<char>(*text));
  const long value = std::strtol(ascii.c_str(), nullptr, base);
  if (value < INT32_MIN) return INT32_MIN;
  if (value > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(value);
}

char* StringDuplicate(const char* text) { return Duplicate(text); }

char16_t* StringDuplicate(const char16_t* text) { return Duplicate(text); }

// ---- Character tests of the path code ------------------------------------------------

bool IsAsciiUTF16(char16_t unit) { return unit < 128; }

bool IsAlphaUTF16(char16_t unit) { return unit <= 127 && std::isalpha(unit) != 0; }

bool IsDigitUTF16(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

bool IsEqAlphaUTF16(char16_t first, char16_t second, bool caseBlind) {
  if (!IsAsciiUTF16(first) || !IsAsciiUTF16(second)) return false;
  return first == second || (caseBlind && std::tolower(first) == std::tolower(second));
}

// ---- The library's text locale ----------------------------------------------------------

void InitVLocale(const std::locale& locale) { LocaleStorage() = locale; }

const std::locale& VLocale() { return LocaleStorage(); }

}  // namespace Korvanta::StringUtils
