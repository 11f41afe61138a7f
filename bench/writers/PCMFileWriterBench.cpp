// WriteSamples of 64 MiB in 4 KiB and 64 KiB blocks to a new file, beside a
// raw write() of the same blocks, through streams of 4 KiB and 64 KiB buffers.
#include <zorfoundation/IO.h>
#include <zorfoundation/Writers.h>

#include "BenchFile.h"

#include <benchmark/benchmark.h>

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

void BM_WriteSamples(benchmark::State& state) {
  const auto block = static_cast<uint32_t>(state.range(0));
  const auto streamBuffer = static_cast<uint32_t>(state.range(1));
  zorbench::BenchFile file;
  for (auto _ : state) {
    auto* port = new Korvanta::CFilePort(Korvanta::kAccessWrite, false);
    if (port->Open(file.Path16().c_str()) != 0) {
      delete port;
      state.SkipWithError("open failed");
      break;
    }
    ZOR::PCMFileWriter writer;
    writer.BeginWriting(
        new Korvanta::CWriteStream(port, Korvanta::kKorvLittleEndian, streamBuffer, 0, false),
        Stereo16());
    uint32_t failed = 0;
    for (size_t at = 0; at < kTotal && failed == 0; at += block) {
      uint32_t count = block;
      failed = writer.WriteSamples(Samples().data() + at, count);
    }
    if ((failed | writer.EndWriting()) != 0) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

}  // namespace

BENCHMARK(BM_RawWrite)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();
// Arguments: block size, stream buffer size.
BENCHMARK(BM_WriteSamples)->ArgsProduct({{4096, 65536}, {4096, 65536}})->Unit(benchmark::kMillisecond)->UseRealTime();
