// The numbers of the RIFF/WAVE format that the WAV writer and the header
// reader share.
#pragma once

#include <cstdint>

namespace ZORFoundation::io::wave {

inline constexpr uint16_t kFormatPCM = 1;
inline constexpr uint16_t kFormatIEEEFloat = 3;
inline constexpr uint16_t kFormatExtensible = 0xFFFE;

// An extensible sub-format is a GUID whose first two bytes are a format tag
// (little-endian) and whose other 14 bytes are these.
inline constexpr unsigned char kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                     0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The bytes of a chunk's header: a four-character id and a 32-bit size.
inline constexpr uint32_t kChunkHeaderSize = 8;
// The body of a "ds64" chunk without a table: the RIFF size, data size and
// frame count (64 bits each, low half first) and the table length.
inline constexpr uint32_t kDs64Size = 28;
// "fmt " bodies: the basic fields; with cbSize; with the extensible fields.
inline constexpr uint32_t kFormatSizeBasic = 16;
inline constexpr uint32_t kFormatSizeWithExtra = 18;
inline constexpr uint32_t kFormatSizeExtensible = 40;
// The size fields of an RF64 file that its "ds64" chunk stands in for.
inline constexpr uint32_t kSizeInDs64 = 0xFFFFFFFF;

}  // namespace ZORFoundation::io::wave
