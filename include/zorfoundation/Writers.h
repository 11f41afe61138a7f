// zorfoundation — BMP and WAV file writers.
//
// `ZOR::BMPFileWriter` writes one uncompressed, top-down Windows bitmap, and
// `ZOR::PCMFileWriter` writes audio samples as a RIFF/WAVE file, in one of
// the header layouts of `ZOR::PCMFileLayout` (RF64 past 4 GiB). Both write
// through a little-endian `Korvanta::CWriteStream`; a stream handed to a
// writer belongs to it from then on and is destroyed when writing ends, so the
// caller must not use or release it afterwards. Streams and ports come from
// <zorfoundation/IO.h>. A writer object is used from one thread at a time.
//
//   ZOR::BMPFileWriter bmp;
//   if (bmp.OpenNewFile(u"/tmp/frame.bmp") != 0) return;  // could not create it
//   bmp.SetBMPProperties({width, height}, ZOR::BMPFileWriter::kDefaultColourSpace);
//   uint32_t rows = 0;
//   int32_t result = bmp.WriteBMP(bgr, width * 3, height, rows);  // 0: file complete
//
//   ZOR::PCMFileWriter wav;
//   Korvanta::PortHandle port = Korvanta::CPort::FilePort(u"/tmp/tone.wav", Korvanta::kAccessWrite);
//   if (!port) return;                                    // could not create it
//   wav.BeginWriting(new Korvanta::CWriteStream(port.release(), Korvanta::kKorvLittleEndian,
//                                                65536, 0, false), audioInfo);
//   wav.WriteSamples(samples, byteCount);
//   uint32_t result = wav.EndWriting();  // 0: every byte and the header reached the file
//
// Error contract. Both writers answer 0 for success; −1 (0xFFFFFFFF,
// `ZOR::kResultMinusOne`) for misuse: an image or header write with no stream
// attached, a second stream while one is attached, a byte-swapping stream,
// an image that is empty, does not fit a BMP's 32-bit size fields, or comes
// without pixels or with fewer rows than its height;
// `ZOR::kResultNullPointer` or `ZOR::kResultInvalidArgument` for a null
// argument (each function says which); otherwise the stream's and port's
// codes (`ZOR::kResultWriteFailed` and friends), which BMPFileWriter answers
// as int32_t. Ending writing, or adding samples, with no stream attached
// does nothing and answers 0. The final flush's failure is the answer of
// writing's end (`EndWriting`, or `WriteBMP`, which ends writing itself), so
// a file is complete exactly when writing ends with 0.
#pragma once

#include <zorfoundation/Foundation.h>
#include <zorfoundation/MediaFileInfo.h>
#include <zorfoundation/Time.h>

#include <cstdint>

namespace Korvanta {

class CWriteStream;  // <zorfoundation/IO.h>

// A picture size in pixels.
struct VSize {
  int32_t width;
  int32_t height;
};

}  // namespace Korvanta

namespace ZOR {

// Writes one uncompressed BMP image, rows stored top row first, each row
// padded with zero bytes to a multiple of 4. The 54-byte header is a file
// header and a 40-byte info header whose height is negative (top-down), with
// 8 × the colour space's bytes per pixel as the bit count.
class ZORFOUNDATION_EXPORT BMPFileWriter {
 public:
  // A colour space of 3 bytes per pixel (B, G, R in each pixel).
  static constexpr uint32_t kDefaultColourSpace = 0x20;

  BMPFileWriter();
  // Also opens a new file at `path`, as OpenNewFile does; check Attached().
  explicit BMPFileWriter(const char16_t* path);
  // Ends writing (EndWriting) if a stream is still attached.
  ~BMPFileWriter();
  BMPFileWriter(const BMPFileWriter&) = delete;
  BMPFileWriter& operator=(const BMPFileWriter&) = delete;

  // Creates (or truncates) the file at `path` and attaches a little-endian
  // stream over it. −1 when a stream is attached already; the port's code
  // (kResultNullPointer, kResultOpenFailed) when the file cannot be opened,
  // and then nothing stays attached or allocated.
  int32_t OpenNewFile(const char16_t* path);

  // Attaches the caller's stream, which the writer then owns. Refused, and
  // left to the caller, when null (kResultInvalidArgument), when it swaps
  // bytes or when a stream is attached already (−1).
  int32_t ResetStream(Korvanta::CWriteStream* stream);

  // Sets the image size and colour space (see VColourSpacetoNumberofBytes)
  // for the next WriteBMP and for the two header writers. Returns 0.
  int32_t SetBMPProperties(Korvanta::VSize size, uint32_t colourSpace);

  // Write the 14-byte file header or the 40-byte info header at the stream's
  // position. −1 without a stream; otherwise the first failure of the stream.
  int32_t WriteBMPFileHeader();
  int32_t WriteBMPInfoHeader();

