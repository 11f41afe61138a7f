// Reads the input as a WAV or BMP file through a 64-bit memory port that
// traps on any read outside the input, and checks that what a successful
// read answers lies inside the input; a WAV file's details ("fact", the
// Broadcast WAV chunks) agree with its header, and its start turns into
// time and timecode.
#include <zorfoundation/IO.h>
#include <zorfoundation/MediaFileInfo.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The input as a read-only 64-bit port.
class MemoryPortEx final : public Korvanta::CPortEx {
 public:
  MemoryPortEx(const uint8_t* data, size_t size)
      : CPortEx(Korvanta::kAccessRead, 0), data_(data), size_(size) {}

  uint64_t Size() const override { return size_; }
  uint32_t Size(uint64_t) override { return ZOR::kResultSizeNotSet; }
  uint32_t Close() override { return 0; }
  uint32_t Read(uint64_t offset, int32_t count, void* buffer) const override {
    Check(count > 0 && offset <= size_ && static_cast<uint64_t>(count) <= size_ - offset);
    std::memcpy(buffer, data_ + offset, static_cast<size_t>(count));
    return 0;
  }
  uint32_t Write(uint64_t, int32_t, const void*) override { return ZOR::kResultWriteFailed; }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace

// ReadWAVDetails answers as ReadWAVFileInfo does, with the same header.
void CheckDetails(const MemoryPortEx& port, size_t size) {
  ZOR::WAVFileInfo wav{};
  zorfoundation::WAVDetails details;
  const uint32_t result = ZOR::ReadWAVFileInfo(port, wav);
  Check(zorfoundation::ReadWAVDetails(port, details) == result);
  if (result != 0) return;
  Check(details.info.dataOffset == wav.dataOffset && details.info.dataSize == wav.dataSize &&
        details.info.frameCount == wav.frameCount);
  Check(!details.truncated || wav.dataOffset + wav.dataSize == size);
  Check(details.blockCount == wav.dataSize / wav.blockAlign);
  Check(!(details.broadcast.hasBext && details.bextDamaged));
  Check(!(details.broadcast.hasIXMLTimecode && details.ixmlDamaged));
  const ZOR::Time start = zorfoundation::StartTime(details);
  Check(details.broadcast.hasBext || start == ZOR::kTime_Invalid);
  ZOR::FrameRate rate = ZOR::FrameRates::kFrameRate_VideoPAL;
  uint32_t mode = ZOR::kDisplayMode_VideoPAL;
  if (details.broadcast.hasIXMLTimecode) {
    zorfoundation::IXMLTimecodeFormat(details.broadcast.timecode, rate, mode);
  }
  if (start != ZOR::kTime_Invalid) {
    Check(!zorfoundation::StartTimecode(details, rate, mode).GetString().empty());
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MemoryPortEx port(data, size);
  CheckDetails(port, size);
  ZOR::MediaFileInfo info;
  const uint32_t result = ZOR::ReadMediaFileInfo(port, info);
  Check(info.fileSize == size);
  if (result != 0) {
    Check(info.format == ZOR::MediaFileFormat::kNone);
    return 0;
  }
  if (info.format == ZOR::MediaFileFormat::kWAV) {
    const ZOR::WAVFileInfo& wav = info.wav;
    Check(wav.channels > 0 && wav.sampleRate > 0 && wav.blockAlign > 0);
    Check(wav.validBits <= wav.bitsPerSample);
    Check(wav.dataOffset <= size && wav.dataSize <= size - wav.dataOffset);
    Check(wav.sampleRate <= ZOR::kMaxWAVSampleRate);
    if (wav.sampleFormat == 1 || wav.sampleFormat == 3) {
      Check(wav.frameCount == wav.dataSize / wav.blockAlign);
      Check(uint32_t{wav.channels} * wav.bitsPerSample <= uint32_t{wav.blockAlign} * 8);
    }
  } else {
    Check(info.format == ZOR::MediaFileFormat::kBMP);
    const ZOR::BMPFileInfo& bmp = info.bmp;
    Check(bmp.width > 0 && bmp.height > 0 && bmp.pixelDataOffset <= size);
    Check(bmp.pixelDataOffset >= 14 + bmp.headerSize);
  }
  return 0;
}
