// zorfoundation — what a WAV or BMP file holds, read from its header.
//
// `ZOR::ReadMediaFileInfo` tells a WAV file (RIFF or RF64) from a BMP file by
// its first bytes and reads its header: for WAV the format of the samples and
// where they lie, for BMP the picture's size and depth. `ReadWAVFileInfo` and
// `ReadBMPFileInfo` read one format from any 64-bit port. A header costs one
// read of the port when it lies within its first 4 KiB, as headers do, and
// one more for each chunk header beyond. `zorfoundation::ReadWAVDetails`
// reads what a WAV file says beyond that: whether its samples are cut short,
// how a block-coded format counts its samples, and the Broadcast WAV "bext"
// and iXML chunks that carry its start time.
//
//   ZOR::MediaFileInfo info;
//   if (ZOR::ReadMediaFileInfo(u"/tmp/tone.wav", info) == 0 &&
//       info.format == ZOR::MediaFileFormat::kWAV) {
//     double seconds = double(info.wav.frameCount) / info.wav.sampleRate;
//   }
//
// WAV. The reader walks the chunks after "WAVE" with 64-bit positions, skips
// the chunks it does not need (honouring the pad byte after an odd size),
// and stops at the "data" chunk, which must follow "fmt ". The RIFF size is
// not relied on (streaming writers leave it wrong); an RF64 file's first
// chunk must be "ds64", whose 64-bit sizes stand in for the 32-bit fields
// that say 0xFFFFFFFF. Every chunk it passes must lie inside the file. A
// "data" chunk that runs past the end of the file (what a recorder leaves
// when it is killed or its disk fills, or a streaming writer's unknown size)
// is read up to the end: `dataSize` counts the sample bytes present, and
// WAVDetails::truncated says so. At most kMaxWAVChunks chunks are walked
// before "data".
//
// Frames. `frameCount` counts sample frames, so that frameCount / sampleRate
// is the duration in seconds. For integer PCM and IEEE float it is
// dataSize / blockAlign. Block-coded formats (IMA and MS ADPCM, GSM 6.10,
// ...) store several frames in each block of blockAlign bytes: their count
// is the "fact" chunk's when there is one (never more than the blocks
// present can hold), else the whole blocks times the samples per block that
// the "fmt " chunk of formats 0x0002, 0x0011 and 0x0031 states, else, for a
// format whose blocks this reader cannot count, the number of blocks.
//
// BMP. The 14-byte file header, then an info header of 12 bytes (the OS/2
// BITMAPCOREHEADER, 16-bit sizes, 1, 4, 8 or 24 bits, 3-byte palette
// entries), 40 (BITMAPINFOHEADER), 52 or 56 (with colour masks), 108 (V4) or
// 124 (V5); rows stored bottom-up or, with a negative height, top-down. An
// uncompressed picture's rows, each padded to 4 bytes, must lie inside the
// file from the pixel-data offset on.
//
// Error contract. Every function returns 0, and then its out-parameter
// describes the file, or one of:
//   kResultNullPointer        a null path;
//   kResultOpenFailed         the file cannot be opened for reading;
//   kResultUnknownFormat      the first bytes are not those of the format
//                             asked for ("RIFF" or "RF64" and "WAVE"; "BM");
//   kResultDamagedHeader      the format's header is damaged: truncated, a
//                             chunk, the samples or the pixels passing the
//                             end, a missing "fmt ", "ds64" or "data" chunk,
//                             too many chunks, zero channels or block size,
//                             a rate of 0 or above kMaxWAVSampleRate, valid
//                             bits beyond the container; for integer PCM and
//                             float, zero bits or a frame whose bits
//                             (channels x bits) do not fit the block size or
//                             a block of more than 64 bits a channel (other
//                             formats, GSM's 0 among them, state what bits
//                             they like); a picture without width or height,
//                             planes other than 1, a bit count that does not
//                             exist or that its compression cannot have
//                             (run-length coding needs 8 or 4 bits, bit
//                             fields 16 or 32);
//   kResultUnsupportedFormat  a BMP info header or compression not listed
//                             here (the 64-byte OS/2 2.x header, CMYK);
//   the port's code (kResultReadFailed) when a read inside the file fails.
// ReadWAVFileInfo and ReadBMPFileInfo write their out-parameter only on
// success. ReadMediaFileInfo resets its out-parameter first and sets
// `fileSize` whenever the file is open, so a caller learns the size of any
// file; the other fields are set on success only.
//
// Threading. The functions keep no state: call them from any thread, with a
// port that no other thread uses meanwhile.
#pragma once

#include <zorfoundation/Foundation.h>
#include <zorfoundation/Time.h>

#include <array>
#include <cstdint>
#include <string>

namespace Korvanta {
class CPortEx;  // <zorfoundation/IO.h>
}  // namespace Korvanta