  // Writes the whole file (headers, then the rows) and ends writing. Row r
  // of the image starts at pixels + r × rowStride; a negative stride walks a
  // bottom-up buffer from its last row. The buffer must hold at least the
  // image's height in rows (rowCount says how many it holds). Refused with
  // −1, before anything is written and with the stream still attached, when
  // no stream is attached, the image is empty (a zero size or a colour space
  // without a pixel size), its sizes do not fit the header's 32-bit fields,
  // the pixels are null or rowCount is less than the height. Otherwise the
  // first failed write or the final flush's failure is returned, and the
  // stream is released either way. `rowsWritten` is the number of rows
  // written.
  int32_t WriteBMP(const unsigned char* pixels, int32_t rowStride, uint32_t rowCount,
                   uint32_t& rowsWritten);

  // Flushes the stream to the file, releases it and returns the flush result;
  // 0 when no stream is attached.
  int32_t EndWriting();

  // True while a stream is attached.
  bool Attached() const { return stream_ != nullptr; }

 private:
  struct FileHeader {
    uint16_t type = 0;
    uint32_t fileSize = 0;
    uint16_t reserved1 = 0;
    uint16_t reserved2 = 0;
    uint32_t pixelDataOffset = 0;
  };
  struct InfoHeader {
    uint32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    int32_t horizontalResolution = 0;
    int32_t verticalResolution = 0;
    uint32_t coloursUsed = 0;
    uint32_t importantColours = 0;
  };

  Korvanta::CWriteStream* stream_ = nullptr;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t colourSpace_ = kDefaultColourSpace;
  FileHeader fileHeader_;
  InfoHeader infoHeader_;
};

// How PCMFileWriter lays out a file's header. channels come from the audio
// mode, bits from the sample size; the format is IEEE float (3) for
// kVAudioSampleSize32Float, else integer PCM (1).
//
//   kClassic     the 44-byte header: RIFF, "fmt " of 16 bytes (tag 1 or 3),
//                data. Files stay within 4 GiB (kMaxDataBytes of samples), and
//                an odd number of sample bytes gets no pad byte.
//   kExtensible  WAVE_FORMAT_EXTENSIBLE (0xFFFE): "fmt " of 40 bytes with
//                cbSize 22, the valid bits, the standard channel mask of 1 to
//                8 channels (mono 0x4, stereo 0x3, 3.0 0x7, quad 0x33,
//                5.0 0x37, 5.1 0x3F, 6.1 0x70F, 7.1 0x63F; 0 for other
//                counts) and the PCM or IEEE-float sub-format; a float file
//                gets a "fact" chunk. 20-bit samples sit in 3-byte containers
//                (24 bits, 20 of them valid).
//   kAuto        the plainest header that says it all: the classic "fmt " for
//                8- and 16-bit PCM in one or two channels; format 3 with
//                cbSize 0 and a "fact" chunk for float in one or two channels;
//                kExtensible's otherwise.
//
// kExtensible and kAuto reserve a 36-byte "JUNK" chunk right after "WAVE".
// While the file stays within 4 GiB − 1 bytes it is plain RIFF and the JUNK
// chunk stays; once header and samples pass that, the header is written as
// RF64 (EBU Tech 3306): "RF64" in place of "RIFF", the JUNK chunk turned into
// a "ds64" chunk with the 64-bit RIFF size, data size and frame count, and
// 0xFFFFFFFF in the 32-bit RIFF, data and fact fields. Both layouts end an odd
// number of sample bytes with a zero pad byte, which the RIFF size counts.
//
// Broadcast WAV chunks ("bext", iXML; BeginWriting with
// zorfoundation::BroadcastWAVChunks) go after "fmt " (and "fact") and before
// "data", in every layout; the JUNK chunk stays first, so the RF64 upgrade
// works as without them. A kClassic file with them stays within 4 GiB too.
enum class PCMFileLayout : uint32_t {
  kClassic = 0,
  kExtensible = 1,
  kAuto = 2,
};

// Writes audio samples as a RIFF/WAVE file: BeginWriting reserves room for
// the header (44 bytes in the default kClassic layout), WriteSamples appends
// sample bytes as given (interleaved, little-endian), and EndWriting writes
// the header over the reserved room.
//
//   ZOR::PCMFileWriter wav;
//   wav.SetLayout(ZOR::PCMFileLayout::kAuto);  // RF64 once the file passes 4 GiB
//   wav.BeginWriting(stream, audioInfo);       // over a CPortEx for files past 4 GiB
class ZORFOUNDATION_EXPORT PCMFileWriter {
 public:
  // The most sample bytes a kClassic file holds: with the 44-byte header the
  // file stays within 4 GiB, so its 32-bit size fields (the RIFF size counts
  // the samples plus 36) describe every byte, and 32-bit ports reach them all.
  static constexpr uint32_t kMaxDataBytes = 0xFFFFFFD4;  // 2^32 - 44
  // The most sample bytes a kExtensible or kAuto file holds: header, samples
  // and pad byte stay below 2^63, the largest size a file can have. Streams
  // over a 32-bit port still refuse bytes beyond 4 GiB.
  static constexpr uint64_t kMaxRF64DataBytes = (uint64_t{1} << 63) - 128;

