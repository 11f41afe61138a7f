// The layer's media calls beside the same work through the library's own
// API, in the same run:
//   - reading a WAV header: zorfoundation::ReadMediaFileInfo(path) beside
//     ZOR::ReadMediaFileInfo(UTF-16 path);
//   - writing a 2-second 5.1 WAV of 24-bit samples at 48 kHz (1.7 MB, in
//     blocks of 4096 frames): PCMWriter (a temporary file renamed over the
//     old one) beside PCMFileWriter over a CPortEx, both straight over the
//     old file and, as the layer does, through a temporary file renamed
//     over it (ZORGetTempFileName, rename).
#include <zorfoundation.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <span>
#include <vector>

#include "../writers/BenchFile.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kChannels = 6;
constexpr uint32_t kBytes = 3;
constexpr size_t kBlockBytes = size_t{4096} * kChannels * kBytes;
constexpr size_t kTotalBytes = size_t{2} * kRate * kChannels * kBytes;

const std::vector<std::byte>& Block() {
  static const std::vector<std::byte> block(kBlockBytes, std::byte{0x21});
  return block;
}

Korvanta::AudioInfo Info() {
  Korvanta::AudioInfo info{};
  info.audioMode = (1u << kChannels) - 1;
  info.sampleSize = Korvanta::kVAudioSampleSize24;
  info.sampleRate = kRate;
  return info;
}

// The samples through the library's own writer to `path`; 0 on success.
uint32_t WriteWithLibrary(const char16_t* path) {
  Korvanta::PortExHandle port = Korvanta::CPortEx::FilePort(path, Korvanta::kAccessWrite);
  if (!port) return ZOR::kResultOpenFailed;
  ZOR::PCMFileWriter writer;
  writer.SetLayout(ZOR::PCMFileLayout::kAuto);
  uint32_t result = writer.BeginWriting(
      new Korvanta::CWriteStream(port.release(), kKorvLittleEndian, 65536, 0, 1), Info());
  for (size_t at = 0; at < kTotalBytes && result == 0; at += kBlockBytes) {
    auto count = static_cast<uint32_t>(std::min(kBlockBytes, kTotalBytes - at));
    result = writer.WriteSamples(reinterpret_cast<const unsigned char*>(Block().data()), count);
  }
  const uint32_t ended = writer.EndWriting();
  return result != 0 ? result : ended;
}

void BM_WriteWav_Library(benchmark::State& state) {
  zorbench::BenchFile file;
  for (auto _ : state) {
    if (WriteWithLibrary(file.Path16().c_str()) != 0) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}

void BM_WriteWav_LibraryRenamed(benchmark::State& state) {
  zorbench::BenchFile file;
  const std::u16string path = file.Path16();
  const std::u16string folder = path.substr(0, path.rfind(u'/'));
  for (auto _ : state) {
    std::u16string temporary = u".out.";
    Korvanta::PathUtilities::ZORGetTempFileName(folder, temporary);
    if (WriteWithLibrary(temporary.c_str()) != 0 ||
        std::rename(Korvanta::PathUtilities::ZORPathToBytes(temporary).c_str(),
                    file.Path().c_str()) != 0) {
      state.SkipWithError("write failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}

void BM_WriteWav_Layer(benchmark::State& state) {
  zorbench::BenchFile file;
  const std::filesystem::path path = file.Path();
  for (auto _ : state) {
    zorfoundation::PCMWriter writer = zorfoundation::PCMWriter::Create(
        path, {.sampleRate = kRate, .channels = kChannels, .bits = kBytes * 8});
    for (size_t at = 0; at < kTotalBytes; at += kBlockBytes) {
      writer.Write(std::span(Block()).first(std::min(kBlockBytes, kTotalBytes - at)));
    }
    writer.Commit();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}

void BM_ReadHeader_Library(benchmark::State& state) {
  zorbench::BenchFile file;
  WriteWithLibrary(file.Path16().c_str());
  const std::u16string path = file.Path16();
  for (auto _ : state) {
    ZOR::MediaFileInfo info;
    if (ZOR::ReadMediaFileInfo(path.c_str(), info) != 0) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(info);
  }
}

void BM_ReadHeader_Layer(benchmark::State& state) {
  zorbench::BenchFile file;
  WriteWithLibrary(file.Path16().c_str());
  const std::filesystem::path path = file.Path();
  for (auto _ : state) {
    ZOR::MediaFileInfo info = zorfoundation::ReadMediaFileInfo(path);
    benchmark::DoNotOptimize(info);
  }
}

}  // namespace

BENCHMARK(BM_ReadHeader_Library)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadHeader_Layer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteWav_Library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteWav_LibraryRenamed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteWav_Layer)->Unit(benchmark::kMillisecond)->UseRealTime();