namespace ZOR {

inline constexpr uint32_t kResultUnknownFormat = 0xC00C0010;      // not the format asked for
inline constexpr uint32_t kResultDamagedHeader = 0xC00C0011;      // a damaged or hostile header
inline constexpr uint32_t kResultUnsupportedFormat = 0xC00C0012;  // a variant not read here

// The most chunks a WAV file may have before its "data" chunk.
inline constexpr uint32_t kMaxWAVChunks = 1024;
// The highest sample rate a WAV header may state: 2^24 frames a second, far
// above any converter's; a higher one is taken for damage.
inline constexpr uint32_t kMaxWAVSampleRate = 1u << 24;

// The format of a WAV file's samples and where they lie.
struct WAVFileInfo {
  bool rf64;               // an RF64 file: the sizes came from its "ds64" chunk
  uint16_t formatTag;      // 1 integer PCM, 3 IEEE float, 0xFFFE extensible, or another
  uint16_t sampleFormat;   // formatTag, or an extensible file's sub-format tag (1, 3, ...;
                           // 0 when its GUID is not of the WAVE family)
  uint16_t channels;       // at least 1
  uint32_t sampleRate;     // frames per second, 1 to kMaxWAVSampleRate
  uint32_t byteRate;       // as the file says
  uint16_t blockAlign;     // bytes per frame, at least 1
  uint16_t bitsPerSample;  // the container's bits (a block-coded format's own value, 0 for GSM)
  uint16_t validBits;      // an extensible file's valid bits; else bitsPerSample
  uint32_t channelMask;    // an extensible file's speaker positions; else 0
  uint64_t dataOffset;     // the first sample byte
  uint64_t dataSize;       // the sample bytes present in the file
  uint64_t frameCount;     // sample frames (see Frames above)
};

// The size and depth of a BMP picture.
struct BMPFileInfo {
  uint32_t headerSize;       // of the info header: 12, 40, 52, 56, 108 or 124
  uint32_t width;            // pixels, at least 1
  uint32_t height;           // rows, at least 1, whichever way they are stored
  bool topDown;              // rows stored top row first (a negative height in the file)
  uint16_t bitCount;         // bits per pixel: 1, 4, 8, 16, 24 or 32 (0 for JPEG and PNG;
                             // 1, 4, 8 or 24 in a 12-byte header)
  uint32_t compression;      // 0 none, 1 RLE8, 2 RLE4, 3 bit fields, 4 JPEG, 5 PNG,
                             // 6 bit fields with alpha
  uint32_t pixelDataOffset;  // the first byte of the pixels
};

enum class MediaFileFormat : uint32_t {
  kNone = 0,  // not read, or neither of the two
  kWAV = 1,
  kBMP = 2,
};

// A file's size and, when it is a WAV or BMP file, its header.
struct MediaFileInfo {
  MediaFileFormat format;
  uint64_t fileSize;  // bytes
  WAVFileInfo wav;    // when format is kWAV
  BMPFileInfo bmp;    // when format is kBMP
};

// Reads the header of the WAV or BMP file in `port`, whichever its first
// bytes announce; kResultUnknownFormat for other files.
ZORFOUNDATION_EXPORT uint32_t ReadMediaFileInfo(const Korvanta::CPortEx& port, MediaFileInfo& info);
// The same for the file at `path` (UTF-16), opened for reading as a
// Korvanta::CFilePortEx opens it (only a plain file, never through a link)
// and closed again; the size is the one found as it was opened.
ZORFOUNDATION_EXPORT uint32_t ReadMediaFileInfo(const char16_t* path, MediaFileInfo& info);

// Reads one format's header from `port`.
ZORFOUNDATION_EXPORT uint32_t ReadWAVFileInfo(const Korvanta::CPortEx& port, WAVFileInfo& info);
ZORFOUNDATION_EXPORT uint32_t ReadBMPFileInfo(const Korvanta::CPortEx& port, BMPFileInfo& info);

}  // namespace ZOR

