// zorfoundation — UTF-16 text utilities: null-terminated UTF-16 arrays,
// conversions between UTF-16, UTF-8 and ASCII, the library's text locale,
// numbered-placeholder substitution, numbers as text, and Base64.
//
// Text is either a `UTF16String` or a plain array of `char16_t` code units
// ended by the first 0 unit; lengths count code units without that 0. The
// functions live in `Korvanta::StringUtils`, apart from `Korvanta::Encode`,
// `Korvanta::Decode`, `Korvanta::IsBase64` (Base64) and
// `Korvanta::ConvertFloatToString`.
//
//   using namespace Korvanta::StringUtils;
//   uint32_t length = 0;
//   VReplace(u"^2 of ^1", nullptr, &length, (const unsigned char*)"ii", 7, 3);  // measure
//   std::vector<char16_t> text(length + 1);                  // room for the 0 unit
//   VReplace(u"^2 of ^1", text.data(), &length, (const unsigned char*)"ii", 7, 3);
//   // text holds u"3 of 7" and its 0 unit
//   UTF16String base64 = Korvanta::Encode({'a', 'b', 'c'});  // u"YWJj\r\n"
//
// Error contract. The UTF-16 primitives `VWLen`, `VWCopy`, `VWStrcat` and
// `VWIsEqual` throw `ZOR::ZORVRException` (code `kResultNullPointer`) when
// given a null pointer. Placeholder substitution returns a result code: 0, or
// `kResultInvalidArgument`. Everything else never fails: conversions turn
// invalid UTF-8 and lone surrogates into U+FFFD, parsing answers 0 for text
// that holds no number, Base64 decoding skips what is not Base64.
//
// Threading. Every function is safe to call from any thread, apart from
// `InitVLocale`, which belongs to start-up while no other thread uses the
// library.
#pragma once

#include <zorfoundation/Export.h>  // ZORFOUNDATION_CXX20: C++20 or one #error
#if ZORFOUNDATION_CXX20

#include <zorfoundation/Foundation.h>

#include <concepts>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <locale>
#include <type_traits>
#include <vector>

