// WriteSamples of 64 MiB in 4 KiB and 64 KiB blocks to a new file, in each
// layout, beside a raw write() of the same blocks, through streams of 4 KiB
// and 64 KiB buffers. Then reading a WAV file's header with
// ReadMediaFileInfo, beside a raw open, pread of its first 4 KiB and close,
// and the same after the stat that a safe open of a path makes first.
#include <zorfoundation/IO.h>
#include <zorfoundation/MediaFileInfo.h>
#include <zorfoundation/Writers.h>

#include "BenchFile.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <vector>

namespace {

constexpr size_t kTotal = size_t{64} << 20;

const std::vector<unsigned char>& Samples() {
  static const std::vector<unsigned char> samples(kTotal, 0x5A);
  return samples;
}

Korvanta::AudioInfo Stereo16() {
  Korvanta::AudioInfo info{};
  info.audioMode = 0x3;
  info.sampleSize = Korvanta::kVAudioSampleSize16;
  info.sampleRate = 48000;
  return info;
}

void BM_RawWrite(benchmark::State& state) {
  const auto block = static_cast<size_t>(state.range(0));
  zorbench::BenchFile file;
  for (auto _ : state) {
    if (!zorbench::RawWrite(file.Path(), 44, Samples().data(), kTotal, block)) {
      state.SkipWithError("write failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

// Writes the samples to `path` in `block`-sized pieces; 0 or the first failure.
uint32_t WriteWav(const std::u16string& path, ZOR::PCMFileLayout layout, uint32_t block,
                  uint32_t streamBuffer) {
  auto* port = new Korvanta::CFilePortEx(Korvanta::kAccessWrite, false);
  if (const uint32_t opened = port->Open(path.c_str()); opened != 0) {
    delete port;
    return opened;
  }
  ZOR::PCMFileWriter writer;
  writer.SetLayout(layout);
  uint32_t failed = writer.BeginWriting(
      new Korvanta::CWriteStream(port, Korvanta::kKorvLittleEndian, streamBuffer, 0, false),
      Stereo16());
  for (size_t at = 0; at < kTotal && failed == 0; at += block) {
    uint32_t count = block;
    failed = writer.WriteSamples(Samples().data() + at, count);
  }
  const uint32_t ended = writer.EndWriting();
  return failed != 0 ? failed : ended;
}

void BM_WriteSamples(benchmark::State& state) {
  const auto block = static_cast<uint32_t>(state.range(0));
  const auto streamBuffer = static_cast<uint32_t>(state.range(1));
  const auto layout = static_cast<ZOR::PCMFileLayout>(state.range(2));
  zorbench::BenchFile file;
  for (auto _ : state) {
    if (WriteWav(file.Path16(), layout, block, streamBuffer) != 0) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

void BM_RawHeaderRead(benchmark::State& state) {
  zorbench::BenchFile file;
  WriteWav(file.Path16(), ZOR::PCMFileLayout::kAuto, 65536, 65536);
  unsigned char block[4096];
  for (auto _ : state) {
    const int fd = open(file.Path().c_str(), O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(pread(fd, block, sizeof block, 0));
    close(fd);
  }
}

// The raw read with the look-up that keeps anything but a plain file from
// being opened: the least a safe header read of a path costs.
void BM_RawHeaderReadAfterStat(benchmark::State& state) {
  zorbench::BenchFile file;
  WriteWav(file.Path16(), ZOR::PCMFileLayout::kAuto, 65536, 65536);
  unsigned char block[4096];
  for (auto _ : state) {
    struct stat info;
    if (stat(file.Path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) break;
    const int fd = open(file.Path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    benchmark::DoNotOptimize(pread(fd, block, sizeof block, 0));
    close(fd);
  }
}

void BM_ReadMediaFileInfo(benchmark::State& state) {
  zorbench::BenchFile file;
  WriteWav(file.Path16(), ZOR::PCMFileLayout::kAuto, 65536, 65536);
  const std::u16string path = file.Path16();
  for (auto _ : state) {
    ZOR::MediaFileInfo info;
    if (ZOR::ReadMediaFileInfo(path.c_str(), info) != 0) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(info);
  }
}

}  // namespace

BENCHMARK(BM_RawWrite)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();
// Arguments: block size, stream buffer size, layout (0 classic, 1 extensible, 2 auto).
BENCHMARK(BM_WriteSamples)
    ->ArgsProduct({{4096, 65536}, {4096, 65536}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RawHeaderRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawHeaderReadAfterStat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadMediaFileInfo)->Unit(benchmark::kMicrosecond);
