// The WAV and BMP header reader.
//
//   1. PortWindow: the port's bytes through one 4 KiB block, so that a
//      header costs one read, and every read is checked against the size
//   2. WAV: the chunk walk, "ds64", "fmt ", "fact", the frame count
//   3. BMP: the file header and the info header (OS/2's 12 bytes or the
//      40 bytes that later headers start with)
//   4. Entry points
//
// Positions and sizes are 64-bit throughout, and every chunk step moves
// forward by at least a chunk header, so a walk always ends.
#include <zorfoundation/IO.h>
#include <zorfoundation/MediaFileInfo.h>

#include "io/BroadcastWave.h"
#include "io/FileSnapshotPort.h"
#include "io/WaveFormat.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace ZOR {
namespace {

using Korvanta::CPortEx;
using zorfoundation::WAVDetails;
namespace wave = ZORFoundation::io::wave;

// ---- 1. PortWindow -------------------------------------------------------------

uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const unsigned char* p) { return Le16(p) | static_cast<uint32_t>(Le16(p + 2)) << 16; }
uint64_t Le64(const unsigned char* p) { return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32; }

bool IsTag(const unsigned char* p, const char (&tag)[5]) { return std::memcmp(p, tag, 4) == 0; }

class PortWindow {
 public:
  static constexpr uint32_t kBlockSize = 4096;

  explicit PortWindow(const CPortEx& port) : port_(port), size_(port.Size()) {}

  uint64_t Size() const { return size_; }
  // True when the `count` bytes at `offset` lie inside the port.
  bool Holds(uint64_t offset, uint64_t count) const {
    return offset <= size_ && count <= size_ - offset;
  }
  // Copies the `count` bytes (at most kBlockSize) at `offset`, which the
  // caller has checked with Holds: 0 or the port's code.
  uint32_t Read(uint64_t offset, uint32_t count, unsigned char* out) {
    if (offset < start_ || offset - start_ + count > filled_) {
      const auto fill = static_cast<uint32_t>(std::min<uint64_t>(kBlockSize, size_ - offset));
      filled_ = 0;
      if (const uint32_t result = port_.Read(offset, static_cast<int32_t>(fill), block_);
          result != 0) {
        return result;
      }
      start_ = offset;
      filled_ = fill;
    }
    std::memcpy(out, block_ + (offset - start_), count);
    return 0;
  }
  // Copies the `count` bytes at `offset`, which the caller has checked with
  // Holds, into `out`, through the block when they lie in it: 0 or the
  // port's code.
  uint32_t ReadAll(uint64_t offset, uint32_t count, std::string& out) {
    out.resize(count);
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    if (count <= kBlockSize) return count == 0 ? 0 : Read(offset, count, bytes);
    return port_.Read(offset, static_cast<int32_t>(count), bytes);
  }

 private:
  const CPortEx& port_;
  const uint64_t size_;
  uint64_t start_ = 0;   // port offset of block_[0]
  uint32_t filled_ = 0;  // valid bytes in block_
  unsigned char block_[kBlockSize];
};

// ---- 2. WAV -------------------------------------------------------------------

constexpr uint32_t kRiffPreamble = 12;  // "RIFF" or "RF64", a size, "WAVE"

// Block-coded formats whose "fmt " chunk states the frames in each block
// (wSamplesPerBlock, right after cbSize): MS ADPCM, IMA ADPCM, GSM 6.10.
constexpr uint16_t kFormatMSADPCM = 0x0002;
constexpr uint16_t kFormatIMAADPCM = 0x0011;
constexpr uint16_t kFormatGSM610 = 0x0031;

// The 64-bit sizes of an RF64 file.
struct Ds64 {
  uint64_t dataSize = 0;
  uint64_t frameCount = 0;
};

uint32_t ReadDs64(PortWindow& in, uint64_t body, uint64_t size, Ds64& ds64) {
  if (size < wave::kDs64Size) return kResultDamagedHeader;
  unsigned char fields[wave::kDs64Size];
  if (const uint32_t result = in.Read(body, sizeof fields, fields); result != 0) return result;
  ds64.dataSize = Le64(fields + 8);  // after the RIFF size
  ds64.frameCount = Le64(fields + 16);
  return 0;
}

