// The WAV writer: room for the header is reserved when writing begins, the
// sample bytes follow as given, and the header that describes them is written
// over the reserved room when writing ends.
//
// One routine writes every layout's header from a Format chosen when writing
// begins. The classic layout is the 44-byte header of the first version, byte
// for byte; the others reserve a JUNK chunk that becomes the ds64 chunk of
// RF64 once the file passes 4 GiB − 1 bytes, so a growing file is turned into
// RF64 in place.
#include <zorfoundation/Writers.h>

#include "io/BroadcastWave.h"
#include "io/HeaderFields.h"
#include "io/WaveFormat.h"

#include <iterator>
#include <new>
#include <string>

namespace ZOR {
namespace {

using Korvanta::CWriteStream;
using ZORFoundation::io::HeaderFields;
namespace wave = ZORFoundation::io::wave;

constexpr uint32_t kRiffPreamble = 12;  // "RIFF", its size, "WAVE"
constexpr uint32_t kJunkChunkSize = wave::kChunkHeaderSize + wave::kDs64Size;
constexpr uint32_t kFactChunkSize = wave::kChunkHeaderSize + 4;
constexpr uint64_t kLargestRiffFile = 0xFFFFFFFF;  // what 32-bit sizes describe

// The standard speaker positions of 1 to 8 channels: mono, stereo, 3.0, quad,
// 5.0, 5.1, 6.1 and 7.1.
constexpr uint32_t kChannelMasks[] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};

uint32_t ChannelMask(uint32_t channels) {
  return channels < std::size(kChannelMasks) ? kChannelMasks[channels] : 0;
}

// The three shapes of the "fmt " chunk.
enum class FormatChunk { kBasic, kWithExtraSize, kExtensible };

FormatChunk ChooseFormatChunk(PCMFileLayout layout, bool floating, uint32_t bits,
                              uint32_t channels) {
  switch (layout) {
    case PCMFileLayout::kClassic: return FormatChunk::kBasic;
    case PCMFileLayout::kExtensible: return FormatChunk::kExtensible;
    case PCMFileLayout::kAuto: break;
  }
  if (channels > 2) return FormatChunk::kExtensible;
  if (floating) return FormatChunk::kWithExtraSize;
  return bits == 8 || bits == 16 ? FormatChunk::kBasic : FormatChunk::kExtensible;
}

// The header bytes of a format without Broadcast WAV chunks: the preamble,
// the JUNK chunk when reserved, "fmt ", "fact" when written, and the "data"
// chunk's header. What the header holds beyond this is those chunks.
template <class Format>
uint32_t PlainHeaderSize(const Format& format) {
  return kRiffPreamble + (format.reserveDs64 ? kJunkChunkSize : 0) + wave::kChunkHeaderSize +
         format.formatSize + (format.fact ? kFactChunkSize : 0) + wave::kChunkHeaderSize;
}

}  // namespace

PCMFileWriter::PCMFileWriter() = default;

PCMFileWriter::~PCMFileWriter() {
  EndWriting();
  ReleaseStream();  // still attached when the final flush failed
}

