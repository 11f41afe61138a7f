// baltrun's UTF-8 <=> UTF-16 conversion into caller buffers, beneath
// `utility::UTF16to8` and `utility::UTF8to16` and used directly where a
// string object in between would be one allocation too many (property
// lists). Invalid UTF-8 and lone surrogates become U+FFFD, exactly as the
// public conversions document.
#pragma once

#include <cstddef>
#include <string_view>

namespace baltrun::utf {

// The UTF-8 length of `text` in bytes, a lone surrogate counted as U+FFFD.
size_t UTF8Length(std::u16string_view text);

// Writes `text` as UTF-8 at `out`, which holds UTF8Length(text) bytes, and
// returns the end of what it wrote.
char* EncodeUTF8(std::u16string_view text, char* out);

// Writes `text` as UTF-16 at `out`, which holds text.size() units (a text
// never needs more units than it has bytes), and returns the end of what it
// wrote. Each maximal invalid subpart becomes one U+FFFD.
char16_t* DecodeUTF8(std::string_view text, char16_t* out);

// One code point at a time, for conversions with rules of their own (the
// lossless path text of the system-call layer).

// A decoded UTF-8 sequence: its code point and the bytes it took.
struct Decoded {
  char32_t c;
  size_t size;
  bool wellFormed;
};

// Decodes the UTF-8 sequence at `p`, before `end`. An ill-formed one yields
// U+FFFD and takes its longest valid prefix, at least one byte (the Unicode
// "maximal subpart" practice). Well-formed excludes overlong forms,
// surrogates and values past U+10FFFF.
Decoded DecodeSequence(const unsigned char* p, const unsigned char* end);

// Writes `c` as UTF-8 at `out`, which holds 4 bytes, and returns the end of
// what it wrote.
char* WriteUTF8(char* out, char32_t c);

// Writes `c` as UTF-16 at `out`, which holds 2 units, and returns the end of
// what it wrote.
char16_t* WriteUTF16(char16_t* out, char32_t c);

}  // namespace baltrun::utf
