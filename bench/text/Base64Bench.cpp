// Base64 Encode and Decode throughput beside a plain memcpy of the same bytes,
// the bound any coder is measured against. Every figure counts the binary
// bytes, so the ratios compare like with like.
#include <zorfoundation/Text.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

std::vector<unsigned char> Bytes(size_t count) {
  std::vector<unsigned char> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(i * 131 + 7);
  return bytes;
}

void BM_Memcpy(benchmark::State& state) {
  const std::vector<unsigned char> source = Bytes(static_cast<size_t>(state.range(0)));
  std::vector<unsigned char> target(source.size());
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Encode(benchmark::State& state) {
  const std::vector<unsigned char> source = Bytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    UTF16String text = Korvanta::Encode(source);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Decode(benchmark::State& state) {
  const UTF16String text = Korvanta::Encode(Bytes(static_cast<size_t>(state.range(0))));
  for (auto _ : state) {
    std::vector<unsigned char> bytes = Korvanta::Decode(text);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

constexpr int64_t kKiB = 1 << 10;
constexpr int64_t kMiB = 1 << 20;

}  // namespace

BENCHMARK(BM_Memcpy)->Arg(kKiB)->Arg(kMiB);
BENCHMARK(BM_Encode)->Arg(kKiB)->Arg(kMiB);
BENCHMARK(BM_Decode)->Arg(kKiB)->Arg(kMiB);