bool IsIntegerOrFloat(uint16_t sampleFormat) {
  return sampleFormat == wave::kFormatPCM || sampleFormat == wave::kFormatIEEEFloat;
}

// Whether integer or float samples of `bits` bits in `channels` channels fit
// a block of `blockAlign` bytes, with no channel's container above 64 bits.
bool FramesFitBlock(const WAVFileInfo& info) {
  const uint32_t frameBits = uint32_t{info.channels} * info.bitsPerSample;
  const uint32_t blockBits = uint32_t{info.blockAlign} * 8;
  return info.bitsPerSample != 0 && frameBits <= blockBits &&
         blockBits <= uint32_t{info.channels} * 64;
}

// Reads a "fmt " chunk of `size` bytes at `body` into the format fields.
uint32_t ReadFormat(PortWindow& in, uint64_t body, uint64_t size, WAVDetails& details) {
  WAVFileInfo& info = details.info;
  if (size < wave::kFormatSizeBasic) return kResultDamagedHeader;
  unsigned char f[wave::kFormatSizeExtensible];
  const auto length = static_cast<uint32_t>(std::min<uint64_t>(size, sizeof f));
  if (const uint32_t result = in.Read(body, length, f); result != 0) return result;
  info.formatTag = Le16(f);
  info.channels = Le16(f + 2);
  info.sampleRate = Le32(f + 4);
  info.byteRate = Le32(f + 8);
  info.blockAlign = Le16(f + 12);
  info.bitsPerSample = Le16(f + 14);
  info.sampleFormat = info.formatTag;
  info.validBits = info.bitsPerSample;
  info.channelMask = 0;
  if (info.formatTag == wave::kFormatExtensible) {
    // cbSize, valid bits, channel mask, sub-format GUID
    if (length < wave::kFormatSizeExtensible || Le16(f + 16) < 22) return kResultDamagedHeader;
    info.validBits = Le16(f + 18);
    info.channelMask = Le32(f + 20);
    const bool waveFamily = std::memcmp(f + 26, wave::kSubFormatTail, 14) == 0;
    info.sampleFormat = waveFamily ? Le16(f + 24) : 0;
  }
  if (info.channels == 0 || info.sampleRate == 0 || info.sampleRate > kMaxWAVSampleRate ||
      info.blockAlign == 0 || info.validBits > info.bitsPerSample ||
      (IsIntegerOrFloat(info.sampleFormat) && !FramesFitBlock(info))) {
    return kResultDamagedHeader;
  }
  details.samplesPerBlock = 0;
  if (IsIntegerOrFloat(info.sampleFormat)) {
    details.samplesPerBlock = 1;
  } else if ((info.formatTag == kFormatMSADPCM || info.formatTag == kFormatIMAADPCM ||
              info.formatTag == kFormatGSM610) &&
             length >= wave::kFormatSizeWithExtra + 2 && Le16(f + 16) >= 2) {
    details.samplesPerBlock = Le16(f + 18);
  }
  return 0;
}

// The frames of the samples present (see "Frames" in MediaFileInfo.h).
uint64_t CountFrames(const WAVDetails& d) {
  if (d.samplesPerBlock == 1) return d.blockCount;
  const bool partialBlock = d.info.dataSize % d.info.blockAlign != 0;
  if (d.hasFact) {
    if (d.samplesPerBlock == 0) return d.factFrames;
    return std::min(d.factFrames, (d.blockCount + (partialBlock ? 1 : 0)) * d.samplesPerBlock);
  }
  return d.samplesPerBlock == 0 ? d.blockCount : d.blockCount * d.samplesPerBlock;
}

// What the chunk walk hands on for each chunk it does not read itself:
// return 0 to go on, or a result to end the walk with.
using ChunkVisitor = uint32_t (*)(void* context, PortWindow& in, const unsigned char* id,
                                  uint64_t body, uint64_t size);