PCMFileWriter::Format PCMFileWriter::ChooseFormat(PCMFileLayout layout,
                                                  const Korvanta::AudioInfo& info) {
  const uint32_t channels = Korvanta::ZORAudioModeToNumberOfChannels(info.audioMode);
  const uint32_t bits = Korvanta::ZORAudioSampleSizeToBitsPerSample(info.sampleSize);
  const bool floating = info.sampleSize == Korvanta::kVAudioSampleSize32Float;
  const uint16_t tag = floating ? wave::kFormatIEEEFloat : wave::kFormatPCM;
  const auto rate = static_cast<uint32_t>(info.sampleRate);

  Format format{};
  format.channels = static_cast<uint16_t>(channels);
  format.sampleRate = rate;
  format.validBits = static_cast<uint16_t>(bits);
  format.reserveDs64 = format.padOddData = layout != PCMFileLayout::kClassic;
  switch (ChooseFormatChunk(layout, floating, bits, channels)) {
    case FormatChunk::kBasic:
      // The classic arithmetic, kept as it was (bits need not be whole bytes).
      format.formatTag = tag;
      format.formatSize = wave::kFormatSizeBasic;
      format.containerBits = static_cast<uint16_t>(bits);
      format.blockAlign = static_cast<uint16_t>(channels * bits / 8);
      format.byteRate = channels * rate * bits / 8;
      break;
    case FormatChunk::kWithExtraSize:
      format.formatTag = tag;
      format.formatSize = wave::kFormatSizeWithExtra;
      break;
    case FormatChunk::kExtensible:
      format.formatTag = wave::kFormatExtensible;
      format.formatSize = wave::kFormatSizeExtensible;
      format.subFormat = tag;
      format.channelMask = ChannelMask(channels);
      break;
  }
  if (format.formatSize != wave::kFormatSizeBasic) {
    format.containerBits = static_cast<uint16_t>((bits + 7) / 8 * 8);
    format.blockAlign = static_cast<uint16_t>(channels * format.containerBits / 8);
    format.byteRate = format.blockAlign * rate;
    format.fact = floating;
  }
  format.headerSize = PlainHeaderSize(format);
  return format;
}

uint32_t PCMFileWriter::SetLayout(PCMFileLayout layout) {
  if (Writing()) return kResultMinusOne;
  switch (layout) {
    case PCMFileLayout::kClassic:
    case PCMFileLayout::kExtensible:
    case PCMFileLayout::kAuto: layout_ = layout; return 0;
  }
  return kResultInvalidArgument;
}

uint32_t PCMFileWriter::BeginWriting(CWriteStream* stream, const Korvanta::AudioInfo& info) {
  return BeginWriting(stream, info, zorfoundation::BroadcastWAVChunks{});
}

uint32_t PCMFileWriter::BeginWriting(CWriteStream* stream, const Korvanta::AudioInfo& info,
                                     const zorfoundation::BroadcastWAVChunks& chunks) {
  if (stream == nullptr) return kResultNullPointer;
  if (Writing() || stream->FlipBytes()) return kResultMinusOne;
  std::string broadcast;
  Format format = ChooseFormat(layout_, info);
  try {
    broadcast = ZORFoundation::io::broadcast::BuildChunks(chunks, format.sampleRate);
  } catch (const std::bad_alloc&) {
    return kResultAllocationFailed;
  }
  if (broadcast.size() > UINT32_MAX - format.headerSize) return kResultInvalidArgument;
  format.headerSize += static_cast<uint32_t>(broadcast.size());
  stream_ = stream;
  stream_->AddRef();
  format_ = format;
  dataByteCount_ = 0;
  failure_ = 0;
  if (const uint32_t result = stream_->GetPosW(&headerPosition_); result != 0) {
    ReleaseStream();
    return result;
  }
  // Zeros for the header written at the end, the Broadcast WAV chunks as
  // they stay, zeros for the "data" chunk's header.
  const uint32_t before = PlainHeaderSize(format_) - wave::kChunkHeaderSize;
  HeaderFields fields(*stream_);
  fields.Zeros(static_cast<int32_t>(before))
      .Bytes(broadcast.data(), static_cast<uint32_t>(broadcast.size()))
      .Zeros(wave::kChunkHeaderSize);
  failure_ = fields.Result();
  return failure_;
}

uint32_t PCMFileWriter::WriteSamples(const unsigned char* data, uint32_t& count) {
  const uint32_t requested = count;
  count = 0;
  if (!Writing()) return 0;
  if (failure_ != 0) return failure_;
  if (requested == 0) return 0;
  if (data == nullptr) return kResultNullPointer;
  // A kClassic file stays within 4 GiB whatever its header holds.
  const uint64_t most = layout_ == PCMFileLayout::kClassic
                            ? kLargestRiffFile + 1 - format_.headerSize
                            : kMaxRF64DataBytes;
  if (requested > most - dataByteCount_) return kResultWriteFailed;
  if (const uint32_t result = stream_->Write(requested, data); result != 0) {
    failure_ = result;
    return result;
  }
  dataByteCount_ += requested;
  count = requested;
  return 0;
}

