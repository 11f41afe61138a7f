// The BMP writer: a 14-byte file header, a 40-byte info header with a negative
// height (rows top row first), then the rows, each padded with zero bytes to a
// multiple of 4.
#include <zorfoundation/Writers.h>

#include "io/HeaderFields.h"

#include <cstddef>
#include <limits>
#include <optional>

namespace ZOR {
namespace {

using Korvanta::CWriteStream;
using ZORFoundation::io::HeaderFields;

// Returned for a call made in the wrong state, and by WriteBMP for input it cannot use. Failures
// of the port or the stream come back as their own codes.
constexpr int32_t kMisuse = -1;
constexpr uint16_t kBitmapType = 0x4D42;  // "BM"
constexpr uint32_t kHeadersSize = 54;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kStreamBufferSize = 4096;

// The bytes of one unpadded row, and the zero bytes that pad it to 4.
struct RowLayout {
  uint64_t bytes;
  uint32_t padding;
};

RowLayout LayRow(uint32_t width, uint16_t bitCount) {
  const uint64_t bytes = uint64_t{bitCount} * width / 8;
  // The outer % 4 turns a padding of 4 into 0 when the row is already aligned. Three 24-bit pixels
  // give 9 bytes and 3 of padding; four give 12 and none.
  return {bytes, static_cast<uint32_t>((4 - bytes % 4) % 4)};
}

// The pixel bytes of an image, or nothing when its width, height or file size
// does not fit the header's 32-bit fields.
std::optional<uint32_t> ImageSize(uint32_t width, uint32_t height, uint16_t bitCount) {
  constexpr uint64_t kMaxDimension = std::numeric_limits<int32_t>::max();
  // Leaves room for the headers, so that adding kHeadersSize to an accepted image size cannot wrap
  // 32 bits.
  constexpr uint64_t kMaxImage = std::numeric_limits<uint32_t>::max() - kHeadersSize;
  if (width > kMaxDimension || height > kMaxDimension) return std::nullopt;
  const RowLayout row = LayRow(width, bitCount);
  const uint64_t paddedRow = row.bytes + row.padding;  // below 2^34: the product fits 64 bits
  if (paddedRow * height > kMaxImage) return std::nullopt;
  return static_cast<uint32_t>(paddedRow * height);
}

}  // namespace

BMPFileWriter::BMPFileWriter() = default;

// The result of the open is dropped here. After a failure stream_ stays null, and the write
// methods return kMisuse.
BMPFileWriter::BMPFileWriter(const char16_t* path) { OpenNewFile(path); }

// A failed flush goes unreported here; callers who need that result call EndWriting themselves.
BMPFileWriter::~BMPFileWriter() { EndWriting(); }

// Refuses to replace a stream that is still held. A failed open leaves stream_ null, so another
// path can be tried.
int32_t BMPFileWriter::OpenNewFile(const char16_t* path) {
  if (stream_ != nullptr) return kMisuse;
  auto* port = new Korvanta::CFilePort(Korvanta::kAccessWrite, false);
  if (const uint32_t opened = port->Open(path); opened != 0) {
    delete port;
    return static_cast<int32_t>(opened);
  }
  stream_ = new CWriteStream(port, Korvanta::kKorvLittleEndian, kStreamBufferSize, 0, false);
  return 0;
}

// Takes a reference of its own, which EndWriting releases, so the caller keeps its own. A stream
// that flips bytes is refused, as is a second stream while one is held.
int32_t BMPFileWriter::ResetStream(CWriteStream* stream) {
  if (stream == nullptr) return static_cast<int32_t>(kResultInvalidArgument);
  if (stream->FlipBytes() || stream_ != nullptr) return kMisuse;
  stream_ = stream;
  stream_->AddRef();
  return 0;
}

// Returns 0 even for an image too large for the format: both size fields are then 0, and WriteBMP
// repeats the ImageSize check and refuses.
int32_t BMPFileWriter::SetBMPProperties(Korvanta::VSize size, uint32_t colourSpace) {
  width_ = static_cast<uint32_t>(size.width);
  height_ = static_cast<uint32_t>(size.height);
  colourSpace_ = colourSpace;
  const auto bitCount = static_cast<uint16_t>(8 * Korvanta::VColourSpacetoNumberofBytes(colourSpace));
  const std::optional<uint32_t> imageSize = ImageSize(width_, height_, bitCount);

  fileHeader_ = FileHeader{};
  fileHeader_.type = kBitmapType;
  fileHeader_.fileSize = imageSize ? *imageSize + kHeadersSize : 0;
  fileHeader_.pixelDataOffset = kHeadersSize;

  infoHeader_ = InfoHeader{};
  infoHeader_.headerSize = kInfoHeaderSize;
  infoHeader_.width = static_cast<int32_t>(width_);
  // Negated in 64 bits, because negating the unsigned height_ would wrap: 1080 becomes -1080.
  infoHeader_.height = static_cast<int32_t>(-static_cast<int64_t>(height_));
  infoHeader_.planes = 1;
  infoHeader_.bitCount = bitCount;
  infoHeader_.imageSize = imageSize.value_or(0);
  return 0;
}

int32_t BMPFileWriter::WriteBMPFileHeader() {
  if (stream_ == nullptr) return kMisuse;
  HeaderFields fields(*stream_);
  fields.U16(fileHeader_.type)
      .U32(fileHeader_.fileSize)
      .U16(fileHeader_.reserved1)
      .U16(fileHeader_.reserved2)
      .U32(fileHeader_.pixelDataOffset);
  return static_cast<int32_t>(fields.Result());
}

int32_t BMPFileWriter::WriteBMPInfoHeader() {
  if (stream_ == nullptr) return kMisuse;
  const InfoHeader& info = infoHeader_;
  HeaderFields fields(*stream_);
  fields.U32(info.headerSize)
      .U32(static_cast<uint32_t>(info.width))
      .U32(static_cast<uint32_t>(info.height))
      .U16(info.planes)
      .U16(info.bitCount)
      .U32(info.compression)
      .U32(info.imageSize)
      .U32(static_cast<uint32_t>(info.horizontalResolution))
      .U32(static_cast<uint32_t>(info.verticalResolution))
      .U32(info.coloursUsed)
      .U32(info.importantColours);
  return static_cast<int32_t>(fields.Result());
}

// Needs SetBMPProperties and a stream first. A refusal by the checks leaves the stream held; once
// past them, the stream is ended whether or not writing succeeds, so the next image needs a new
// one.
int32_t BMPFileWriter::WriteBMP(const unsigned char* pixels, int32_t rowStride, uint32_t rowCount,
                                uint32_t& rowsWritten) {
  rowsWritten = 0;
  const uint16_t bitCount = infoHeader_.bitCount;
  if (stream_ == nullptr || width_ == 0 || height_ == 0 || bitCount == 0) return kMisuse;
  if (!ImageSize(width_, height_, bitCount) || pixels == nullptr || rowCount < height_) {
    return kMisuse;
  }

  int32_t result = WriteBMPFileHeader();
  if (result == 0) result = WriteBMPInfoHeader();

  static constexpr unsigned char kZeros[3] = {};
  const RowLayout row = LayRow(width_, bitCount);
  for (uint32_t r = 0; result == 0 && r < height_; ++r) {
    // Widened before the multiplication, so that a large image does not overflow 32 bits where
    // ptrdiff_t is wider. The stride is signed and counts bytes.
    const unsigned char* rowStart = pixels + static_cast<std::ptrdiff_t>(r) * rowStride;
    // The cast loses nothing: ImageSize has accepted the whole padded image as a 32-bit size, and
    // height_ is at least 1.
    auto written = stream_->Write(static_cast<uint32_t>(row.bytes), rowStart);
    if (written == 0 && row.padding != 0) written = stream_->Write(row.padding, kZeros);
    result = static_cast<int32_t>(written);
    // Counts a row only after its padding is written too. A failure in the final flush can still
    // follow a full count.
    if (result == 0) ++rowsWritten;
  }

  // Runs after a failed write as well, to let go of the stream; the earlier error wins over the
  // flush result.
  const int32_t ended = EndWriting();
  return result != 0 ? result : ended;
}

// Flushes before giving up the reference, and gives it up even if the flush fails. With stream_
// cleared, a second call does nothing and returns 0.
int32_t BMPFileWriter::EndWriting() {
  if (stream_ == nullptr) return 0;
  const uint32_t flushed = stream_->Flush(true);
  stream_->Release();
  stream_ = nullptr;
  return static_cast<int32_t>(flushed);
}

}  // namespace ZOR