namespace zorfoundation {

// The fields of a Broadcast WAV "bext" chunk (EBU Tech 3285). Text fields
// hold the stored bytes up to the first NUL or the field's end; a writer
// cuts longer text at the field's size.
struct BroadcastExtension {
  std::string description;          // up to 256 bytes
  std::string originator;           // up to 32
  std::string originatorReference;  // up to 32
  std::string originationDate;      // up to 10: "yyyy-mm-dd"
  std::string originationTime;      // up to 8: "hh:mm:ss"
  uint64_t timeReference = 0;       // the first sample, in samples since midnight
  uint16_t version = 0;             // 0; 1 adds the UMID; 2 the loudness fields
  std::array<unsigned char, 64> umid{};  // version 1 and later (zeros: none)
  // Version 2: loudness in hundredths (LUFS, LU, dBTP, LUFS, LUFS);
  // kLoudnessNotGiven where the file gives none.
  static constexpr int16_t kLoudnessNotGiven = 0x7FFF;
  int16_t loudnessValue = kLoudnessNotGiven;
  int16_t loudnessRange = kLoudnessNotGiven;
  int16_t maxTruePeakLevel = kLoudnessNotGiven;
  int16_t maxMomentaryLoudness = kLoudnessNotGiven;
  int16_t maxShortTermLoudness = kLoudnessNotGiven;
  std::string codingHistory;        // the text after the fixed fields, up to a NUL
};

// The timecode of an iXML chunk: TIMECODE_RATE as a fraction of frames a
// second ("30000/1001", "25/1" or "25") and TIMECODE_FLAG ("DF" or "NDF").
struct IXMLTimecode {
  uint32_t rateNumerator = 0;
  uint32_t rateDenominator = 1;
  bool dropFrame = false;
};

// The Broadcast WAV chunks of a file: what the reader found, or what
// ZOR::PCMFileWriter is to write.
struct BroadcastWAVChunks {
  bool hasBext = false;
  BroadcastExtension bext;
  bool hasIXMLTimecode = false;
  IXMLTimecode timecode;
};

// The largest "bext" or iXML chunk read; a larger one counts as damaged.
inline constexpr uint32_t kMaxBroadcastChunkSize = 1u << 20;

// What a WAV file's header says beyond ZOR::WAVFileInfo.
struct WAVDetails {
  ZOR::WAVFileInfo info{};       // as ZOR::ReadWAVFileInfo reads it
  bool truncated = false;        // the "data" chunk runs past the end of the file;
                                 // info.dataSize counts the bytes present
  uint16_t samplesPerBlock = 0;  // frames in each block of info.blockAlign bytes: 1 for
                                 // integer PCM and float, the "fmt " chunk's for ADPCM
                                 // and GSM, 0 when the format does not say
  uint64_t blockCount = 0;       // whole blocks present: info.dataSize / info.blockAlign
  bool hasFact = false;          // a "fact" chunk lies before "data"
  uint64_t factFrames = 0;       // its frame count (RF64: the "ds64" chunk's)
  // The first "bext" chunk and the first iXML chunk with a timecode rate,
  // before or after the samples.
  BroadcastWAVChunks broadcast;
  // A "bext" chunk shorter than its 602 bytes of fields, larger than
  // kMaxBroadcastChunkSize or passing the end of the file; an iXML chunk
  // that is no well-formed XML, too large, passing the end, or whose
  // timecode fields cannot be read. Such a chunk is left out of `broadcast`;
  // the rest of the file is read as usual.
  bool bextDamaged = false;
  bool ixmlDamaged = false;
};

// Reads the WAV file in `port` as ZOR::ReadWAVFileInfo does (same results)
// and the details above. `details` is written only on success.
ZORFOUNDATION_EXPORT uint32_t ReadWAVDetails(const Korvanta::CPortEx& port, WAVDetails& details);

// The time of the first sample after midnight: the "bext" TimeReference at
// the file's sample rate, truncated to ticks; ZOR::kTime_Invalid without a
// "bext" chunk.   TimeReference 172800000 at 48 kHz => Time(3600.0)
ZORFOUNDATION_EXPORT ZOR::Time StartTime(const WAVDetails& details);

// The "bext" TimeReference of a start `time` (from 0 to 24 hours) at
// `sampleRate`: the nearest sample. 0 for a time outside that range or a
// rate of 0 or above ZOR::kMaxWAVSampleRate.
//   Time(3600.0) at 48000 => 172800000
ZORFOUNDATION_EXPORT uint64_t TimeReferenceOf(ZOR::Time time, uint32_t sampleRate);

// The frame rate and timecode display mode of iXML's timecode: 24000/1001
// => kDisplayMode_23976; 24, 25, 30, 50 and 60 => their modes; 30000/1001
// and 60000/1001 => the drop-frame or non-drop mode as TIMECODE_FLAG says.
// False for any other rate, and without an iXML timecode.
ZORFOUNDATION_EXPORT bool IXMLTimecodeFormat(const IXMLTimecode& timecode, ZOR::FrameRate& rate,
                                             uint32_t& mode);

// The start (StartTime) as timecode at `rate` in display `mode`, at the
// frame nearest to it, since a frame's start seldom falls on a whole sample
// (30000/1001 drop-frame 01;00;00;00 is sample 172799827.2 at 48 kHz); with
// the iXML timecode's rate and mode use IXMLTimecodeFormat first:
//   TimeReference 172800000 at 48 kHz, 30000/1001 DF => u"01;00;00;00" (GetString)
ZORFOUNDATION_EXPORT ZOR::Timecode StartTimecode(const WAVDetails& details, ZOR::FrameRate rate,
                                                 uint32_t mode);

}  // namespace zorfoundation
