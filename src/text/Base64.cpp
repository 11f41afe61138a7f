// Base64 coding with the RFC 4648 alphabet, the library's own line breaks
// ("\r\n" after each group whose start index is a multiple of 57) and its
// lenient decoding. Both directions work straight on the UTF-16 text: every
// Base64 character is ASCII, so the text never needs a UTF-8 detour.
#include <zorfoundation/Text.h>

#include <algorithm>
#include <array>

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

// Writes the four characters of the group at `bytes`, of which `available`
// (at least 1) remain, and returns the position after them.
char16_t* PutGroup(char16_t* out, const unsigned char* bytes, size_t available) {
  if (available >= 3) {
    const uint32_t bits = (uint32_t{bytes[0]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[2];
    out[0] = kAlphabet[bits >> 18];
    out[1] = kAlphabet[(bits >> 12) & 63];
    out[2] = kAlphabet[(bits >> 6) & 63];
    out[3] = kAlphabet[bits & 63];
    return out + 4;
  }
  const uint32_t bits = (uint32_t{bytes[0]} << 16) | (available == 2 ? uint32_t{bytes[1]} << 8 : 0);
  out[0] = kAlphabet[bits >> 18];
  out[1] = kAlphabet[(bits >> 12) & 63];
  out[2] = available == 2 ? kAlphabet[(bits >> 6) & 63] : u'=';
  out[3] = u'=';
  return out + 4;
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
  for (size_t line = 0; line < count; line += kLineBytes) {
    const size_t lineEnd = std::min(line + kLineBytes, count);
    out = PutGroup(out, in + line, lineEnd - line);
    *out++ = u'\r';
    *out++ = u'\n';
    for (size_t start = line + 3; start < lineEnd; start += 3) {
      out = PutGroup(out, in + start, lineEnd - start);
    }
  }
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
    // Fast path: four plain characters in a row, the bulk of every line.
    if (filled == 0 && end - in >= 4) {
      const uint8_t v0 = Lookup(in[0]), v1 = Lookup(in[1]), v2 = Lookup(in[2]), v3 = Lookup(in[3]);
      if ((v0 | v1 | v2 | v3) < 64) {
        const uint32_t bits =
            (uint32_t{v0} << 18) | (uint32_t{v1} << 12) | (uint32_t{v2} << 6) | v3;
        out[0] = static_cast<unsigned char>(bits >> 16);
        out[1] = static_cast<unsigned char>(bits >> 8);
        out[2] = static_cast<unsigned char>(bits);
        out += 3;
        in += 4;
        continue;
      }
    }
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
