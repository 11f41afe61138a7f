// Typed and bulk reads and writes of the streams, each beside the libc call
// that does the same work, over a 64 MiB file in the page cache. Typed reads
// also run under the stream's lock taken once (ReadStreamLock), beside a
// hand-written reader with no lock over a buffer of the same size.
#include <zorfoundation/IO.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "BenchFile.h"

namespace {

using namespace Korvanta;

constexpr size_t kFileSize = 64u << 20;
constexpr size_t kBlock = 1u << 20;

const zorbench::BenchFile& File() {
  static const zorbench::BenchFile file(kFileSize);
  return file;
}

UTF16String Path16(const std::string& path) { return baltrun::utility::UTF8to16(path); }

// ---- Typed reads -------------------------------------------------------------

// Reads every value of the file through a stream: by the stream's own
// calls, or (`Reader` ReadStreamLock) under its lock taken once.
template <class T, class Reader = const CReadStream&>
void StreamTypedReads(benchmark::State& state) {
  const UTF16String path = Path16(File().Path());
  for (auto _ : state) {
    CFilePort port(kAccessRead, 0);
    port.Open(path.c_str());
    CReadStream stream(port, kKorvLittleEndian, 4096, 0, 0);
    Reader reader(stream);
    T value{};
    T sum{};
    if constexpr (sizeof(T) == 1) {
      while (reader.ReadByte(&value) == 0) sum = static_cast<T>(sum + value);
    } else {
      while (reader.ReadInt(&value) == 0) sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

template <class T>
void FreadTypedReads(benchmark::State& state) {
  for (auto _ : state) {
    FILE* file = std::fopen(File().Path().c_str(), "rb");
    T value{};
    T sum{};
    while (std::fread(&value, sizeof value, 1, file) == 1) sum = static_cast<T>(sum + value);
    std::fclose(file);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// The baseline of typed reads: a hand-written reader with no lock over a
// buffer of the stream's size, refilled by pread, each value a fixed-size
// copy out of it.
void BM_ReadInt_Unlocked(benchmark::State& state) {
  constexpr size_t kBuffer = 4096;
  for (auto _ : state) {
    const int fd = open(File().Path().c_str(), O_RDONLY);
    unsigned char buffer[kBuffer];
    size_t cursor = 0, filled = 0;
    off_t offset = 0;
    int32_t sum = 0;
    for (;;) {
      if (filled - cursor < sizeof(int32_t)) {
        const ssize_t got = pread(fd, buffer, kBuffer, offset);
        if (got < static_cast<ssize_t>(sizeof(int32_t))) break;
        offset += got;
        cursor = 0;
        filled = static_cast<size_t>(got);
      }
      int32_t value;
      std::memcpy(&value, buffer + cursor, sizeof value);
      cursor += sizeof value;
      sum += value;
    }
    close(fd);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_ReadInt_Stream(benchmark::State& state) { StreamTypedReads<int32_t>(state); }

// The same values read under the stream's lock, taken once for the run.
void BM_ReadInt_StreamLocked(benchmark::State& state) {
  StreamTypedReads<int32_t, zorfoundation::ReadStreamLock>(state);
}
void BM_ReadInt_fread(benchmark::State& state) { FreadTypedReads<int32_t>(state); }
void BM_ReadByte_Stream(benchmark::State& state) { StreamTypedReads<unsigned char>(state); }
void BM_ReadByte_fread(benchmark::State& state) { FreadTypedReads<unsigned char>(state); }

// ---- Bulk reads ----------------------------------------------------------------

void BM_BulkRead_Stream(benchmark::State& state) {
  const UTF16String path = Path16(File().Path());
  std::vector<char> block(kBlock);
  for (auto _ : state) {
    CFilePort port(kAccessRead, 0);
    port.Open(path.c_str());
    CReadStream stream(port, kKorvLittleEndian, 4096, 0, 0);
    for (size_t done = 0; done < kFileSize; done += kBlock) {
      stream.Read(kBlock, block.data());
    }
    benchmark::DoNotOptimize(block.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_BulkRead_pread(benchmark::State& state) {
  std::vector<char> block(kBlock);
  for (auto _ : state) {
    const int fd = open(File().Path().c_str(), O_RDONLY);
    for (size_t done = 0; done < kFileSize; done += kBlock) {
      benchmark::DoNotOptimize(pread(fd, block.data(), kBlock, static_cast<off_t>(done)));
    }
    close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// ---- Writes ------------------------------------------------------------------------

// Writes the file's worth of ints through a stream: by its own calls, or
// (`Writer` WriteStreamLock) under its lock taken once.
template <class Writer = CWriteStream&>
void StreamTypedWrites(benchmark::State& state) {
  const UTF16String path = Path16(File().Sibling("put.bin"));
  for (auto _ : state) {
    CFilePort port(kAccessWrite, 0);
    port.Open(path.c_str());
    {
      CWriteStream stream(port, kKorvLittleEndian, 4096, 0, 0);
      Writer writer(stream);
      for (int32_t i = 0; i < static_cast<int32_t>(kFileSize / 4); ++i) writer.PutInt(i);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_PutInt_Stream(benchmark::State& state) { StreamTypedWrites(state); }
void BM_PutInt_StreamLocked(benchmark::State& state) {
  StreamTypedWrites<zorfoundation::WriteStreamLock>(state);
}

void BM_PutInt_fwrite(benchmark::State& state) {
  const std::string path = File().Sibling("put.bin");
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "wb");
    for (int32_t i = 0; i < static_cast<int32_t>(kFileSize / 4); ++i) {
      std::fwrite(&i, sizeof i, 1, file);
    }
    std::fclose(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_BulkWrite_Stream(benchmark::State& state) {
  const UTF16String path = Path16(File().Sibling("bulk.bin"));
  std::vector<char> block(kBlock, 'x');
  for (auto _ : state) {
    CFilePort port(kAccessWrite, 0);
    port.Open(path.c_str());
    CWriteStream stream(port, kKorvLittleEndian, 4096, 0, 0);
    for (size_t done = 0; done < kFileSize; done += kBlock) stream.Write(kBlock, block.data());
    stream.Flush(1);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_BulkWrite_pwrite(benchmark::State& state) {
  const std::string path = File().Sibling("bulk.bin");
  std::vector<char> block(kBlock, 'x');
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (size_t done = 0; done < kFileSize; done += kBlock) {
      benchmark::DoNotOptimize(pwrite(fd, block.data(), kBlock, static_cast<off_t>(done)));
    }
    close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// ---- The same in a host process -------------------------------------------------
//
// A host application runs many threads, and once a process has had a second
// thread glibc locks every FILE call as a stream takes its own lock. These
// rows start one thread first, so they must run after the rows above (as
// registered, without random interleaving).

void BM_HostThreads_ReadInt_fread(benchmark::State& state) {
  std::thread([] {}).join();
  FreadTypedReads<int32_t>(state);
}
void BM_HostThreads_ReadInt_Stream(benchmark::State& state) { StreamTypedReads<int32_t>(state); }
void BM_HostThreads_ReadByte_fread(benchmark::State& state) { FreadTypedReads<unsigned char>(state); }
void BM_HostThreads_ReadByte_Stream(benchmark::State& state) {
  StreamTypedReads<unsigned char>(state);
}

}  // namespace

BENCHMARK(BM_ReadInt_Unlocked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadInt_Stream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadInt_StreamLocked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadInt_fread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadByte_Stream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadByte_fread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BulkRead_Stream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BulkRead_pread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PutInt_Stream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PutInt_StreamLocked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PutInt_fwrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BulkWrite_Stream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BulkWrite_pwrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HostThreads_ReadInt_fread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HostThreads_ReadInt_Stream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HostThreads_ReadByte_fread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HostThreads_ReadByte_Stream)->Unit(benchmark::kMillisecond)->UseRealTime();
