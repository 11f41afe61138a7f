// The Broadcast WAV chunks that the WAV writer and the header reader share:
// the byte layout of "bext" (EBU Tech 3285) and the timecode fields of iXML,
// in one place for both directions.
#pragma once

#include <zorfoundation/MediaFileInfo.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZORFoundation::io::broadcast {

// The fixed fields of a "bext" body, before the coding history.
inline constexpr uint32_t kBextFieldsSize = 602;

// Reads a "bext" body of `size` bytes; false when it is shorter than its
// fixed fields.
bool ParseBext(const unsigned char* body, size_t size, zorfoundation::BroadcastExtension& out);

// Reads TIMECODE_RATE and TIMECODE_FLAG from an iXML document of `size`
// bytes. Returns false for text that is no well-formed XML or whose rate
// cannot be read; true otherwise, `found` saying whether it gives a rate.
bool ParseIXMLTimecode(const char* text, size_t size, zorfoundation::IXMLTimecode& out,
                       bool& found);

// The "bext" and iXML chunks (ids, sizes, bodies and pad bytes) that
// `chunks` asks for, for a file of `sampleRate` frames a second; empty when
// it asks for none.
std::string BuildChunks(const zorfoundation::BroadcastWAVChunks& chunks, uint32_t sampleRate);

}  // namespace ZORFoundation::io::broadcast
