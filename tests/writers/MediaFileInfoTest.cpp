/*
 * Feeds the header readers WAV and BMP files and checks the result code, the decoded fields and
 * the number of system calls spent. Most files are strings assembled from little-endian numbers
 * and chunks, where a builder can state a size that does not match its body. ReadFile stores such
 * a string under one fixed name and reads it with ReadMediaFileInfo; ReadDetails then opens the
 * same file for the WAV-only details, so it has to come second. The last part has ImageMagick and
 * Pillow write pictures and is skipped where they are not installed.
 */
#include <zorfoundation/IO.h>
#include <zorfoundation/MediaFileInfo.h>

#include "foundation/os/SystemCalls.h"
#include "support/TempFolder.h"
#include "writers/MediaReaders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <map>
#include <limits>
#include <optional>
#include <string>

namespace {

using ZOR::kResultDamagedHeader;
using ZOR::kResultUnknownFormat;
using ZOR::kResultUnsupportedFormat;
using ZOR::MediaFileFormat;
using ZOR::MediaFileInfo;
using namespace std::string_literals;

// ---- Building files byte by byte ---------------------------------------------------

std::string U16(uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
// Low half first, so the bytes run from least to most significant; U64 builds on this in the same
// way.
std::string U32(uint32_t v) { return U16(static_cast<uint16_t>(v)) + U16(static_cast<uint16_t>(v >> 16)); }
std::string U64(uint64_t v) { return U32(static_cast<uint32_t>(v)) + U32(static_cast<uint32_t>(v >> 32)); }

// A chunk whose size field says `size`, with `body` as given.
std::string ChunkSized(const std::string& id, uint32_t size, const std::string& body) {
  // The stated size is not checked against the body and no pad byte is added, which is what lets a
  // case claim more bytes than it has.
  return id + U32(size) + body;
}
// A well-formed chunk: its size, its body and a pad byte after an odd size.
std::string Chunk(const std::string& id, const std::string& body) {
  return ChunkSized(id, static_cast<uint32_t>(body.size()), body) +
         std::string(body.size() % 2, '\0');
}
// The defaults describe 16-bit stereo PCM at 48 kHz in a body of 16 bytes. A case overrides just
// the field it wants to spoil.
std::string Fmt(uint16_t tag = 1, uint16_t channels = 2, uint32_t rate = 48000,
                uint16_t blockAlign = 4, uint16_t bits = 16) {
  // The byte rate is derived from the other fields. With the largest rate the unsigned product
  // wraps, which is well defined and leaves the rate itself as the value under test.
  return U16(tag) + U16(channels) + U32(rate) + U32(rate * blockAlign) + U16(blockAlign) + U16(bits);
}
// The last 14 bytes of the sub-format GUID; the two before them carry the format tag. The length
// is given because the bytes start with NULs.
const std::string kSubFormatTail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
std::string Extensible(uint16_t validBits, uint32_t mask, const std::string& guidTail = kSubFormatTail,
                       uint16_t cbSize = 22) {
  // Two channels of 24 bits make the block of 6 bytes. The extension is 2 bytes of valid bits, 4
  // of mask and 16 of GUID, hence the default cbSize of 22, and the whole body is 40 bytes.
  return Fmt(0xFFFE, 2, 48000, 6, 24) + U16(cbSize) + U16(validBits) + U32(mask) + U16(1) + guidTail;
}
std::string Wav(const std::string& chunks, const std::string& form = "RIFF") {
  return form + U32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}
// Three 64-bit sizes and a 32-bit table length, 28 bytes together. Only the data size in the
// middle is filled in.
std::string Ds64(uint64_t dataSize) { return U64(0) + U64(dataSize) + U64(0) + U32(0); }
const std::string kFmt = Chunk("fmt ", Fmt());
const std::string kData = Chunk("data", "abcd");

// Describes a BMP file by its header fields, so a case names just what differs from a 2 x 2
// picture at 24 bits. Bytes writes the fields as they are, contradictions included.
struct Bmp {
  uint32_t headerSize = 40;
  int32_t width = 2, height = 2;
  uint16_t planes = 1, bitCount = 24;
  uint32_t compression = 0;
  uint32_t pixelDataOffset = 0;  // 0: right after the headers
  int64_t pixelBytes = -1;       // -1: the rows the header describes

  std::string Bytes() const {
    // The file header is 14 bytes, so the default header of 40 puts the pixels at 54.
    const uint32_t offset = pixelDataOffset != 0 ? pixelDataOffset : 14 + headerSize;
    // Rows are padded to a multiple of 4 bytes: 2 pixels of 24 bits are 48 bits, (48 + 31) / 32 *
    // 4 = 8 bytes.
    const uint64_t rowStride = (uint64_t{static_cast<uint32_t>(width)} * bitCount + 31) / 32 * 4;
    // A negative height means top-down rows. It is widened before the sign is changed, because the
    // most negative 32-bit value has no positive counterpart in 32 bits.
    const uint64_t rows = height < 0 ? -int64_t{height} : height;
    // Cases with a negative or enormous size set pixelBytes themselves; otherwise this product
    // would ask for gigabytes.
    const auto pixels = static_cast<size_t>(pixelBytes >= 0 ? pixelBytes : rowStride * rows);
    std::string info =
        headerSize == 12  // OS/2's core header: 16-bit sizes
            ? U32(headerSize) + U16(static_cast<uint16_t>(width)) +
                  U16(static_cast<uint16_t>(height)) + U16(planes) + U16(bitCount)
            : U32(headerSize) + U32(static_cast<uint32_t>(width)) +
                  U32(static_cast<uint32_t>(height)) + U16(planes) + U16(bitCount) +
                  U32(compression) + U32(static_cast<uint32_t>(pixels)) + std::string(16, '\0');
    // The longer headers share the first 40 bytes; what they add is left as zeros up to the stated
    // size.
    info.resize(headerSize, '\0');
    std::string file = "BM" + U32(static_cast<uint32_t>(offset + pixels)) + U32(0) + U32(offset) + info;
    // An offset beyond the headers is reached with zeros, which stand in for a palette. One that
    // points into the headers must not shorten them, hence the larger of the two sizes.
    file.resize(std::max<size_t>(file.size(), offset), '\0');
    return file + std::string(pixels, '\x5A');
  }
};

uint32_t ReadFile(const zortest::TempFolder& folder, const std::string& bytes, MediaFileInfo& info) {
  // The name is fixed, so each call replaces the previous file.
  folder.Write("file", bytes);
  return ZOR::ReadMediaFileInfo(folder.File16("file").c_str(), info);
}

// ReadWAVDetails of the file that ReadFile wrote last.
uint32_t ReadDetails(const zortest::TempFolder& folder, zorfoundation::WAVDetails& details) {
  Korvanta::CFilePortEx port(Korvanta::kAccessRead, false);
  if (const uint32_t opened = port.Open(folder.File16("file").c_str()); opened != 0) return opened;
  return zorfoundation::ReadWAVDetails(port, details);
}

// ---- Damaged and hostile headers ------------------------------------------------------

TEST(MediaFileInfoTest, DamagedHeadersGiveAClearResult) {
  // Uses up the whole chunk allowance with empty chunks, so the "data" chunk placed behind them
  // lies past the limit.
  std::string manyChunks;
  for (uint32_t i = 0; i < ZOR::kMaxWAVChunks; ++i) manyChunks += Chunk("junk", "");
  // Some numbers behind the cases: the LIST body starts at 44, and 44 + 0xFFFFFFE0 is 12 in 32
  // bits, the position of the first chunk, so a walk with 32-bit positions would go round in
  // circles. Two float channels of 32 bits need 8 bytes, not a block of 4. A picture 3 pixels wide
  // has rows of 12 bytes, so 3 rows need 36 and 35 is one short.
  struct Case {
    const char* name;
    std::string bytes;
    // Unknown format means the opening bytes name no kind handled here. Damaged is for a
    // recognised file whose fields contradict each other or the file size. Unsupported is for a
    // BMP header size or compression that is recognised as foreign to the reader.
    uint32_t result;
  } const cases[] = {
      {"empty file", "", kResultUnknownFormat},
      {"neither WAV nor BMP", "GIF89a", kResultUnknownFormat},
      {"a RIFF file of another form", "RIFF" + U32(4) + "AVI ", kResultUnknownFormat},
      {"RIFF cut short", "RIFF", kResultDamagedHeader},
      {"no chunks", Wav(""), kResultDamagedHeader},
      {"no data chunk", Wav(kFmt), kResultDamagedHeader},
      {"data before fmt", Wav(kData + kFmt), kResultDamagedHeader},
      {"fmt past the end", Wav(ChunkSized("fmt ", 100, Fmt())), kResultDamagedHeader},
      {"fmt of zero size", Wav(Chunk("fmt ", "") + kData), kResultDamagedHeader},
      {"fmt cut short", Wav(Chunk("fmt ", Fmt().substr(0, 14)) + kData), kResultDamagedHeader},
      {"a chunk size that wraps 32-bit positions back to the start",
       Wav(kFmt + ChunkSized("LIST", 0xFFFFFFE0, "") + kData), kResultDamagedHeader},
      {"too many chunks", Wav(kFmt + manyChunks + kData), kResultDamagedHeader},
      {"zero channels", Wav(Chunk("fmt ", Fmt(1, 0)) + kData), kResultDamagedHeader},
      {"zero rate", Wav(Chunk("fmt ", Fmt(1, 2, 0)) + kData), kResultDamagedHeader},
      {"zero block size", Wav(Chunk("fmt ", Fmt(1, 2, 48000, 0)) + kData), kResultDamagedHeader},
      {"zero bits", Wav(Chunk("fmt ", Fmt(1, 2, 48000, 4, 0)) + kData), kResultDamagedHeader},
      {"bits beyond the block", Wav(Chunk("fmt ", Fmt(1, 2, 48000, 4, 65535)) + kData),
       kResultDamagedHeader},
      {"float frames beyond the block", Wav(Chunk("fmt ", Fmt(3, 2, 48000, 4, 32)) + kData),
       kResultDamagedHeader},
      {"a block of more than 64 bits a channel",
       Wav(Chunk("fmt ", Fmt(1, 1, 48000, 16, 16)) + kData), kResultDamagedHeader},
      {"the largest rate", Wav(Chunk("fmt ", Fmt(1, 2, 4294967295u)) + kData), kResultDamagedHeader},
      {"a rate just above the bound", Wav(Chunk("fmt ", Fmt(1, 2, ZOR::kMaxWAVSampleRate + 1)) + kData),
       kResultDamagedHeader},
      {"extensible without its fields", Wav(Chunk("fmt ", Fmt(0xFFFE) + U16(0)) + kData),
       kResultDamagedHeader},
      {"extensible with cbSize 0",
       Wav(Chunk("fmt ", Extensible(24, 3, kSubFormatTail, 0)) + kData), kResultDamagedHeader},
      {"valid bits beyond the container", Wav(Chunk("fmt ", Extensible(32, 3)) + kData),
       kResultDamagedHeader},
      {"RF64 with JUNK in place of ds64",
       Wav(Chunk("JUNK", std::string(28, '\0')) + kFmt + kData, "RF64"), kResultDamagedHeader},
      {"RF64 with a short ds64", Wav(Chunk("ds64", U64(0)) + kFmt + kData, "RF64"),
       kResultDamagedHeader},
      {"a chunk before data past the end",
       Wav(kFmt + ChunkSized("LIST", 1000, "abcd") + kData), kResultDamagedHeader},

      {"BM cut short", "BM", kResultDamagedHeader},
      {"info header cut short", Bmp{}.Bytes().substr(0, 30), kResultDamagedHeader},
      {"OS/2 2.x header", Bmp{.headerSize = 64}.Bytes(), kResultUnsupportedFormat},
      {"OS/2 header at 16 bits", Bmp{.headerSize = 12, .bitCount = 16}.Bytes(), kResultDamagedHeader},
      {"OS/2 header of zero width", Bmp{.headerSize = 12, .width = 0}.Bytes(), kResultDamagedHeader},
      {"run-length coded at 24 bits", Bmp{.compression = 1, .pixelBytes = 8}.Bytes(),
       kResultDamagedHeader},
      {"4-bit run-length coding at 8 bits", Bmp{.bitCount = 8, .compression = 2, .pixelBytes = 8}.Bytes(),
       kResultDamagedHeader},
      {"bit fields at 24 bits", Bmp{.compression = 3}.Bytes(), kResultDamagedHeader},
      {"CMYK compression", Bmp{.compression = 11}.Bytes(), kResultUnsupportedFormat},
      {"zero width", Bmp{.width = 0}.Bytes(), kResultDamagedHeader},
      {"negative width", Bmp{.width = -2, .pixelBytes = 16}.Bytes(), kResultDamagedHeader},
      {"zero height", Bmp{.height = 0}.Bytes(), kResultDamagedHeader},
      {"the most negative height", Bmp{.height = std::numeric_limits<int32_t>::min(), .pixelBytes = 8}.Bytes(),
       kResultDamagedHeader},
      {"two planes", Bmp{.planes = 2}.Bytes(), kResultDamagedHeader},
      {"7 bits per pixel", Bmp{.bitCount = 7}.Bytes(), kResultDamagedHeader},
      {"pixels inside the header", Bmp{.pixelDataOffset = 40}.Bytes(), kResultDamagedHeader},
      {"pixels past the end", Bmp{.pixelDataOffset = 4096, .pixelBytes = 0}.Bytes().substr(0, 100),
       kResultDamagedHeader},
      {"absurd dimensions",
       Bmp{.width = 0x7FFFFFFF, .height = 0x7FFFFFFF, .bitCount = 32, .pixelBytes = 64}.Bytes(),
       kResultDamagedHeader},
      {"rows cut short", Bmp{.width = 3, .height = 3, .pixelBytes = 35}.Bytes(), kResultDamagedHeader},
      {"top-down and run-length coded",
       Bmp{.height = -2, .bitCount = 8, .compression = 1, .pixelBytes = 8}.Bytes(),
       kResultDamagedHeader},
  };
  zortest::TempFolder folder;
  for (const Case& c : cases) {
    MediaFileInfo info;
    EXPECT_EQ(ReadFile(folder, c.bytes, info), c.result) << c.name;
    // The format stays kNone after a failure, even when the signature was recognised.
    EXPECT_EQ(info.format, MediaFileFormat::kNone) << c.name;
    // The size is reported even though the header was refused, and for an empty file it is 0.
    EXPECT_EQ(info.fileSize, c.bytes.size()) << c.name;
  }
}

// ---- Headers read as they are meant ------------------------------------------------------

TEST(MediaFileInfoTest, WalksTheChunksItDoesNotNeed) {
  // 8 bytes of chunk header, 10001 of body and a pad byte: 10010 bytes, which pushes the next
  // chunk header well past 4 KiB.
  const std::string list10k = Chunk("LIST", std::string(10001, 'x'));
  struct Case {
    const char* name;
    std::string bytes;
    // In the classic layout the samples start at 12 + 24 + 8 = 44. Whatever comes before them is
    // added: 8 for an empty chunk, 12 for one with 3 bytes and its pad, 36 for a "ds64". The size
    // is what the file really holds, so 1000 claimed with 6 bytes present gives 6.
    uint64_t dataOffset, dataSize;
    // An extensible header reports the tag inside its GUID, or 0 when the rest of the GUID is not
    // the usual one.
    uint16_t sampleFormat;
    // Set when the samples end before the stated size. A missing last pad byte does not count, and
    // neither does 0xFFFFFFFF in RF64 when the size in "ds64" fits.
    bool truncated = false;
  } const cases[] = {
      {"the classic layout", Wav(kFmt + kData), 44, 4, 1},
      {"an empty chunk first", Wav(Chunk("junk", "") + kFmt + kData), 52, 4, 1},
      {"an odd chunk and its pad byte", Wav(Chunk("LIST", "abc") + kFmt + kData), 56, 4, 1},
      {"a chunk past the first 4 KiB", Wav(list10k + kFmt + kData), 44 + list10k.size(), 4, 1},
      {"no samples", Wav(kFmt + Chunk("data", "")), 44, 0, 1},
      {"odd samples without the last pad byte",
       Wav(kFmt + Chunk("data", "abc")).substr(0, 47), 44, 3, 1},
      {"a RIFF size that is wrong", "RIFF" + U32(0) + "WAVE" + kFmt + kData, 44, 4, 1},
      {"chunks after the samples", Wav(kFmt + kData + Chunk("LIST", "zz")), 44, 4, 1},
      {"RF64 sizes from ds64",
       Wav(Chunk("ds64", Ds64(4)) + kFmt + ChunkSized("data", 0xFFFFFFFF, "abcd"), "RF64"), 80, 4, 1},
      {"an extensible sub-format outside the WAVE family",
       Wav(Chunk("fmt ", Extensible(20, 3, std::string(14, '\x01'))) + kData), 68, 4, 0},
      {"data past the end", Wav(kFmt + ChunkSized("data", 1000, "abcdef")), 44, 6, 1, true},
      {"a streaming writer's unknown data size",
       Wav(kFmt + ChunkSized("data", 0xFFFFFFFF, "abcd")), 44, 4, 1, true},
      {"RF64 data past the end",
       Wav(Chunk("ds64", Ds64(uint64_t{1} << 33)) + kFmt + ChunkSized("data", 0xFFFFFFFF, "abcd"),
           "RF64"),
       80, 4, 1, true},
  };
  zortest::TempFolder folder;
  for (const Case& c : cases) {
    MediaFileInfo info;
    ASSERT_EQ(ReadFile(folder, c.bytes, info), 0u) << c.name;
    EXPECT_EQ(info.format, MediaFileFormat::kWAV) << c.name;
    EXPECT_EQ(info.wav.dataOffset, c.dataOffset) << c.name;
    EXPECT_EQ(info.wav.dataSize, c.dataSize) << c.name;
    EXPECT_EQ(info.wav.sampleFormat, c.sampleFormat) << c.name;
    zorfoundation::WAVDetails details;
    // Reads the same bytes through the second entry point, which has to agree on the size and also
    // tells whether the samples were cut off.
    ASSERT_EQ(ReadDetails(folder, details), 0u) << c.name;
    EXPECT_EQ(details.truncated, c.truncated) << c.name;
    EXPECT_EQ(details.info.dataSize, c.dataSize) << c.name;
  }
}

TEST(MediaFileInfoTest, CountsFramesOfBlockCodedFormats) {
  // IMA ADPCM mono: 256-byte blocks of 505 samples; GSM 6.10: 65-byte blocks of 320, bits 0.
  const auto blockCoded = [](uint16_t tag, uint16_t blockAlign, uint16_t bits, uint16_t perBlock) {
    // After the 16 common bytes come an extension size of 2 and the samples per block, which is
    // what the frame count is worked out from.
    return U16(tag) + U16(1) + U32(8000) + U32(4055) + U16(blockAlign) + U16(bits) + U16(2) +
           U16(perBlock);
  };
  const std::string ima = Chunk("fmt ", blockCoded(0x11, 256, 4, 505));
  const std::string gsm = Chunk("fmt ", blockCoded(0x31, 65, 0, 320));
  // Three blocks of 256 bytes, so 3 * 505 = 1515 samples.
  const std::string threeBlocks(768, 'a');
  struct Case {
    const char* name;
    std::string bytes;
    // PCM ignores the "fact" chunk: 8 bytes in blocks of 4 are 2 frames, whatever the 7 says. For
    // block-coded data a "fact" count is taken when it fits. 9999 does not fit in 769 bytes, and
    // the result is capped at 4 * 505 = 2020, the block that was only begun counting as a full
    // one.
    uint64_t frames;
    // 1 for PCM and 0 when the header has no such field; each block then counts as one frame.
    uint16_t samplesPerBlock;
  } const cases[] = {
      {"PCM", Wav(kFmt + Chunk("fact", U32(7)) + Chunk("data", "abcdefgh")), 2, 1},
      {"IMA ADPCM by its blocks", Wav(ima + Chunk("data", threeBlocks)), 1515, 505},
      {"IMA ADPCM by its fact chunk", Wav(ima + Chunk("fact", U32(1400)) + Chunk("data", threeBlocks)),
       1400, 505},
      {"a fact count beyond the blocks present",
       Wav(ima + Chunk("fact", U32(9999)) + Chunk("data", threeBlocks + "x")), 2020, 505},
      {"GSM, whose bits are 0", Wav(gsm + Chunk("data", std::string(130, 'g'))), 640, 320},
      {"a format that does not say", Wav(Chunk("fmt ", Fmt(0x55, 1, 8000, 4, 0)) + Chunk("data", "abcdefgh")),
       2, 0},
  };
  zortest::TempFolder folder;
  for (const Case& c : cases) {
    MediaFileInfo info;
    ASSERT_EQ(ReadFile(folder, c.bytes, info), 0u) << c.name;
    EXPECT_EQ(info.wav.frameCount, c.frames) << c.name;
    zorfoundation::WAVDetails details;
    ASSERT_EQ(ReadDetails(folder, details), 0u) << c.name;
    EXPECT_EQ(details.samplesPerBlock, c.samplesPerBlock) << c.name;
    // Both readers must arrive at the same count.
    EXPECT_EQ(details.info.frameCount, c.frames) << c.name;
  }
}

// Covers the header sizes the reader accepts, each with the pixel offset that belongs to it.
TEST(MediaFileInfoTest, ReadsTheInfoHeaders) {
  struct Case {
    const char* name;
    Bmp bmp;
    bool topDown;
    // 14 bytes of file header plus the info header, plus the palette if there is one. Palette
    // entries take 4 bytes after an info header, so 256 of them end at 1078, but 3 bytes after the
    // OS/2 header, where 2, 16 and 256 colours end at 32, 74 and 794.
    uint32_t pixelDataOffset;
  } const cases[] = {
      {"BITMAPINFOHEADER", Bmp{}, false, 54},
      {"V4", Bmp{.headerSize = 108, .bitCount = 32, .compression = 3}, false, 122},
      {"V5, top-down", Bmp{.headerSize = 124, .height = -2}, true, 138},
      {"a palette before the pixels", Bmp{.bitCount = 8, .pixelDataOffset = 54 + 1024}, false, 1078},
      {"run-length coded", Bmp{.bitCount = 8, .compression = 1, .pixelBytes = 6}, false, 54},
      {"OS/2, 1 bit", Bmp{.headerSize = 12, .bitCount = 1, .pixelDataOffset = 26 + 6}, false, 32},
      {"OS/2, 4 bits", Bmp{.headerSize = 12, .bitCount = 4, .pixelDataOffset = 26 + 48}, false, 74},
      {"OS/2, 8 bits", Bmp{.headerSize = 12, .bitCount = 8, .pixelDataOffset = 26 + 768}, false, 794},
      {"OS/2, 24 bits", Bmp{.headerSize = 12}, false, 26},
  };
  zortest::TempFolder folder;
  for (const Case& c : cases) {
    MediaFileInfo info;
    // The run-length case has 6 bytes of pixels where plain rows would need 8. It must still be
    // accepted, since coded data has no fixed size.
    ASSERT_EQ(ReadFile(folder, c.bmp.Bytes(), info), 0u) << c.name;
    EXPECT_EQ(info.format, MediaFileFormat::kBMP) << c.name;
    EXPECT_EQ(info.bmp.headerSize, c.bmp.headerSize) << c.name;
    EXPECT_EQ(info.bmp.width, 2u) << c.name;
    // The height is reported without its sign; the direction of the rows is in topDown.
    EXPECT_EQ(info.bmp.height, 2u) << c.name;
    EXPECT_EQ(info.bmp.topDown, c.topDown) << c.name;
    EXPECT_EQ(info.bmp.bitCount, c.bmp.bitCount) << c.name;
    EXPECT_EQ(info.bmp.compression, c.bmp.compression) << c.name;
    EXPECT_EQ(info.bmp.pixelDataOffset, c.pixelDataOffset) << c.name;
  }
}

TEST(MediaFileInfoTest, FilesThatCannotBeRead) {
  zortest::TempFolder folder;
  MediaFileInfo info;
  // A value no read has produced, so the check below shows that a failed call resets the
  // structure.
  info.fileSize = 7;
  EXPECT_EQ(ZOR::ReadMediaFileInfo(static_cast<const char16_t*>(nullptr), info),
            ZOR::kResultNullPointer);
  EXPECT_EQ(info.fileSize, 0u);
  EXPECT_EQ(ZOR::ReadMediaFileInfo(folder.File16("missing.wav").c_str(), info), ZOR::kResultOpenFailed);
  // An empty name gives the path of the folder itself.
  EXPECT_EQ(ZOR::ReadMediaFileInfo(folder.File16("").c_str(), info), ZOR::kResultOpenFailed);  // a folder

  // The one-format readers leave their out-parameter alone on failure.
  folder.Write("a.bmp", Bmp{}.Bytes());
  Korvanta::CFilePortEx port(Korvanta::kAccessRead, false);
  ASSERT_EQ(port.Open(folder.File16("a.bmp").c_str()), 0u);
  ZOR::WAVFileInfo wav{};
  // An arbitrary marker that would be lost if the reader wrote to its output before it knew the
  // format.
  wav.channels = 9;
  EXPECT_EQ(ZOR::ReadWAVFileInfo(port, wav), kResultUnknownFormat);
  EXPECT_EQ(wav.channels, 9);
  ZOR::BMPFileInfo bmp{};
  // The same port is used again, so the failed attempt to read it as WAV must not hinder the next
  // reader.
  EXPECT_EQ(ZOR::ReadBMPFileInfo(port, bmp), 0u);
  EXPECT_EQ(bmp.width, 2u);
}

// ---- System calls -------------------------------------------------------------------------

int gPreads = 0;

// Counts and passes the call on. A plain function pointer carries no state, hence the global
// counter, and the call goes to the default table because the replaced entry would lead straight
// back here.
ssize_t CountingPread(int fd, void* buffer, size_t count, off_t offset) {
  ++gPreads;
  return ZORFoundation::os::DefaultSystemCalls().pread(fd, buffer, count, offset);
}

TEST(MediaFileInfoTest, AHeaderCostsOneReadPerBlockOfChunkHeaders) {
  namespace os = ZORFoundation::os;
  // The sample and pixel data are much larger than a header, so a reader that went through the
  // whole file would show up as extra reads. A second read is allowed only where a chunk header
  // lies beyond the first block.
  struct Case {
    const char* name;
    std::string bytes;
    int preads;
  } const cases[] = {
      {"WAV", Wav(Chunk("JUNK", std::string(28, '\0')) + kFmt + Chunk("data", std::string(9000, 'a'))), 1},
      {"WAV with a chunk past the first 4 KiB",
       Wav(Chunk("LIST", std::string(10000, 'x')) + kFmt + kData), 2},
      {"BMP", Bmp{.headerSize = 124, .width = 100, .height = 100}.Bytes(), 1},
  };
  zortest::TempFolder folder;
  for (const Case& c : cases) {
    folder.Write("file", c.bytes);
    // Reset after the file is written and before the read, so each case starts from 0.
    gPreads = 0;
    MediaFileInfo info;
    {
      // The replacement lasts only for this block, which holds nothing but the call being
      // measured.
      os::ScopedSystemCall count(&os::SystemCallTable::pread, &CountingPread);
      ASSERT_EQ(ZOR::ReadMediaFileInfo(folder.File16("file").c_str(), info), 0u) << c.name;
    }
    EXPECT_EQ(gPreads, c.preads) << c.name;
  }
}

// A header read by path costs the look-up that keeps anything but a plain
// file from being opened, the open (whose O_NOFOLLOW refuses a link), one
// read and the close; the size comes from the look-up.
std::map<std::string, int> gCalls;

TEST(MediaFileInfoTest, AHeaderReadByPathCostsFourSystemCalls) {
  namespace os = ZORFoundation::os;
  zortest::TempFolder folder;
  folder.Write("file", Wav(kFmt + Chunk("data", std::string(9000, 'a'))));
  gCalls.clear();
  MediaFileInfo info;
  {
    // The plus sign turns the lambda into a plain function pointer, which works because it
    // captures nothing. "struct" is needed in the parameter because the function of the same name
    // hides the type.
    os::ScopedSystemCall stat(&os::SystemCallTable::stat, +[](const char* path, struct stat* out) {
      ++gCalls["stat"];
      return os::DefaultSystemCalls().stat(path, out);
    });
    // lstat and fstat are replaced although neither is expected: a single call would add a key to
    // the map and break the comparison below.
    os::ScopedSystemCall lstat(&os::SystemCallTable::lstat, +[](const char* path, struct stat* out) {
      ++gCalls["lstat"];
      return os::DefaultSystemCalls().lstat(path, out);
    });
    os::ScopedSystemCall fstat(&os::SystemCallTable::fstat, +[](int fd, struct stat* out) {
      ++gCalls["fstat"];
      return os::DefaultSystemCalls().fstat(fd, out);
    });
    os::ScopedSystemCall open(&os::SystemCallTable::open, +[](const char* path, int flags, mode_t mode) {
      ++gCalls["open"];
      return os::DefaultSystemCalls().open(path, flags, mode);
    });
    os::ScopedSystemCall pread(&os::SystemCallTable::pread, &CountingPread);
    os::ScopedSystemCall close(&os::SystemCallTable::close, +[](int fd) {
      ++gCalls["close"];
      return os::DefaultSystemCalls().close(fd);
    });
    gPreads = 0;
    ASSERT_EQ(ZOR::ReadMediaFileInfo(folder.File16("file").c_str(), info), 0u);
    // Reads are counted by the shared CountingPread, so their number is copied into the map.
    gCalls["pread"] = gPreads;
  }
  // Comparing whole maps checks the counts and the absence of other keys at once.
  EXPECT_EQ(gCalls, (std::map<std::string, int>{{"stat", 1}, {"open", 1}, {"pread", 1}, {"close", 1}}));
  // 12 bytes of RIFF header, 24 of "fmt " and 8 of "data" header come before the 9000 samples
  // bytes.
  EXPECT_EQ(info.fileSize, 44u + 9000u);
  EXPECT_EQ(info.wav.dataSize, 9000u);

  // What is no plain file is still refused, a link by the open itself.
  folder.Write("target", Wav(kFmt + kData));
  // The link leads to a well-formed WAV file, so a refusal can only be due to the link.
  std::filesystem::create_symlink(folder.File("target"), folder.File("link"));
  // Opening a pipe for reading normally waits for a writer, so it has to be recognised before the
  // open or the test could hang.
  ASSERT_EQ(mkfifo(folder.File("fifo").c_str(), 0600), 0);
  for (const char* name : {"link", "fifo"}) {
    EXPECT_EQ(ZOR::ReadMediaFileInfo(folder.File16(name).c_str(), info), ZOR::kResultOpenFailed) << name;
    // info still held the size of the file read above; a refused path must clear it.
    EXPECT_EQ(info.fileSize, 0u) << name;
  }
}

// ---- BMP files of other writers ---------------------------------------------------------

// A 3 x 2 picture, white but for a red top-left and a blue bottom-left pixel,
// written by ImageMagick or Pillow; both store the rows bottom-up.
struct ForeignBmp {
  const char* name;
  const char* writer;  // "convert" or "pillow"
  const char* format;  // ImageMagick's output prefix, or Pillow's mode
  // Passed to convert as its alpha setting. For Pillow the mode in format decides, and this field
  // is not looked at.
  bool alpha;
  uint32_t headerSize;
  uint16_t bitCount;
  uint32_t compression;
};

// The last three values of a row are what the reader must report. The two 32-bit pictures differ
// in compression, 3 from ImageMagick and 0 from Pillow, so both forms are covered.
const ForeignBmp kForeignBmps[] = {
    {"ImageMagick24", "convert", "BMP", false, 124, 24, 0},
    {"ImageMagick32", "convert", "BMP", true, 124, 32, 3},
    {"ImageMagickV3_24", "convert", "BMP3", false, 40, 24, 0},
    {"ImageMagickOS2_24", "convert", "BMP2", false, 12, 24, 0},
    {"Pillow24", "pillow", "RGB", false, 40, 24, 0},
    {"Pillow32", "pillow", "RGBA", true, 40, 32, 0},
};

// GoogleTest finds this by the type's namespace and prints the name in failure messages instead of
// the raw bytes.
void PrintTo(const ForeignBmp& c, std::ostream* out) { *out << c.name; }

class ForeignBmpFile : public testing::TestWithParam<ForeignBmp> {};

TEST_P(ForeignBmpFile, TheReaderReadsIt) {
  const ForeignBmp& c = GetParam();
  zortest::TempFolder folder;
  const std::string path = folder.File("picture.bmp");
  std::optional<zortest::ProgramResult> written;
  // Compared as a std::string, because == on two char pointers would compare addresses.
  if (std::string(c.writer) == "convert") {
    written = zortest::RunReader(
        "convert", {"-size", "3x2", "xc:white", "-fill", "red", "-draw", "point 0,0", "-fill",
                    "blue", "-draw", "point 0,1", "-alpha", c.alpha ? "set" : "off", "-type",
                    c.alpha ? "TrueColorAlpha" : "TrueColor", std::string(c.format) + ":" + path});
    if (!written) GTEST_SKIP() << "ImageMagick's convert is not installed";
  } else {
    // Looks for a Python that can import PIL, so a missing module skips the test instead of
    // failing it.
    const auto python = zortest::PythonWith("PIL");
    if (!python) GTEST_SKIP() << "Pillow is not installed (Debian: python3-pil)";
    // Each colour is written with four components and cut to the length of the mode name: "RGB"
    // keeps three, "RGBA" all four.
    static const char* kScript =
        "import sys\n"
        "from PIL import Image\n"
        "mode = sys.argv[1]\n"
        "picture = Image.new(mode, (3, 2), 'white')\n"
        "picture.putpixel((0, 0), (255, 0, 0, 255)[:len(mode)])\n"
        "picture.putpixel((0, 1), (0, 0, 255, 255)[:len(mode)])\n"
        "picture.save(sys.argv[2])\n";
    // After -c and the script, the mode arrives as sys.argv[1] and the path as sys.argv[2].
    written = zortest::RunProgram(*python, {"-c", kScript, c.format, path});
  }
  ASSERT_EQ(written->status, 0) << written->err;

  MediaFileInfo info;
  ASSERT_EQ(ZOR::ReadMediaFileInfo(folder.File16("picture.bmp").c_str(), info), 0u);
  ASSERT_EQ(info.format, MediaFileFormat::kBMP);
  EXPECT_EQ(info.bmp.headerSize, c.headerSize);
  EXPECT_EQ(info.bmp.width, 3u);
  EXPECT_EQ(info.bmp.height, 2u);
  EXPECT_FALSE(info.bmp.topDown);
  EXPECT_EQ(info.bmp.bitCount, c.bitCount);
  EXPECT_EQ(info.bmp.compression, c.compression);
  // Bottom-up: the first pixel stored is the blue one (B, G, R).
  const std::string file = zortest::TempFolder::Read(path);
  // Reading at the reported offset also proves the offset right. The s suffix keeps the NULs,
  // which would otherwise end the expected string after one byte. Three bytes are enough at 32
  // bits too, since the fourth comes after red.
  EXPECT_EQ(file.substr(info.bmp.pixelDataOffset, 3), "\xff\x00\x00"s);
}

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Writers, ForeignBmpFile, testing::ValuesIn(kForeignBmps),
                         [](const testing::TestParamInfo<ForeignBmp>& info) { return info.param.name; });

}  // namespace
