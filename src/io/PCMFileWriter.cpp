// The WAV writer: room for the 44-byte RIFF/WAVE header is reserved when
// writing begins, the sample bytes follow as given, and the header that
// describes them is written over the reserved room when writing ends.
#include <zorfoundation/Writers.h>

#include "io/HeaderFields.h"

namespace ZOR {
namespace {

using Korvanta::CWriteStream;
using ZORFoundation::io::HeaderFields;

constexpr uint32_t kHeaderSize = 44;
constexpr uint32_t kRiffSizeBeyondData = kHeaderSize - 8;  // the RIFF chunk size counts from byte 8
constexpr uint32_t kFormatChunkSize = 16;
constexpr uint16_t kFormatIntegerPCM = 1;
constexpr uint16_t kFormatIEEEFloat = 3;

}  // namespace

PCMFileWriter::PCMFileWriter() = default;

PCMFileWriter::~PCMFileWriter() {
  EndWriting();
  ReleaseStream();  // still attached when the final flush failed
}

uint32_t PCMFileWriter::BeginWriting(CWriteStream* stream, const Korvanta::AudioInfo& info) {
  if (stream == nullptr) return kResultNullPointer;
  if (Writing() || stream->FlipBytes()) return kWriterMisuse;
  stream_ = stream;
  stream_->AddRef();
  info_ = info;
  dataByteCount_ = 0;
  failure_ = 0;
  if (const uint32_t result = stream_->GetPosW(&headerPosition_); result != 0) {
    ReleaseStream();
    return result;
  }
  static constexpr unsigned char kReservedHeader[kHeaderSize] = {};
  failure_ = stream_->Write(kHeaderSize, kReservedHeader);
  return failure_;
}

uint32_t PCMFileWriter::WriteSamples(const unsigned char* data, uint32_t& count) {
  const uint32_t requested = count;
  count = 0;
  if (!Writing()) return 0;
  if (failure_ != 0) return failure_;
  if (requested == 0) return 0;
  if (data == nullptr) return kResultNullPointer;
  if (requested > kMaxDataBytes - dataByteCount_) return kResultWriteFailed;
  if (const uint32_t result = stream_->Write(requested, data); result != 0) {
    failure_ = result;
    return result;
  }
  dataByteCount_ += requested;
  count = requested;
  return 0;
}

uint32_t PCMFileWriter::WritePCMHeader() {
  if (!Writing()) return kWriterMisuse;
  if (const uint32_t moved = stream_->SetPosW(headerPosition_); moved != 0) return moved;

  const uint32_t channels = Korvanta::ZORAudioModeToNumberOfChannels(info_.audioMode);
  const uint32_t bits = Korvanta::ZORAudioSampleSizeToBitsPerSample(info_.sampleSize);
  const auto rate = static_cast<uint32_t>(info_.sampleRate);
  const uint16_t formatTag =
      info_.sampleSize == Korvanta::kVAudioSampleSize32Float ? kFormatIEEEFloat : kFormatIntegerPCM;

  HeaderFields fields(*stream_);
  fields.Tag("RIFF")
      .U32(dataByteCount_ + kRiffSizeBeyondData)
      .Tag("WAVE")
      .Tag("fmt ")
      .U32(kFormatChunkSize)
      .U16(formatTag)
      .U16(static_cast<uint16_t>(channels))
      .U32(rate)
      .U32(channels * rate * bits / 8)
      .U16(static_cast<uint16_t>(channels * bits / 8))
      .U16(static_cast<uint16_t>(bits))
      .Tag("data")
      .U32(dataByteCount_);
  if (fields.Result() != 0) return fields.Result();
  return stream_->SetPosW(headerPosition_ + kHeaderSize + dataByteCount_);
}

uint32_t PCMFileWriter::EndWriting() {
  if (!Writing()) return 0;
  const uint32_t header = WritePCMHeader();
  if (const uint32_t flushed = stream_->Flush(true); flushed != 0) return flushed;
  const uint32_t result = failure_ != 0 ? failure_ : header;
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