// Walks the chunks up to "data", reading "ds64", "fmt " and "fact" into
// `d`, which starts out empty and is whole only on success; with a visitor it goes on past "data" (up to kMaxWAVChunks in
// all, ending quietly at the end of the file or at a chunk that passes it)
// and hands it every other chunk it meets.
uint32_t WalkWav(PortWindow& in, WAVDetails& d, ChunkVisitor visit = nullptr,
                 void* context = nullptr) {
  unsigned char preamble[kRiffPreamble];
  const auto available = static_cast<uint32_t>(std::min<uint64_t>(in.Size(), sizeof preamble));
  if (available < 4) return kResultUnknownFormat;
  if (const uint32_t result = in.Read(0, available, preamble); result != 0) return result;
  const bool rf64 = IsTag(preamble, "RF64");
  if (!rf64 && !IsTag(preamble, "RIFF")) return kResultUnknownFormat;
  if (available < kRiffPreamble) return kResultDamagedHeader;
  if (!IsTag(preamble + 8, "WAVE")) return kResultUnknownFormat;

  d.info.rf64 = rf64;
  bool haveFormat = false;
  bool haveData = false;
  Ds64 ds64;
  uint64_t at = kRiffPreamble;
  for (uint32_t chunk = 0; chunk < kMaxWAVChunks; ++chunk) {
    unsigned char header[wave::kChunkHeaderSize];
    if (!in.Holds(at, sizeof header)) break;
    if (const uint32_t result = in.Read(at, sizeof header, header); result != 0) return result;
    const uint64_t body = at + sizeof header;
    uint64_t size = Le32(header + 4);
    if (rf64 && chunk == 0 && !IsTag(header, "ds64")) return kResultDamagedHeader;

    if (!haveData && IsTag(header, "data")) {
      if (!haveFormat) return kResultDamagedHeader;
      if (rf64 && size == wave::kSizeInDs64) size = ds64.dataSize;
      d.truncated = !in.Holds(body, size);
      if (d.truncated) size = in.Size() - body;
      d.info.dataOffset = body;
      d.info.dataSize = size;
      d.blockCount = size / d.info.blockAlign;
      d.info.frameCount = CountFrames(d);
      haveData = true;
      if (visit == nullptr || d.truncated) break;
    } else if (!in.Holds(body, size)) {
      if (!haveData) return kResultDamagedHeader;
      // What follows the samples is not needed to read them: the visitor
      // learns of the damage, and the walk ends.
      if (const uint32_t result = visit(context, in, header, body, size); result != 0) {
        return result;
      }
      break;
    } else if (haveData) {
      if (const uint32_t result = visit(context, in, header, body, size); result != 0) {
        return result;
      }
    } else {
      uint32_t result = 0;
      if (rf64 && chunk == 0) {
        result = ReadDs64(in, body, size, ds64);
      } else if (IsTag(header, "fmt ") && !haveFormat) {
        result = ReadFormat(in, body, size, d);
        haveFormat = true;
      } else if (IsTag(header, "fact") && !d.hasFact && size >= 4) {
        unsigned char count[4];
        result = in.Read(body, sizeof count, count);
        d.hasFact = true;
        d.factFrames = rf64 && Le32(count) == wave::kSizeInDs64 ? ds64.frameCount : Le32(count);
      } else if (visit != nullptr) {
        result = visit(context, in, header, body, size);
      }
      if (result != 0) return result;
    }
    at = body + size + size % 2;
  }
  return haveData ? 0 : kResultDamagedHeader;  // ended, or too many chunks, without "data"
}

