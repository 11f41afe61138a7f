// zorfoundation — WAV and BMP files by std::filesystem::path.
//
// `ReadMediaFileInfo` reads a WAV or BMP file's header (MediaFileInfo.h says
// what it checks). `PCMWriter` writes a WAV file from a `PCMFormat`, and
// `WriteBMP` a BMP picture in one call. Both write through an `OutputFile`
// (OutputFile.h), so a file appears under its name only once complete, "-"
// is standard output, a device or FIFO is written in place, and a failure or
// a writer destroyed without Commit() leaves nothing new behind. WAV files
// are written through a 64-bit port: a file past 4 GiB becomes RF64 in the
// kAuto and kExtensible layouts.
//
//   zorfoundation::PCMWriter wav =
//       zorfoundation::PCMWriter::Create("tone.wav", {.sampleRate = 48000, .channels = 6, .bits = 24});
//   wav.Write(std::as_bytes(std::span(samples)));  // interleaved, little-endian
//   wav.Commit();
//   ZOR::MediaFileInfo info = zorfoundation::ReadMediaFileInfo("tone.wav");
//   // info.wav.channels => 6, info.wav.bitsPerSample => 24
//
// Errors. Each function throws std::filesystem::filesystem_error naming the
// path, with the system's reason (std::generic_category) where the system
// gave one, else the library's result code (result_category()); an
// impossible format is std::errc::invalid_argument, and its what() says
// which field is wrong. The overloads ending in std::error_code& report the
// same code and throw nothing of their own. A writer is used from one thread
// at a time.
#pragma once

#include <zorfoundation/Export.h>  // ZORFOUNDATION_CXX20: C++20 or one #error
#if ZORFOUNDATION_CXX20

#include <zorfoundation/app/OutputFile.h>
#include <zorfoundation/MediaFileInfo.h>
#include <zorfoundation/Writers.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>

namespace zorfoundation {

// The header of the WAV or BMP file at `path`.
ZORFOUNDATION_EXPORT ZOR::MediaFileInfo ReadMediaFileInfo(const std::filesystem::path& path);
ZORFOUNDATION_EXPORT ZOR::MediaFileInfo ReadMediaFileInfo(const std::filesystem::path& path,
                                                          std::error_code& error);

// The samples of a WAV file. Integer samples have 8, 16, 20 (in 3 bytes; not
// in kClassic), 24 or 32 bits, float samples 32; channels 1 to 32, in the
// standard order of their positions (5.1: L R C LFE Ls Rs); a positive rate.
struct PCMFormat {
  uint32_t sampleRate = 0;  // frames per second
  uint32_t channels = 0;
  uint32_t bits = 0;        // per sample
  bool floatSamples = false;
  ZOR::PCMFileLayout layout = ZOR::PCMFileLayout::kAuto;
};

// Writes one WAV file: Create, Write the samples, Commit.
class PCMWriter {
 public:
  // Checks `format` and opens the output (OutputFile's rules).
  ZORFOUNDATION_EXPORT static PCMWriter Create(const std::filesystem::path& path,
                                               const PCMFormat& format);
  // The same; on failure `error` says why and the writer is not open.
  ZORFOUNDATION_EXPORT static PCMWriter Create(const std::filesystem::path& path,
                                               const PCMFormat& format, std::error_code& error);
  // Writes into `out`, an OutputFile the caller opened (and so told apart
  // a target that cannot be created from samples that cannot be written).
  ZORFOUNDATION_EXPORT static PCMWriter Create(OutputFile out, const PCMFormat& format);
  ZORFOUNDATION_EXPORT static PCMWriter Create(OutputFile out, const PCMFormat& format,
                                               std::error_code& error);
  // The same, with the Broadcast WAV chunks ("bext", iXML timecode) that
  // `chunks` asks for, written before the samples (Writers.h).
  ZORFOUNDATION_EXPORT static PCMWriter Create(OutputFile out, const PCMFormat& format,
                                               const BroadcastWAVChunks& chunks);
  ZORFOUNDATION_EXPORT static PCMWriter Create(OutputFile out, const PCMFormat& format,
                                               const BroadcastWAVChunks& chunks,
                                               std::error_code& error);

  ZORFOUNDATION_EXPORT PCMWriter() noexcept;
  ZORFOUNDATION_EXPORT PCMWriter(PCMWriter&& other) noexcept;
  ZORFOUNDATION_EXPORT PCMWriter& operator=(PCMWriter&& other) noexcept;
  // Without Commit(), leaves nothing new behind.
  ZORFOUNDATION_EXPORT ~PCMWriter();

  bool IsOpen() const { return state_ != nullptr; }

  // Appends interleaved little-endian samples, whole frames or not. After a
  // failure every later Write and the Commit report it again.
  ZORFOUNDATION_EXPORT void Write(std::span<const std::byte> samples);
  ZORFOUNDATION_EXPORT void Write(std::span<const std::byte> samples, std::error_code& error);

  // Writes the header and makes the file appear complete; the writer is
  // closed afterwards, whatever the outcome.
  ZORFOUNDATION_EXPORT void Commit();
  ZORFOUNDATION_EXPORT void Commit(std::error_code& error);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// How the pixels of WriteBMP are laid out: B, G, R (and A) a pixel.
enum class BMPPixels : uint32_t { kBGR = 3, kBGRA = 4 };

// Writes a top-down BMP picture of width x height pixels, row r starting at
// pixels[r * stride]; `stride` is at least width x the pixel's bytes and
// `pixels` holds every row. Width and height are 1 to 2^31 - 1, and the
// file must fit the format's 32-bit sizes.
ZORFOUNDATION_EXPORT void WriteBMP(const std::filesystem::path& path, uint32_t width,
                                   uint32_t height, std::span<const std::byte> pixels,
                                   size_t stride, BMPPixels layout = BMPPixels::kBGR);
ZORFOUNDATION_EXPORT void WriteBMP(const std::filesystem::path& path, uint32_t width,
                                   uint32_t height, std::span<const std::byte> pixels,
                                   size_t stride, std::error_code& error);
ZORFOUNDATION_EXPORT void WriteBMP(const std::filesystem::path& path, uint32_t width,
                                   uint32_t height, std::span<const std::byte> pixels,
                                   size_t stride, BMPPixels layout, std::error_code& error);
// The same into `out`, an OutputFile the caller opened, which is committed.
ZORFOUNDATION_EXPORT void WriteBMP(OutputFile out, uint32_t width, uint32_t height,
                                   std::span<const std::byte> pixels, size_t stride,
                                   BMPPixels layout);
ZORFOUNDATION_EXPORT void WriteBMP(OutputFile out, uint32_t width, uint32_t height,
                                   std::span<const std::byte> pixels, size_t stride,
                                   BMPPixels layout, std::error_code& error);

}  // namespace zorfoundation

#endif  // ZORFOUNDATION_CXX20
