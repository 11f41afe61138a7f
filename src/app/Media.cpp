// WAV and BMP files by std::filesystem::path, written through OutputFile.
#include <zorfoundation/app/Media.h>
#include <zorfoundation/app/Paths.h>
#include <zorfoundation/IO.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <string>

#include "app/Failure.h"
#include "app/OutputAccess.h"

namespace zorfoundation {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kStreamBuffer = 65536;

// What is wrong with `format`, or null when a WAV file can hold it.
const char* FormatFault(const PCMFormat& format) {
  // The upper bound is that of int32_t because PCMWriter::Create casts the rate to the signed
  // sampleRate field of AudioInfo. A larger value would turn negative there.
  if (format.sampleRate == 0 || format.sampleRate > std::numeric_limits<int32_t>::max()) {
    return "the sample rate must be 1 to 2147483647";
  }
  // The limit of 32 also keeps the channel mask built in PCMWriter::Create within 32 bits.
  if (format.channels == 0 || format.channels > 32) return "channels must be 1 to 32";
  if (format.floatSamples) {
    if (format.bits != 32) return "float samples must have 32 bits";
  } else if (format.bits == 20) {
    // kAuto passes here with 20 bits as kExtensible does; kClassic is the one layout refused.
    if (format.layout == ZOR::PCMFileLayout::kClassic) {
      return "20-bit samples need the extensible layout";
    }
  } else if (format.bits != 8 && format.bits != 16 && format.bits != 24 && format.bits != 32) {
    return "integer samples must have 8, 16, 20, 24 or 32 bits";
  }
  if (format.layout != ZOR::PCMFileLayout::kClassic &&
      format.layout != ZOR::PCMFileLayout::kExtensible &&
      format.layout != ZOR::PCMFileLayout::kAuto) {
    return "the layout must be kClassic, kExtensible or kAuto";
  }
  // Bits are rounded up to whole bytes, so 20-bit samples count 3 bytes: (20 + 7) / 8 = 3. The
  // product is taken in 64 bits so that it cannot wrap before the comparison. With 32 channels of
  // 32 bits a frame has 128 bytes, and the highest rate that passes is 33554431, since 33554432 *
  // 128 is exactly 2^32.
  const uint64_t frameBytes = uint64_t{format.channels} * ((format.bits + 7) / 8);
  if (frameBytes * format.sampleRate > std::numeric_limits<uint32_t>::max()) {
    return "the byte rate must fit 32 bits";
  }
  return nullptr;
}

// Expects a format that FormatFault has passed: the default branch stands for 32 bits and would
// also swallow any unsupported width. A width added to FormatFault needs its own case here.
Korvanta::enumVAudioSampleSize SampleSize(const PCMFormat& format) {
  if (format.floatSamples) return Korvanta::kVAudioSampleSize32Float;
  switch (format.bits) {
    case 8: return Korvanta::kVAudioSampleSize8;
    case 16: return Korvanta::kVAudioSampleSize16;
    case 20: return Korvanta::kVAudioSampleSize20;
    case 24: return Korvanta::kVAudioSampleSize24;
    default: return Korvanta::kVAudioSampleSize32;
  }
}

// An impossible request, reported with the reason as its what().
std::error_code Impossible() { return std::make_error_code(std::errc::invalid_argument); }

[[noreturn]] void ThrowImpossible(const char* fault, const fs::path& path) {
  throw fs::filesystem_error(fault, path, Impossible());
}

// A little-endian stream over the output, owning its port.
Korvanta::CWriteStream* StreamOver(const OutputFile& out) {
  // The stream takes over the port, but the port merely borrows the descriptor. The OutputFile
  // must therefore stay open for as long as bytes are written through the stream.
  return new Korvanta::CWriteStream(detail::OutputPort(out).release(), kKorvLittleEndian,
                                    kStreamBuffer, 0, 1);
}

}  // namespace

// ---- Reading a header ------------------------------------------------------------