// Reads the first "bext" chunk and the first iXML chunk with a timecode
// into the details; a damaged one is flagged and left out. Only a failed
// read of the port ends the walk.
uint32_t ReadBroadcastChunk(void* context, PortWindow& in, const unsigned char* id, uint64_t body,
                            uint64_t size) {
  namespace broadcast = ZORFoundation::io::broadcast;
  WAVDetails& d = *static_cast<WAVDetails*>(context);
  const bool bext = IsTag(id, "bext");
  if (!bext && !IsTag(id, "iXML")) return 0;
  if (bext ? d.broadcast.hasBext || d.bextDamaged
           : d.broadcast.hasIXMLTimecode || d.ixmlDamaged) {
    return 0;
  }
  bool& damaged = bext ? d.bextDamaged : d.ixmlDamaged;
  if (size > zorfoundation::kMaxBroadcastChunkSize || !in.Holds(body, size)) {
    damaged = true;
    return 0;
  }
  std::string bytes;
  if (const uint32_t result = in.ReadAll(body, static_cast<uint32_t>(size), bytes); result != 0) {
    return result;
  }
  if (bext) {
    d.broadcast.hasBext = broadcast::ParseBext(reinterpret_cast<const unsigned char*>(bytes.data()),
                                               bytes.size(), d.broadcast.bext);
    damaged = !d.broadcast.hasBext;
  } else {
    damaged = !broadcast::ParseIXMLTimecode(bytes.data(), bytes.size(), d.broadcast.timecode,
                                            d.broadcast.hasIXMLTimecode);
  }
  return 0;
}

uint32_t ReadWav(PortWindow& in, WAVFileInfo& out) {
  WAVDetails details;
  const uint32_t result = WalkWav(in, details);
  if (result == 0) out = details.info;
  return result;
}

// ---- 3. BMP -------------------------------------------------------------------

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;  // OS/2's BITMAPCOREHEADER: 16-bit fields
constexpr uint32_t kInfoFieldsSize = 40;  // the BITMAPINFOHEADER fields every later header starts with

bool IsKnownInfoHeader(uint32_t size) {
  return size == kCoreHeaderSize || size == 40 || size == 52 || size == 56 || size == 108 ||
         size == 124;
}

enum Compression : uint32_t { kRGB = 0, kRLE8 = 1, kRLE4 = 2, kBitFields = 3, kJPEG = 4, kPNG = 5,
                              kAlphaBitFields = 6 };

bool StoresRows(uint32_t compression) {
  return compression == kRGB || compression == kBitFields || compression == kAlphaBitFields;
}

// Whether a picture of `bits` bits a pixel can be stored with `compression`.
bool IsBitCount(uint16_t bits, uint32_t compression) {
  switch (compression) {
    case kRLE8: return bits == 8;
    case kRLE4: return bits == 4;
    case kBitFields:
    case kAlphaBitFields: return bits == 16 || bits == 32;
    case kJPEG:
    case kPNG: return bits == 0;
    default: break;
  }
  switch (bits) {
    case 1: case 4: case 8: case 16: case 24: case 32: return true;
    default: return false;
  }
}

// The fields that every info header gives, in the 40-byte header's types.
struct InfoFields {
  int32_t width, height;
  uint16_t planes, bitCount;
  uint32_t compression, imageSize;
};

InfoFields ReadInfoFields(const unsigned char* h, uint32_t headerSize) {
  if (headerSize == kCoreHeaderSize) {  // unsigned 16-bit sizes, rows bottom-up, no compression
    const uint16_t bits = Le16(h + 24);
    return {Le16(h + 18), Le16(h + 20), Le16(h + 22), bits == 16 || bits == 32 ? uint16_t{0} : bits,
            kRGB, 0};
  }
  return {static_cast<int32_t>(Le32(h + 18)), static_cast<int32_t>(Le32(h + 22)), Le16(h + 26),
          Le16(h + 28), Le32(h + 30), Le32(h + 34)};
}

