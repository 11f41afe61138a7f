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

}  // namespace baltrun::utf