ZOR::MediaFileInfo ReadMediaFileInfo(const fs::path& path, std::error_code& error) {
  // Zeroed first, and returned as the library left it even on failure, so a caller must look at
  // the error before using the fields.
  ZOR::MediaFileInfo info{};
  detail::ForgetSystemError();
  error = detail::ErrorOf(ZOR::ReadMediaFileInfo(ToLibraryPath(path).c_str(), info));
  return info;
}

ZOR::MediaFileInfo ReadMediaFileInfo(const fs::path& path) {
  std::error_code error;
  ZOR::MediaFileInfo info = ReadMediaFileInfo(path, error);
  detail::ThrowIfFailed(error, "cannot read the header of", path);
  return info;
}

// ---- PCMWriter -------------------------------------------------------------------

struct PCMWriter::State {
  // Declared before the writer, so it is destroyed after it. When a PCMWriter is dropped without a
  // commit, the writer goes while the descriptor under its stream is still open.
  OutputFile out;
  ZOR::PCMFileWriter writer;
  std::error_code failure;  // the first failure; every later call reports it
};

// The overload that does the work; the other Create functions end here. Any failure after the
// state is made returns an empty PCMWriter, and the destruction of the state takes the OutputFile
// and its temporary file with it.
PCMWriter PCMWriter::Create(OutputFile out, const PCMFormat& format,
                            const BroadcastWAVChunks& chunks, std::error_code& error) {
  error.clear();
  if (FormatFault(format) != nullptr || !out.IsOpen()) {
    // A closed output wins over a bad format when both are wrong. The throwing overload tests the
    // format first and so reports the format in that case.
    error = out.IsOpen() ? Impossible() : std::make_error_code(std::errc::bad_file_descriptor);
    return {};
  }
  PCMWriter created;
  created.state_ = std::make_unique<State>();
  State& state = *created.state_;
  // The output moves into the state before a stream is made over it, so that the descriptor lives
  // as long as the writer that uses it.
  state.out = std::move(out);
  Korvanta::AudioInfo info{};
  // One bit for each channel, from the lowest up: 2 channels give 3, 6 give 0x3F. The shift is
  // done in 64 bits because 32 channels would shift a 32-bit one by its full width, which is
  // undefined; here 2^32 - 1 results.
  info.audioMode = static_cast<uint32_t>((uint64_t{1} << format.channels) - 1);
  info.sampleSize = SampleSize(format);
  info.sampleRate = static_cast<int32_t>(format.sampleRate);
  state.writer.SetLayout(format.layout);
  detail::ForgetSystemError();
  if (const uint32_t result = state.writer.BeginWriting(StreamOver(state.out), info, chunks)) {
    error = detail::ErrorOf(result);
    return {};
  }
  return created;
}

PCMWriter PCMWriter::Create(OutputFile out, const PCMFormat& format,
                            const BroadcastWAVChunks& chunks) {
  // Copied before the move below empties the output, since the error messages still need the path.
  const fs::path target = out.Target();
  // Tested here as well as in the overload called below, because an error code cannot carry the
  // sentence that says what is wrong.
  if (const char* fault = FormatFault(format)) ThrowImpossible(fault, target);
  std::error_code error;
  PCMWriter created = Create(std::move(out), format, chunks, error);
  detail::ThrowIfFailed(error, "cannot write", target);
  return created;
}

PCMWriter PCMWriter::Create(OutputFile out, const PCMFormat& format, std::error_code& error) {
  return Create(std::move(out), format, BroadcastWAVChunks(), error);
}

PCMWriter PCMWriter::Create(OutputFile out, const PCMFormat& format) {
  return Create(std::move(out), format, BroadcastWAVChunks());
}

PCMWriter PCMWriter::Create(const fs::path& path, const PCMFormat& format,
                            std::error_code& error) {
  error.clear();
  // Judged before the file is created, so that a bad format neither makes a temporary file nor
  // touches the target's folder.
  if (FormatFault(format) != nullptr) {
    error = Impossible();
    return {};
  }
  OutputFile out = OutputFile::Create(path, error);
  if (error) return {};
  return Create(std::move(out), format, error);
}

PCMWriter PCMWriter::Create(const fs::path& path, const PCMFormat& format) {
  if (const char* fault = FormatFault(format)) ThrowImpossible(fault, path);
  return Create(OutputFile::Create(path), format);
}