uint32_t PCMFileWriter::WritePCMHeader() {
  if (!Writing()) return kResultMinusOne;
  if (const uint32_t moved = stream_->SetPosW(headerPosition_); moved != 0) return moved;

  const Format& f = format_;
  const uint64_t data = dataByteCount_;
  const uint64_t pad = f.padOddData ? data & 1 : 0;
  const uint64_t riffSize = f.headerSize - wave::kChunkHeaderSize + data + pad;
  const bool rf64 = f.reserveDs64 && f.headerSize + data + pad > kLargestRiffFile;
  const uint64_t frames = f.blockAlign != 0 ? data / f.blockAlign : 0;
  // In RF64 the 32-bit fields say "see ds64"; a fact count that does not fit says so too.
  const auto field32 = [rf64](uint64_t value) {
    return rf64 || value > kLargestRiffFile ? wave::kSizeInDs64 : static_cast<uint32_t>(value);
  };

  HeaderFields fields(*stream_);
  fields.Tag(rf64 ? "RF64" : "RIFF").U32(field32(riffSize)).Tag("WAVE");
  if (rf64) {
    fields.Tag("ds64").U32(wave::kDs64Size).U64(riffSize).U64(data).U64(frames).U32(0);
  } else if (f.reserveDs64) {
    fields.Tag("JUNK").U32(wave::kDs64Size).Zeros(wave::kDs64Size);
  }
  fields.Tag("fmt ")
      .U32(f.formatSize)
      .U16(f.formatTag)
      .U16(f.channels)
      .U32(f.sampleRate)
      .U32(f.byteRate)
      .U16(f.blockAlign)
      .U16(f.containerBits);
  if (f.formatSize >= wave::kFormatSizeWithExtra) {
    fields.U16(static_cast<uint16_t>(f.formatSize - wave::kFormatSizeWithExtra));  // cbSize
  }
  if (f.formatSize == wave::kFormatSizeExtensible) {
    fields.U16(f.validBits).U32(f.channelMask).U16(f.subFormat).Bytes(wave::kSubFormatTail, 14);
  }
  if (f.fact) fields.Tag("fact").U32(4).U32(field32(frames));
  if (fields.Result() != 0) return fields.Result();
  // The Broadcast WAV chunks written at the start stay as they are.
  const uint64_t dataHeader = headerPosition_ + f.headerSize - wave::kChunkHeaderSize;
  if (const uint32_t moved = stream_->SetPosW(dataHeader); moved != 0) return moved;
  fields.Tag("data").U32(field32(data));
  if (fields.Result() != 0) return fields.Result();
  return stream_->SetPosW(headerPosition_ + f.headerSize + data);
}

uint32_t PCMFileWriter::EndWriting() {
  if (!Writing()) return 0;
  uint32_t ended = 0;
  if (format_.padOddData && dataByteCount_ % 2 != 0) {
    // At the end of the samples, wherever an earlier, failed end left the stream.
    ended = stream_->SetPosW(headerPosition_ + format_.headerSize + dataByteCount_);
    if (ended == 0) ended = stream_->PutByte(0);
  }
  const uint32_t header = WritePCMHeader();
  if (ended == 0) ended = header;
  if (const uint32_t flushed = stream_->Flush(true); flushed != 0) return flushed;
  const uint32_t result = failure_ != 0 ? failure_ : ended;
  ReleaseStream();
  return result;
}

void PCMFileWriter::ReleaseStream() {
  if (stream_ == nullptr) return;
  stream_->Release();
  stream_ = nullptr;
  headerPosition_ = 0;
  dataByteCount_ = 0;
  failure_ = 0;
}

}  // namespace ZOR
