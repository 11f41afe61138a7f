// Base64 coding with the RFC 4648 alphabet, the library's own line breaks
// ("\r\n" after each group whose start index is a multiple of 57) and its
// lenient decoding. Both directions work straight on the UTF-16 text: every
// Base64 character is ASCII, so the text never needs a UTF-8 detour.
#include <zorfoundation/Text.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace Korvanta {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineBytes = 57;  // a line break follows the group at each multiple

// ---- Encoding ------------------------------------------------------------------

constexpr size_t EncodedLength(size_t byteCount) {
  const size_t groups = (byteCount + 2) / 3;
  const size_t lines = (byteCount + kLineBytes - 1) / kLineBytes;
  return groups * 4 + lines * 2;
}

// The two characters of every 12-bit value, so that a full group of three
// bytes takes two look-ups and two stores.
struct CharacterPair {
  char16_t first, second;
};

constexpr std::array<CharacterPair, 4096> MakePairTable() {
  std::array<CharacterPair, 4096> table{};
  for (size_t bits = 0; bits < table.size(); ++bits) {
    table[bits] = {static_cast<char16_t>(kAlphabet[bits >> 6]),
                   static_cast<char16_t>(kAlphabet[bits & 63])};
  }
  return table;
}
constexpr std::array<CharacterPair, 4096> kPairTable = MakePairTable();

// Writes the four characters of three bytes.
char16_t* PutGroup(char16_t* out, const unsigned char* bytes) {
  const uint32_t bits = (uint32_t{bytes[0]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[2];
  std::memcpy(out, &kPairTable[bits >> 12], sizeof(CharacterPair));
  std::memcpy(out + 2, &kPairTable[bits & 0xFFF], sizeof(CharacterPair));
  return out + 4;
}

// Writes the four characters of a final group of one or two bytes.
char16_t* PutShortGroup(char16_t* out, const unsigned char* bytes, size_t available) {
  const uint32_t bits = (uint32_t{bytes[0]} << 16) | (available == 2 ? uint32_t{bytes[1]} << 8 : 0);
  out[0] = kAlphabet[bits >> 18];
  out[1] = kAlphabet[(bits >> 12) & 63];
  out[2] = available == 2 ? kAlphabet[(bits >> 6) & 63] : u'=';
  out[3] = u'=';
  return out + 4;
}

// Follows the group that starts at `start` with a line break when due.
char16_t* PutLineBreakAfter(char16_t* out, size_t start) {
  if (start % kLineBytes != 0) return out;
  out[0] = u'\r';
  out[1] = u'\n';
  return out + 2;
}

// ---- Decoding ------------------------------------------------------------------

// What a code unit below 256 means to the decoder: its 6-bit value, with
// kPad for "=" (which still has the value 63) and kSkip for a unit that is
// not Base64. Units from 256 up are all skipped.
constexpr uint8_t kPad = 0x40;
constexpr uint8_t kSkip = 0x80;

constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> table{};
  for (auto& entry : table) entry = kSkip;
  for (uint8_t value = 0; value < 64; ++value) {
    table[static_cast<unsigned char>(kAlphabet[value])] = value;
  }
  table['='] = kPad | 63;
  return table;
}
constexpr std::array<uint8_t, 256> kDecodeTable = MakeDecodeTable();

// The same values already shifted to their place in a group's 24 bits, one
// table per place; a character that is not plain Base64 sets kNotPlain.
constexpr uint32_t kNotPlain = 0xFF000000;

using PlaceTable = std::array<uint32_t, 256>;
constexpr std::array<PlaceTable, 4> MakePlaceTables() {
  std::array<PlaceTable, 4> tables{};
  for (size_t place = 0; place < 4; ++place) {
    for (size_t unit = 0; unit < 256; ++unit) {
      const uint8_t value = kDecodeTable[unit];
      tables[place][unit] = value < 64 ? uint32_t{value} << (18 - 6 * place) : kNotPlain;
    }
  }
  return tables;
}
constexpr std::array<PlaceTable, 4> kPlaceTables = MakePlaceTables();

uint8_t Lookup(char16_t unit) { return unit < 256 ? kDecodeTable[unit] : kSkip; }

// Appends the bytes of one group of four looked-up characters; "=" in the
// third or fourth place drops that place's byte.
unsigned char* PutBytes(unsigned char* out, const uint8_t group[4]) {
  const uint32_t v0 = group[0] & 63, v1 = group[1] & 63, v2 = group[2] & 63, v3 = group[3] & 63;
  *out++ = static_cast<unsigned char>((v0 << 2) | (v1 >> 4));
  if ((group[2] & kPad) == 0) *out++ = static_cast<unsigned char>((v1 << 4) | (v2 >> 2));
  if ((group[3] & kPad) == 0) *out++ = static_cast<unsigned char>((v2 << 6) | v3);
  return out;
}

}  // namespace

UTF16String Encode(const std::vector<unsigned char>& bytes) {
  const size_t count = bytes.size();
  UTF16String text(EncodedLength(count), u'\0');
  const unsigned char* in = bytes.data();
  char16_t* out = text.data();
  size_t start = 0;
  for (; count - start >= 3; start += 3) out = PutLineBreakAfter(PutGroup(out, in + start), start);
  if (start < count) PutLineBreakAfter(PutShortGroup(out, in + start, count - start), start);
  return text;
}

std::vector<unsigned char> Decode(const UTF16String& text) {
  // At most three bytes for every four characters, plus one final short group.
  std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
  unsigned char* out = bytes.data();
  const char16_t* in = text.data();
  const char16_t* const end = in + text.size();
  uint8_t group[4];
  size_t filled = 0;
  while (in < end) {
    // Fast path: runs of four plain characters, the bulk of every line.
    while (filled == 0 && end - in >= 4 && (in[0] | in[1] | in[2] | in[3]) < 256) {
      const uint32_t bits = kPlaceTables[0][in[0]] | kPlaceTables[1][in[1]] |
                            kPlaceTables[2][in[2]] | kPlaceTables[3][in[3]];
      if (bits >= kNotPlain) break;
      out[0] = static_cast<unsigned char>(bits >> 16);
      out[1] = static_cast<unsigned char>(bits >> 8);
      out[2] = static_cast<unsigned char>(bits);
      out += 3;
      in += 4;
    }
    if (in == end) break;
    const uint8_t value = Lookup(*in++);
    if (value & kSkip) continue;
    group[filled++] = value;
    if (filled == 4) {
      out = PutBytes(out, group);
      filled = 0;
    }
  }
  if (filled > 0) {
    for (; filled < 4; ++filled) group[filled] = 0;  // missing places count as "A"
    out = PutBytes(out, group);
  }
  bytes.resize(static_cast<size_t>(out - bytes.data()));
  return bytes;
}

bool IsBase64(unsigned char c) { return (kDecodeTable[c] & kSkip) == 0; }

}  // namespace Korvanta
