// baltrun UTF-8 <=> UTF-16 conversion into caller buffers.
//
// Both directions run through ASCII eight units or bytes at a time and take
// the common well-formed sequences (two- and three-byte UTF-8, units outside
// the surrogates) on a short path; everything else goes through one exact
// decoder per direction, which alone decides what becomes U+FFFD.
#include "foundation/baltrun/Utf.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace baltrun::utf {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t unit) { return (unit & 0xF800) == 0xD800; }
bool IsHighSurrogate(char32_t unit) { return (unit & 0xFC00) == 0xD800; }
bool IsLowSurrogate(char32_t unit) { return (unit & 0xFC00) == 0xDC00; }
// A unit that is a whole code point of three UTF-8 bytes.
bool IsThreeByteUnit(char32_t unit) { return unit >= 0x800 && !IsSurrogate(unit); }

// Eight units or bytes as one vector (GCC and Clang vector extensions,
// portable across targets): tested, widened and narrowed eight at a time.
using Units8 = uint16_t __attribute__((vector_size(16)));
using Bytes8 = uint8_t __attribute__((vector_size(8)));

Units8 Load(const char16_t* units) {
  Units8 vector;
  std::memcpy(&vector, units, sizeof vector);
  return vector;
}
Bytes8 Load(const unsigned char* bytes) {
  Bytes8 vector;
  std::memcpy(&vector, bytes, sizeof vector);
  return vector;
}

bool NoneSet(Units8 vector) {
  uint64_t halves[2];
  std::memcpy(halves, &vector, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}
bool AreAscii(Units8 units) { return NoneSet(units & 0xFF80); }
bool AreAscii(Bytes8 bytes) {
  uint64_t word;
  std::memcpy(&word, &bytes, sizeof word);
  return (word & 0x8080808080808080u) == 0;
}

void Store(Bytes8 bytes, char* out) { std::memcpy(out, &bytes, sizeof bytes); }
void Store(Units8 units, char16_t* out) { std::memcpy(out, &units, sizeof units); }

// Units to bytes and back, each unit below U+0080.
Bytes8 Narrow(Units8 units) { return __builtin_convertvector(units, Bytes8); }
Units8 Widen(Bytes8 bytes) { return __builtin_convertvector(bytes, Units8); }

// Copies the run of ASCII at `from` to `out`, eight at a time while it can;
// `from` and `out` end past the run.
void CopyAscii(const char16_t*& from, const char16_t* end, char*& out) {
  for (; end - from >= 8 && AreAscii(Load(from)); from += 8, out += 8) Store(Narrow(Load(from)), out);
  while (from != end && *from < 0x80) *out++ = static_cast<char>(*from++);
}
void CopyAscii(const unsigned char*& from, const unsigned char* end, char16_t*& out) {
  for (; end - from >= 8 && AreAscii(Load(from)); from += 8, out += 8) Store(Widen(Load(from)), out);
  while (from != end && *from < 0x80) *out++ = *from++;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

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

Decoded DecodeSequence(const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = *p;
  if (lead < 0x80) return {lead, 1, true};
  size_t length;
  char32_t c;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead < 0xC2 || lead > 0xF4) {
    return {kReplacement, 1, false};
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
    if (p + k == end) return {kReplacement, k, false};
    const unsigned char byte = p[k];
    if (byte < low || byte > high) return {kReplacement, k, false};
    c = (c << 6) | (byte & 0x3F);
    low = 0x80, high = 0xBF;
  }
  return {c, length, true};
}

// One byte per unit, one more from U+0080 and one more from U+0800: a
// surrogate counts as three bytes, which is right for a lone one (U+FFFD),
// and a pair, a high unit followed by a low one, takes four, two less than
// its units count. Eight units at a time, in 16-bit lanes that are added up
// before they could overflow.
size_t UTF8Length(std::u16string_view text) {
  constexpr size_t kBlocksPerSum = 0x7FFF / 2;  // each adds at most two per lane
  const char16_t* p = text.data();
  const char16_t* const end = p + text.size();
  size_t extra = 0;
  while (end - p > 8) {  // the unit after each block is read too
    Units8 lanes = {};
    for (size_t block = 0; block < kBlocksPerSum && end - p > 8; ++block, p += 8) {
      const Units8 units = Load(p);
      const Units8 pairStarts = reinterpret_cast<Units8>((units & 0xFC00) == 0xD800) &
                                reinterpret_cast<Units8>((Load(p + 1) & 0xFC00) == 0xDC00);
      lanes -= reinterpret_cast<Units8>(units >= 0x80);
      lanes -= reinterpret_cast<Units8>(units >= 0x800);
      lanes -= pairStarts & 2;
    }
    for (int lane = 0; lane < 8; ++lane) extra += lanes[lane];
  }
  for (; p != end; ++p) {
    extra += (*p >= 0x80) + (*p >= 0x800);
    if (IsHighSurrogate(*p) && p + 1 != end && IsLowSurrogate(p[1])) extra -= 2;
  }
  return text.size() + extra;
}

char* EncodeUTF8(std::u16string_view text, char* out) {
  const char16_t* p = text.data();
  const char16_t* const end = p + text.size();
  while (p != end) {
    char32_t c = *p;
    if (c < 0x80) {
      CopyAscii(p, end, out);
      continue;
    }
    if (IsThreeByteUnit(c)) {  // most of the world's scripts: a run of them
      do {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        out += 3;
      } while (++p != end && IsThreeByteUnit(c = *p));
      continue;
    }
    if (c < 0x800) {  // Latin, Greek, Cyrillic, Hebrew, Arabic letters
      do {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        out += 2;
      } while (++p != end && (c = *p) >= 0x80 && c < 0x800);
      continue;
    }
    // A surrogate: half of a pair, or alone.
    ++p;
    if (IsHighSurrogate(c) && p != end && IsLowSurrogate(*p)) {
      c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
    } else {
      c = kReplacement;
    }
    out = WriteUTF8(out, c);
  }
  return out;
}

char16_t* DecodeUTF8(std::string_view text, char16_t* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  // Before `whole`, four bytes from any position lie in the text.
  const unsigned char* const whole = end - std::min<size_t>(text.size(), 3);
  while (p < whole) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
      CopyAscii(p, end, out);
      continue;
    }
    // Complete, well-formed sequences; the exact decoder sees everything else.
    if (lead >= 0xE0 && lead <= 0xEF) {
      const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
      if (p[1] >= low && p[1] <= high && IsContinuation(p[2])) {
        *out++ = static_cast<char16_t>(((lead & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        p += 3;
        continue;
      }
    } else if (lead >= 0xC2 && lead <= 0xDF && IsContinuation(p[1])) {
      *out++ = static_cast<char16_t>(((lead & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
      continue;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      const unsigned char low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
      if (p[1] >= low && p[1] <= high && IsContinuation(p[2]) && IsContinuation(p[3])) {
        out = WriteUTF16(out, ((lead & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) |
                                  (p[3] & 0x3F));
        p += 4;
        continue;
      }
    }
    const Decoded decoded = DecodeSequence(p, end);
    out = WriteUTF16(out, decoded.c);
    p += decoded.size;
  }
  while (p != end) {
    const Decoded decoded = DecodeSequence(p, end);
    out = WriteUTF16(out, decoded.c);
    p += decoded.size;
  }
  return out;
}

}  // namespace baltrun::utf
