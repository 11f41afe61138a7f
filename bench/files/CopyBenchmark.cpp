// ZORCopyFile of a 256 MiB file in the page cache beside a plain
// copy_file_range loop over the same files.
#include <zorfoundation/Files.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include "../io/BenchFile.h"

namespace {

// 256u << 20 is 268,435,456 bytes and fits in 32 bits, so the shift may run as unsigned before it
// widens to size_t; 4 GiB or more would need a 64-bit operand.
constexpr size_t kFileSize = 256u << 20;

// Built by whichever benchmark runs first and shared by both. Each asks for it ahead of its loop,
// so making the file is not timed.
const zorbench::BenchFile& File() {
  static const zorbench::BenchFile file(kFileSize);
  return file;
}

void BM_ZORCopyFile(benchmark::State& state) {
  const UTF16String from = baltrun::utility::UTF8to16(File().Path());
  const UTF16String to = baltrun::utility::UTF8to16(File().Sibling("copy.bin"));
  for (auto _ : state) benchmark::DoNotOptimize(Korvanta::PathUtilities::ZORCopyFile(from, to));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_CopyFileRange(benchmark::State& state) {
  const std::string to = File().Sibling("copy.bin");
  for (auto _ : state) {
    const int in = open(File().Path().c_str(), O_RDONLY);
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    size_t done = 0;
    while (done < kFileSize) {
      // Null offsets make the kernel advance both descriptors' own positions, so after a short
      // copy the next call carries on where that one stopped.
      const ssize_t copied = copy_file_range(in, nullptr, out, nullptr, kFileSize - done, 0);
      if (copied <= 0) break;
      done += static_cast<size_t>(copied);
    }
    close(out);
    close(in);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

}  // namespace

BENCHMARK(BM_ZORCopyFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyFileRange)->Unit(benchmark::kMillisecond)->UseRealTime();