  // The most sample bytes a file of `layout` holds.
  static constexpr uint64_t MaxDataBytes(PCMFileLayout layout) {
    return layout == PCMFileLayout::kClassic ? kMaxDataBytes : kMaxRF64DataBytes;
  }

  PCMFileWriter();
  // Ends writing if a stream is attached; the stream is released even when
  // that fails.
  ~PCMFileWriter();
  PCMFileWriter(const PCMFileWriter&) = delete;
  PCMFileWriter& operator=(const PCMFileWriter&) = delete;

  // Chooses the layout of the files written from the next BeginWriting on
  // (kClassic until then). 0; −1 while writing, when the file's layout is
  // fixed already; kResultInvalidArgument for a value not named above.
  uint32_t SetLayout(PCMFileLayout layout);
  PCMFileLayout Layout() const { return layout_; }

  // Attaches `stream`, which the writer then owns, at its current position,
  // and reserves the header's room there. Refused, and left to the caller,
  // when null (kResultNullPointer), when it swaps bytes, or when the writer is
  // writing already (−1): an earlier file is never abandoned. A failure to
  // reserve the room is returned and reported again by EndWriting.
  uint32_t BeginWriting(Korvanta::CWriteStream* stream, const Korvanta::AudioInfo& info);
  // The same, with the "bext" and iXML chunks that `chunks` asks for, which
  // are written once, here, into the room before the samples:
  //   chunks.hasBext, bext.timeReference = 172800000  => ffprobe's time_reference
  uint32_t BeginWriting(Korvanta::CWriteStream* stream, const Korvanta::AudioInfo& info,
                        const zorfoundation::BroadcastWAVChunks& chunks);

  // Appends `count` bytes of samples. On return `count` holds the bytes
  // written: all of them, or 0 on any failure. 0 with nothing written when
  // not writing; kResultNullPointer for null data; kResultWriteFailed, with
  // nothing written, when the file would grow past MaxDataBytes(Layout())
  // (for kClassic with Broadcast WAV chunks: past 4 GiB in all);
  // otherwise the stream's result. After a failed write the writer refuses
  // further samples with that failure, which EndWriting reports as well.
  uint32_t WriteSamples(const unsigned char* data, uint32_t& count);

  // Writes the header, describing the samples written so far, over the
  // reserved room, and returns the stream to the end of the samples, so that
  // writing can go on. −1 when not writing; otherwise the first failure of
  // the stream.
  uint32_t WritePCMHeader();

  // Writes the pad byte (see PCMFileLayout) and the header, flushes the
  // stream to its port and releases it. 0 when not writing or when the whole
  // file reached the port; otherwise the first failure of the samples, the
  // header or the flush. When the flush fails the writer stays attached, so
  // that EndWriting can be tried again.
  uint32_t EndWriting();

  // True from BeginWriting accepting a stream until EndWriting releases it.
  bool Writing() const { return stream_ != nullptr; }

 private:
  // What the header says, fixed when writing begins.
  struct Format {
    uint16_t formatTag;      // 1, 3 or 0xFFFE
    uint16_t subFormat;      // the extensible sub-format's tag: 1 or 3
    uint16_t formatSize;     // of the "fmt " chunk: 16, 18 or 40
    uint16_t channels;
    uint16_t containerBits;  // bits per sample in the fmt chunk
    uint16_t validBits;
    uint16_t blockAlign;
    uint32_t sampleRate;
    uint32_t byteRate;
    uint32_t channelMask;
    bool fact;               // a "fact" chunk follows "fmt "
    bool reserveDs64;        // a JUNK chunk that RF64 turns into "ds64"
    bool padOddData;         // a pad byte after an odd number of sample bytes
    uint32_t headerSize;     // every byte before the samples
  };
  static Format ChooseFormat(PCMFileLayout layout, const Korvanta::AudioInfo& info);
  void ReleaseStream();

  Korvanta::CWriteStream* stream_ = nullptr;  // null when idle
  PCMFileLayout layout_ = PCMFileLayout::kClassic;
  Format format_{};
  uint64_t headerPosition_ = 0;  // stream position of the header's first byte
  uint64_t dataByteCount_ = 0;   // sample bytes written
  uint32_t failure_ = 0;         // the first failed write, reported until EndWriting
};

}  // namespace ZOR
