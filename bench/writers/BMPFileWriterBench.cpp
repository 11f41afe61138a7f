// WriteBMP of a 3840 x 2160 picture of 3 bytes per pixel to a new file,
// beside a raw write() of the same bytes, row by row.
#include <zorfoundation/Writers.h>

#include "BenchFile.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int32_t kWidth = 3840;
constexpr int32_t kHeight = 2160;
constexpr size_t kRowBytes = size_t{kWidth} * 3;  // a multiple of 4: no padding
constexpr size_t kImageBytes = kRowBytes * kHeight;

const std::vector<unsigned char>& Pixels() {
  static const std::vector<unsigned char> pixels(kImageBytes, 0x3C);
  return pixels;
}

void BM_RawWriteRows(benchmark::State& state) {
  zorbench::BenchFile file;
  for (auto _ : state) {
    if (!zorbench::RawWrite(file.Path(), 54, Pixels().data(), kImageBytes, kRowBytes)) {
      state.SkipWithError("write failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (54 + kImageBytes)));
}

void BM_WriteBMP(benchmark::State& state) {
  zorbench::BenchFile file;
  for (auto _ : state) {
    ZOR::BMPFileWriter writer(file.Path16().c_str());
    writer.SetBMPProperties({kWidth, kHeight}, ZOR::BMPFileWriter::kDefaultColourSpace);
    uint32_t rows = 0;
    if (writer.WriteBMP(Pixels().data(), static_cast<int32_t>(kRowBytes), kHeight, rows) != 0) {
      state.SkipWithError("write failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (54 + kImageBytes)));
}

}  // namespace

BENCHMARK(BM_RawWriteRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteBMP)->Unit(benchmark::kMillisecond)->UseRealTime();