uint32_t ReadBmp(PortWindow& in, BMPFileInfo& out) {
  unsigned char h[kFileHeaderSize + kInfoFieldsSize];
  if (!in.Holds(0, 2)) return kResultUnknownFormat;
  if (const uint32_t result = in.Read(0, 2, h); result != 0) return result;
  if (h[0] != 'B' || h[1] != 'M') return kResultUnknownFormat;
  if (!in.Holds(0, kFileHeaderSize + 4)) return kResultDamagedHeader;
  if (const uint32_t result = in.Read(0, kFileHeaderSize + 4, h); result != 0) return result;
  const uint32_t headerSize = Le32(h + 14);
  if (!IsKnownInfoHeader(headerSize)) return kResultUnsupportedFormat;
  if (!in.Holds(0, kFileHeaderSize + headerSize)) return kResultDamagedHeader;
  const uint32_t fieldsSize = kFileHeaderSize + std::min(headerSize, kInfoFieldsSize);
  if (const uint32_t result = in.Read(0, fieldsSize, h); result != 0) return result;

  const uint32_t pixelDataOffset = Le32(h + 10);
  const auto [width, height, planes, bitCount, compression, imageSize] =
      ReadInfoFields(h, headerSize);
  if (compression > kAlphaBitFields) return kResultUnsupportedFormat;

  const bool topDown = height < 0;
  if (width <= 0 || height == 0 || height == std::numeric_limits<int32_t>::min() || planes != 1 ||
      !IsBitCount(bitCount, compression) || (topDown && !StoresRows(compression)) ||
      pixelDataOffset < kFileHeaderSize + headerSize || !in.Holds(pixelDataOffset, 0)) {
    return kResultDamagedHeader;
  }
  const uint32_t rows = topDown ? static_cast<uint32_t>(-static_cast<int64_t>(height))
                                : static_cast<uint32_t>(height);
  const uint64_t pixelBytesInFile = in.Size() - pixelDataOffset;
  if (StoresRows(compression)) {
    const uint64_t rowStride = (uint64_t{static_cast<uint32_t>(width)} * bitCount + 31) / 32 * 4;
    if (rows > pixelBytesInFile / rowStride) return kResultDamagedHeader;
  } else if (imageSize > pixelBytesInFile) {
    return kResultDamagedHeader;
  }

  out = BMPFileInfo{headerSize, static_cast<uint32_t>(width), rows, topDown, bitCount, compression,
                    pixelDataOffset};
  return 0;
}

}  // namespace

// ---- 4. Entry points ------------------------------------------------------------

uint32_t ReadWAVFileInfo(const CPortEx& port, WAVFileInfo& info) {
  PortWindow in(port);
  return ReadWav(in, info);
}

}  // namespace ZOR

namespace zorfoundation {

uint32_t ReadWAVDetails(const Korvanta::CPortEx& port, WAVDetails& details) {
  ZOR::PortWindow in(port);
  WAVDetails read;
  const uint32_t result = ZOR::WalkWav(in, read, &ZOR::ReadBroadcastChunk, &read);
  if (result == 0) details = std::move(read);
  return result;
}

}  // namespace zorfoundation

namespace ZOR {

uint32_t ReadBMPFileInfo(const CPortEx& port, BMPFileInfo& info) {
  PortWindow in(port);
  return ReadBmp(in, info);
}

uint32_t ReadMediaFileInfo(const CPortEx& port, MediaFileInfo& info) {
  info = MediaFileInfo{};
  PortWindow in(port);
  info.fileSize = in.Size();
  unsigned char magic[4] = {};  // a shorter file leaves zeros, which no format starts with
  if (const auto length = static_cast<uint32_t>(std::min<uint64_t>(in.Size(), sizeof magic));
      length > 0) {
    if (const uint32_t result = in.Read(0, length, magic); result != 0) return result;
  }
  if (IsTag(magic, "RIFF") || IsTag(magic, "RF64")) {
    WAVFileInfo wav;
    const uint32_t result = ReadWav(in, wav);
    if (result == 0) info = {MediaFileFormat::kWAV, info.fileSize, wav, {}};
    return result;
  }
  if (magic[0] == 'B' && magic[1] == 'M') {
    BMPFileInfo bmp;
    const uint32_t result = ReadBmp(in, bmp);
    if (result == 0) info = {MediaFileFormat::kBMP, info.fileSize, {}, bmp};
    return result;
  }
  return kResultUnknownFormat;
}

// A look at a file costs the look-up before the open, the open, the reads
// and the close: the size comes from the look-up (FileSnapshotPort), not
// from an fstat of its own.
uint32_t ReadMediaFileInfo(const char16_t* path, MediaFileInfo& info) {
  info = MediaFileInfo{};
  if (path == nullptr) return kResultNullPointer;
  ZORFoundation::io::FileSnapshotPort port;
  if (const uint32_t opened = port.Open(path); opened != 0) return opened;
  return ReadMediaFileInfo(port, info);
}

}  // namespace ZOR