namespace Korvanta {
namespace StringUtils {

// ---- Conversions ---------------------------------------------------------------

// UTF-16 => UTF-8; a lone surrogate becomes U+FFFD.
ZORFOUNDATION_EXPORT UTF8String VUTF16ToUTF8(const UTF16String& text);
// The same into `out`; always returns 0.
ZORFOUNDATION_EXPORT uint32_t VUTF16ToUTF8(const UTF16String& text, UTF8String& out);
// UTF-8 => UTF-16; an invalid, overlong or truncated sequence becomes U+FFFD.
ZORFOUNDATION_EXPORT UTF16String VUTF8ToUTF16(const UTF8String& text);
// The same into `out`; always returns 0.
ZORFOUNDATION_EXPORT uint32_t VUTF8ToUTF16(const UTF8String& text, UTF16String& out);
// One code unit for each byte of a null-terminated text: "a\xE9" => u"a\u00E9";
// null => empty.
ZORFOUNDATION_EXPORT UTF16String VAsciiToUTF16(const char* text);
// The platform's 8-bit text, which is UTF-8, as UTF-16; null => empty.
ZORFOUNDATION_EXPORT UTF16String PlatformStringToUTF16(const char* text);
// The four bytes of a code, most significant first, one unit each; a 0 byte
// ends the text: 0x41424344 => u"ABCD", 0x41420000 => u"AB".
ZORFOUNDATION_EXPORT UTF16String FourCCToUTF16(uint32_t code);

// ---- UTF-16 arrays ------------------------------------------------------------------

// The number of units before the first 0 unit. Throws on null.
ZORFOUNDATION_EXPORT uint32_t VWLen(const char16_t* text);
// Copies `count` units of `source` (all of it when `count` is 0), stopping
// early at the source's terminator, and writes a 0 unit after them. The
// destination must hold count + 1 units (source length + 1 for count 0).
// Returns `destination`. Throws when either pointer is null.
//   (dst, u"abcdef", 3) => u"abc"     (dst, u"ab", 0) => u"ab"
ZORFOUNDATION_EXPORT char16_t* VWCopy(char16_t* destination, const char16_t* source,
                                      uint32_t count);
// Appends `source` and its terminator at the destination's terminator.
// Returns `destination`. Throws when either pointer is null.
ZORFOUNDATION_EXPORT char16_t* VWStrcat(char16_t* destination, const char16_t* source);
// True when both texts have the same length and equal units; with
// `caseBlind`, A to Z count as a to z and nothing else is folded.
//   (u"ABC", u"abc", 0) => false   (u"ABC", u"abc", 1) => true
//   (u"\u00C4", u"\u00E4", 1) => false
// Throws when either pointer is null.
ZORFOUNDATION_EXPORT bool VWIsEqual(const char16_t* first, const char16_t* second,
                                    unsigned char caseBlind);
// The position, counted from `start`, of the first occurrence of `pattern` in
// `text` at or after `start`; -1 when there is none. With `caseBlind`, units
// are compared after lower-casing under the core library's native locale. An
// empty pattern matches at once (0). A start beyond the end of the text, or a
// null pointer, gives -1. `unused` is not consulted.
//   (u"hello world", u"lo", 2) => 1   (u"hello world", u"lo", 4) => -1
ZORFOUNDATION_EXPORT int32_t VUTF16Search(const char16_t* text, const char16_t* pattern,
                                          uint32_t start, uint32_t unused, unsigned char caseBlind);
// The number at the start of `text` in `base`, by `strtol`'s rules: leading
// blanks and a sign are accepted, parsing stops at the first unsuitable
// character (any unit from 128 up is one), 0 when nothing is parsed or for
// null. Values beyond 32 bits are clamped to INT32_MIN or INT32_MAX.
//   (u"ff", 16) => 255   (u" -12x", 10) => -12   (u"99999999999", 10) => INT32_MAX
ZORFOUNDATION_EXPORT int32_t VWCsToL(const char16_t* text, int32_t base);
// A new array (`new[]`) holding the text and its terminator, freed by the
// caller with `delete[]`; null => null.
ZORFOUNDATION_EXPORT char* StringDuplicate(const char* text);
ZORFOUNDATION_EXPORT char16_t* StringDuplicate(const char16_t* text);

// ---- Character tests of the path code -------------------------------------------------

// True for a unit below 128.
ZORFOUNDATION_EXPORT bool IsAsciiUTF16(char16_t unit);
// True for a unit up to 127 that `isalpha` accepts.
ZORFOUNDATION_EXPORT bool IsAlphaUTF16(char16_t unit);
// True for the digits 0 to 9.
ZORFOUNDATION_EXPORT bool IsDigitUTF16(char16_t unit);
// True when both units are below 128 and equal, or, with `caseBlind`, equal
// after `tolower`: (u'a', u'A', true) => true, (u'a', u'A', false) => false.
ZORFOUNDATION_EXPORT bool IsEqAlphaUTF16(char16_t first, char16_t second, bool caseBlind);

// ---- The library's text locale -----------------------------------------------------------

// Replaces the library's text locale. Call it at start-up only.
ZORFOUNDATION_EXPORT void InitVLocale(const std::locale& locale);
// The library's text locale: the core library's native locale until
// `InitVLocale` replaces it.
ZORFOUNDATION_EXPORT const std::locale& VLocale();

// ---- Placeholder substitution ------------------------------------------------------------

// Copies `pattern` with each placeholder "^k" (k decimal, from 1) replaced by
// the text of argument k, and "^" with no digits or with digits of value 0
// kept as a single "^". `types` holds one letter per argument, in order:
//   'd' double (3 fraction digits)   'h' int32_t (upper-case hexadecimal)
//   'i' int32_t (decimal)            'u' uint32_t (decimal)
//   'w' const char16_t* (the text itself)
// *length is set to the number of units produced (without the terminator).
// Measure with a null `destination`, then pass a buffer of *length + 1 units:
// the text is written with a 0 unit after it, and nothing is truncated.
//   (u"^2 ^1", "ii", 3, 7) => u"7 3"   (u"a^0b^", "") => u"a^b^"
// Returns 0, or kResultInvalidArgument for an empty pattern, a null `length`
// or `types`, a letter outside the table, a null 'w' argument, a placeholder
// beyond the number of arguments, or a result longer than 0xFFFFFFFE units;
// a failure after output began leaves a partial text without terminator.
// Throws ZORVRException for a null pattern.
ZORFOUNDATION_EXPORT uint32_t VVarArgsReplace(const char16_t* pattern, char16_t* destination,
                                              uint32_t* length, const unsigned char* types,
                                              va_list arguments);
// VVarArgsReplace with the arguments given directly.
ZORFOUNDATION_EXPORT uint32_t VReplace(const char16_t* pattern, char16_t* destination,
                                       uint32_t* length, const unsigned char* types, ...);

// ---- Numbers as text -------------------------------------------------------------------------

// The value in fixed notation with `precision` fraction digits:
//   (2.5, 3) => u"2.500"   (-1.0, 0) => u"-1"
ZORFOUNDATION_EXPORT UTF16String VNumberToUTF16(double value, unsigned char precision);
// An integer in plain decimal with a leading "-" when negative: -42 => u"-42".
template <std::integral Integer>
  requires(!std::same_as<Integer, bool>)
UTF16String VNumberToUTF16(const Integer& value) {
  baltrun::oUTF16StringStream stream;
  if constexpr (std::is_signed_v<Integer>) {
    stream << static_cast<long long>(value);
  } else {
    stream << static_cast<unsigned long long>(value);
  }
  return stream.str();
}
// Upper-case hexadecimal of the 32-bit pattern: 255 => u"FF", -1 => u"FFFFFFFF".
ZORFOUNDATION_EXPORT UTF16String VNumberToHexUTF16(int32_t value);
// The number at the start of the text, whatever follows it; 0.0 when the text
// does not start (after blanks) with a number or the number is out of range.
//   u"12.5xyz" => 12.5   u"abc" => 0.0   u"" => 0.0
ZORFOUNDATION_EXPORT double VUTF16ToNumber(const UTF16String& text);

}  // namespace StringUtils

// The most fraction digits ConvertFloatToString prints; more are cut to this.
inline constexpr int32_t kFloatTextMaxDigits = 100;
// The bytes the buffer of ConvertFloatToString must hold: enough for the
// largest double with kFloatTextMaxDigits fraction digits and the 0 byte.
inline constexpr size_t kFloatTextCapacity = 512;

// Prints `value` in fixed notation with `digits` fraction digits (clamped to
// 0 ... kFloatTextMaxDigits), then, for 2 digits or more, drops trailing
// zeros so that at least one fraction digit remains. `buffer` must hold
// kFloatTextCapacity bytes; a null buffer does nothing.
//   (2.5, 4) => "2.5"   (2.0, 4) => "2.0"   (3.14159, 2) => "3.14"   (10.0, 0) => "10"
ZORFOUNDATION_EXPORT void ConvertFloatToString(char* buffer, double value, int32_t digits);
// The same text as a string.
ZORFOUNDATION_EXPORT UTF8String ConvertFloatToString(double value, int32_t digits);

// ---- Base64 ------------------------------------------------------------------------------------

// The Base64 text of the bytes (RFC 4648 alphabet and "=" padding), with
// "\r\n" after each group of three bytes whose start index is a multiple of
// 57: the first line holds 4 characters, each later full line 76.
//   {} => u""   "abc" => u"YWJj\r\n"   "abcd" => u"YWJj\r\nZA=="
ZORFOUNDATION_EXPORT UTF16String Encode(const std::vector<unsigned char>& bytes);
// The bytes of Base64 text. Characters outside the alphabet and "=" are
// skipped; a final group of fewer than four characters is completed with "A";
// an "=" in the third or fourth place of a group drops that place's byte.
//   u"YW\r\nJj" => "abc"   u"YW" => {0x61, 0x60, 0x00}
ZORFOUNDATION_EXPORT std::vector<unsigned char> Decode(const UTF16String& text);
// True for an ASCII letter, a digit, "+", "/" or "=".
ZORFOUNDATION_EXPORT bool IsBase64(unsigned char c);

}  // namespace Korvanta

#endif  // ZORFOUNDATION_CXX20