// The special members are defaulted here, where State is complete, as destroying its unique_ptr
// requires. A default-constructed or moved-from PCMWriter has no state, and its Write and Commit
// report bad_file_descriptor.
PCMWriter::PCMWriter() noexcept = default;
PCMWriter::PCMWriter(PCMWriter&& other) noexcept = default;
PCMWriter& PCMWriter::operator=(PCMWriter&& other) noexcept = default;
PCMWriter::~PCMWriter() = default;  // the OutputFile removes what was written

void PCMWriter::Write(std::span<const std::byte> samples, std::error_code& error) {
  error.clear();
  if (!state_) {
    error = std::make_error_code(std::errc::bad_file_descriptor);
    return;
  }
  // The writer takes 32-bit counts: blocks of 1 GiB.
  constexpr size_t kBlock = size_t{1} << 30;
  // 2.5 GiB go out as blocks of 1, 1 and 0.5 GiB. The loop ends at the first failure, and a
  // failure kept from an earlier call stops it before the first block. An empty span writes
  // nothing but still reports such a failure.
  for (size_t at = 0; at < samples.size() && !state_->failure; at += kBlock) {
    auto count = static_cast<uint32_t>(std::min(kBlock, samples.size() - at));
    detail::ForgetSystemError();
    const auto* data = reinterpret_cast<const unsigned char*>(samples.data() + at);
    if (const uint32_t result = state_->writer.WriteSamples(data, count)) {
      state_->failure = detail::ErrorOf(result);
    }
  }
  error = state_->failure;
}

void PCMWriter::Write(std::span<const std::byte> samples) {
  std::error_code error;
  Write(samples, error);
  // Without a state there is no target to name, so the exception carries an empty path.
  detail::ThrowIfFailed(error, "cannot write", state_ ? state_->out.Target() : fs::path());
}

void PCMWriter::Commit(std::error_code& error) {
  error.clear();
  if (!state_) {
    error = std::make_error_code(std::errc::bad_file_descriptor);
    return;
  }
  // Taking the state out makes this the last use of the writer whatever the outcome: a second
  // Commit finds no state, and everything is released on return.
  const std::unique_ptr<State> state = std::move(state_);
  error = state->failure;
  detail::ForgetSystemError();
  // Writing is ended even after an earlier failure, but the first failure stays the one reported.
  // This must come before the output's Commit, which closes the descriptor that the stream writes
  // through.
  if (const uint32_t result = state->writer.EndWriting(); result != 0 && !error) {
    error = detail::ErrorOf(result);
  }
  // Skipped after any failure: the state is then destroyed with the output uncommitted, which
  // removes the temporary file and leaves an existing target as it was.
  if (!error) state->out.Commit(error);
}

void PCMWriter::Commit() {
  // Read before the call below, which empties state_.
  const fs::path target = state_ ? state_->out.Target() : fs::path();
  std::error_code error;
  Commit(error);
  detail::ThrowIfFailed(error, "cannot write", target);
}

// ---- WriteBMP --------------------------------------------------------------------

namespace {

const char* PictureFault(uint32_t width, uint32_t height, size_t pixelsSize, size_t stride,
                         BMPPixels layout) {
  // The bound of int32_t, because WriteBMP passes width, height and stride to the library as
  // signed 32-bit numbers.
  constexpr uint32_t kMost = std::numeric_limits<int32_t>::max();
  if (layout != BMPPixels::kBGR && layout != BMPPixels::kBGRA) {
    return "the pixel layout must be kBGR or kBGRA";
  }
  if (width == 0 || height == 0 || width > kMost || height > kMost) {
    return "width and height must be 1 to 2147483647";
  }
  // The enumerator's number serves as the count of bytes per pixel, so a new layout must be given
  // a value that fits this use.
  const uint64_t rowBytes = uint64_t{width} * static_cast<uint32_t>(layout);
  if (stride < rowBytes || stride > kMost) return "the stride must hold a row and fit 31 bits";
  // The last row needs its pixels but not its padding. With rows of 9 bytes, a stride of 12 and 2
  // rows, 12 + 9 = 21 bytes are enough, not 24. The limits above keep the sum below 2^63, so it
  // cannot wrap.
  if ((uint64_t{height} - 1) * stride + rowBytes > pixelsSize) {
    return "the pixels must hold every row";
  }
  return nullptr;
}

}  // namespace

void WriteBMP(OutputFile out, uint32_t width, uint32_t height, std::span<const std::byte> pixels,
              size_t stride, BMPPixels layout, std::error_code& error) {
  error.clear();
  if (PictureFault(width, height, pixels.size(), stride, layout) != nullptr || !out.IsOpen()) {
    error = out.IsOpen() ? Impossible() : std::make_error_code(std::errc::bad_file_descriptor);
    return;
  }
  {
    // Kept in a block of its own so that the writer is gone before Commit closes the descriptor
    // under its stream.
    ZOR::BMPFileWriter writer;
    writer.ResetStream(StreamOver(out));
    const uint32_t colourSpace =
        layout == BMPPixels::kBGRA ? 0x80 : ZOR::BMPFileWriter::kDefaultColourSpace;
    writer.SetBMPProperties({static_cast<int32_t>(width), static_cast<int32_t>(height)},
                            colourSpace);
    uint32_t rows = 0;
    detail::ForgetSystemError();
    const int32_t result = writer.WriteBMP(reinterpret_cast<const unsigned char*>(pixels.data()),
                                           static_cast<int32_t>(stride), height, rows);
    // The -1 is told apart before the cast to unsigned, which would turn it into 4294967295.
    // Returning here destroys the uncommitted output, and its temporary file with it.
    if (result != 0) {
      // -1: a picture too large for the format's 32-bit sizes.
      error = result == -1 ? Impossible() : detail::ErrorOf(static_cast<uint32_t>(result));
      return;
    }
  }
  out.Commit(error);
}

void WriteBMP(OutputFile out, uint32_t width, uint32_t height, std::span<const std::byte> pixels,
              size_t stride, BMPPixels layout) {
  // Copied while the output still holds it; the call below moves the output away.
  const fs::path target = out.Target();
  if (const char* fault = PictureFault(width, height, pixels.size(), stride, layout)) {
    ThrowImpossible(fault, target);
  }
  std::error_code error;
  WriteBMP(std::move(out), width, height, pixels, stride, layout, error);
  // PictureFault has already passed, so invalid_argument is taken here to mean the -1 of the BMP
  // writer and is given a sentence of its own.
  if (error == std::errc::invalid_argument) {
    ThrowImpossible("the picture does not fit a BMP file's sizes", target);
  }
  detail::ThrowIfFailed(error, "cannot write", target);
}

void WriteBMP(const fs::path& path, uint32_t width, uint32_t height,
              std::span<const std::byte> pixels, size_t stride, BMPPixels layout,
              std::error_code& error) {
  error.clear();
  // The picture is judged before a file is created, so a refused one leaves the folder untouched.
  // The overload called below judges it again for callers that bring their own OutputFile.
  if (PictureFault(width, height, pixels.size(), stride, layout) != nullptr) {
    error = Impossible();
    return;
  }
  OutputFile out = OutputFile::Create(path, error);
  if (!error) WriteBMP(std::move(out), width, height, pixels, stride, layout, error);
}

void WriteBMP(const fs::path& path, uint32_t width, uint32_t height,
              std::span<const std::byte> pixels, size_t stride, std::error_code& error) {
  WriteBMP(path, width, height, pixels, stride, BMPPixels::kBGR, error);
}

void WriteBMP(const fs::path& path, uint32_t width, uint32_t height,
              std::span<const std::byte> pixels, size_t stride, BMPPixels layout) {
  if (const char* fault = PictureFault(width, height, pixels.size(), stride, layout)) {
    ThrowImpossible(fault, path);
  }
  // A failure to create the file is thrown by OutputFile::Create itself, before any picture data
  // is handled.
  WriteBMP(OutputFile::Create(path), width, height, pixels, stride, layout);
}

}  // namespace zorfoundation
