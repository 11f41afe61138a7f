#include <zorfoundation/IO.h>
#include <zorfoundation/Writers.h>

#include "support/SystemCallFaults.h"
#include "support/TempFolder.h"
#include "writers/MediaReaders.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Korvanta::AudioInfo;
using Korvanta::CWriteStream;
using ZOR::PCMFileWriter;

constexpr uint32_t kBufferSize = 4096;

AudioInfo Audio(uint32_t audioMode, Korvanta::enumVAudioSampleSize sampleSize, int32_t rate) {
  AudioInfo info{};
  info.audioMode = audioMode;
  info.sampleSize = sampleSize;
  info.sampleRate = rate;
  return info;
}

// A little-endian stream over a new file; null when the file cannot be made.
CWriteStream* NewFileStream(const UTF16String& path) {
  auto* port = new Korvanta::CFilePort(Korvanta::kAccessWrite, false);
  if (port->Open(path.c_str()) != 0) {
    delete port;
    return nullptr;
  }
  return new CWriteStream(port, Korvanta::kKorvLittleEndian, kBufferSize, 0, false);
}

// Sample bytes that differ from frame to frame and channel to channel.
std::string Samples(size_t bytes, bool floating) {
  std::string samples(bytes, '\0');
  if (floating) {
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
      const float value = static_cast<float>(static_cast<int>(i / 4 % 200) - 100) / 128.0f;
      std::memcpy(&samples[i], &value, 4);
    }
  } else {
    for (size_t i = 0; i < bytes; ++i) samples[i] = static_cast<char>(i * 7 + i / 251);
  }
  return samples;
}

struct WavCase {
  const char* name;
  uint32_t audioMode;
  Korvanta::enumVAudioSampleSize sampleSize;
  int32_t rate;
  uint32_t channels, bits, frames;
  uint16_t formatTag;
  const char* ffprobeCodec;
  const char* soxEncoding;
};

void PrintTo(const WavCase& c, std::ostream* out) { *out << c.name; }

const WavCase kWavCases[] = {
    {"Stereo16Bit48k", 0x3, Korvanta::kVAudioSampleSize16, 48000, 2, 16, 12000, 1, "pcm_s16le",
     "Signed Integer PCM"},
    {"Mono24Bit44k", 0x4, Korvanta::kVAudioSampleSize24, 44100, 1, 24, 4411, 1, "pcm_s24le",
     "Signed Integer PCM"},
    {"SixChannelFloat", 0x3F, Korvanta::kVAudioSampleSize32Float, 96000, 6, 32, 3001, 3,
     "pcm_f32le", "Floating Point PCM"},
};

// Writes the case's samples in uneven pieces (some larger than the stream's
// buffer), with a header written midway, and keeps the expected samples in a
// raw file beside the WAV file for the readers to compare with.
class WavFile : public testing::TestWithParam<WavCase> {
 protected:
  void SetUp() override {
    const WavCase& c = GetParam();
    samples_ = Samples(size_t{c.frames} * c.channels * c.bits / 8, c.formatTag == 3);
    folder_.Write("expected.raw", samples_);
    wav_ = folder_.File("out.wav");

    PCMFileWriter writer;
    ASSERT_EQ(writer.BeginWriting(NewFileStream(folder_.File16("out.wav")),
                                  Audio(c.audioMode, c.sampleSize, c.rate)),
              0u);
    size_t at = 0;
    for (size_t piece : {size_t{1}, size_t{4095}, size_t{10000}, size_t{3}, size_t{70000}}) {
      uint32_t count = static_cast<uint32_t>(std::min(piece, samples_.size() - at));
      ASSERT_EQ(writer.WriteSamples(reinterpret_cast<const unsigned char*>(&samples_[at]), count), 0u);
      at += count;
      if (piece == 10000) {
        ASSERT_EQ(writer.WritePCMHeader(), 0u);  // writing goes on afterwards
      }
    }
    uint32_t rest = static_cast<uint32_t>(samples_.size() - at);
    ASSERT_EQ(writer.WriteSamples(reinterpret_cast<const unsigned char*>(&samples_[at]), rest), 0u);
    ASSERT_EQ(rest, samples_.size() - at);
    ASSERT_EQ(writer.EndWriting(), 0u);
    EXPECT_FALSE(writer.Writing());
  }

  zortest::TempFolder folder_;
  std::string samples_;
  std::string wav_;
};

TEST_P(WavFile, HeaderAndSamplesAsWritten) {
  const WavCase& c = GetParam();
  const std::string file = zortest::TempFolder::Read(wav_);
  ASSERT_EQ(file.size(), 44 + samples_.size());
  const uint32_t blockAlign = c.channels * c.bits / 8;
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  EXPECT_EQ(zortest::LittleEndian32(file, 4), samples_.size() + 36);
  EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(zortest::LittleEndian32(file, 16), 16u);
  EXPECT_EQ(zortest::LittleEndian16(file, 20), c.formatTag);
  EXPECT_EQ(zortest::LittleEndian16(file, 22), c.channels);
  EXPECT_EQ(zortest::LittleEndian32(file, 24), static_cast<uint32_t>(c.rate));
  EXPECT_EQ(zortest::LittleEndian32(file, 28), c.rate * blockAlign);
  EXPECT_EQ(zortest::LittleEndian16(file, 32), blockAlign);
  EXPECT_EQ(zortest::LittleEndian16(file, 34), c.bits);
  EXPECT_EQ(file.substr(36, 4), "data");
  EXPECT_EQ(zortest::LittleEndian32(file, 40), samples_.size());
  EXPECT_TRUE(file.compare(44, std::string::npos, samples_) == 0);
}

TEST_P(WavFile, PythonWaveReadsIt) {
  const WavCase& c = GetParam();
  if (c.formatTag != 1) GTEST_SKIP() << "Python's wave module reads integer PCM only";
  static const char* kScript =
      "import sys, wave\n"
      "w = wave.open(sys.argv[1], 'rb')\n"
      "same = w.readframes(w.getnframes()) == open(sys.argv[2], 'rb').read()\n"
      "print(w.getnchannels(), w.getframerate(), w.getsampwidth(), w.getnframes(), same)\n";
  auto read = zortest::RunReader("python3", {"-c", kScript, wav_, folder_.File("expected.raw")});
  if (!read) GTEST_SKIP() << "python3 is not installed";
  ASSERT_EQ(read->status, 0) << read->err;
  EXPECT_EQ(read->out, std::to_string(c.channels) + " " + std::to_string(c.rate) + " " +
                           std::to_string(c.bits / 8) + " " + std::to_string(c.frames) + " True\n");
}

TEST_P(WavFile, SoxReadsIt) {
  const WavCase& c = GetParam();
  const std::pair<const char*, std::string> fields[] = {
      {"-c", std::to_string(c.channels)}, {"-r", std::to_string(c.rate)},
      {"-b", std::to_string(c.bits)},     {"-s", std::to_string(c.frames)},
      {"-e", c.soxEncoding}};
  for (const auto& [flag, expected] : fields) {
    auto info = zortest::RunReader("sox", {"--i", flag, wav_});
    if (!info) GTEST_SKIP() << "sox is not installed";
    ASSERT_EQ(info->status, 0) << info->err;
    EXPECT_EQ(info->out, expected + "\n") << flag;
  }
  // Decoded to raw samples in the file's own encoding, they are the samples written.
  auto decoded = zortest::RunReader("sox", {"-V1", wav_, "-t", "raw", "-"});
  ASSERT_EQ(decoded->status, 0) << decoded->err;
  EXPECT_TRUE(decoded->out == samples_);
}

TEST_P(WavFile, FFprobeReadsIt) {
  const WavCase& c = GetParam();
  auto probe = zortest::RunReader(
      "ffprobe", {"-v", "error", "-show_entries",
                  "stream=codec_name,channels,sample_rate,bits_per_sample,duration_ts", "-of",
                  "default=noprint_wrappers=1", wav_});
  if (!probe) GTEST_SKIP() << "ffprobe is not installed";
  ASSERT_EQ(probe->status, 0) << probe->err;
  const auto values = zortest::KeyValues(probe->out);
  EXPECT_EQ(values.at("codec_name"), c.ffprobeCodec);
  EXPECT_EQ(values.at("channels"), std::to_string(c.channels));
  EXPECT_EQ(values.at("sample_rate"), std::to_string(c.rate));
  EXPECT_EQ(values.at("bits_per_sample"), std::to_string(c.bits));
  EXPECT_EQ(values.at("duration_ts"), std::to_string(c.frames));
}

INSTANTIATE_TEST_SUITE_P(Formats, WavFile, testing::ValuesIn(kWavCases),
                         [](const testing::TestParamInfo<WavCase>& info) { return info.param.name; });

TEST(PCMFileWriterTest, SizesCountTheSamplesWritten) {
  const AudioInfo stereo = Audio(0x3, Korvanta::kVAudioSampleSize16, 48000);
  struct Case {
    std::vector<uint32_t> writes;
    uint32_t dataSize;
  } const cases[] = {{{}, 0}, {{1000, 1000}, 2000}, {{0, 7}, 7}};
  for (const Case& c : cases) {
    zortest::TempFolder folder;
    {
      PCMFileWriter writer;
      ASSERT_EQ(writer.BeginWriting(NewFileStream(folder.File16("a.wav")), stereo), 0u);
      const std::string samples = Samples(1000, false);
      for (uint32_t bytes : c.writes) {
        uint32_t count = bytes;
        EXPECT_EQ(writer.WriteSamples(reinterpret_cast<const unsigned char*>(samples.data()), count),
                  0u);
        EXPECT_EQ(count, bytes);
      }
    }  // the destructor ends writing
    const std::string file = zortest::TempFolder::Read(folder.File("a.wav"));
    ASSERT_EQ(file.size(), 44u + c.dataSize);
    EXPECT_EQ(zortest::LittleEndian32(file, 4), c.dataSize + 36);
    EXPECT_EQ(zortest::LittleEndian32(file, 40), c.dataSize);
  }
}

TEST(PCMFileWriterTest, RefusedStreamsStayTheCallers) {
  zortest::TempFolder folder;
  const AudioInfo stereo = Audio(0x3, Korvanta::kVAudioSampleSize16, 48000);
  unsigned char memory[256] = {};
  PCMFileWriter writer;
  EXPECT_EQ(writer.BeginWriting(nullptr, stereo), ZOR::kResultNullPointer);

  auto* bigEndian = new CWriteStream(new Korvanta::CStaticRamFilePort(memory, sizeof memory,
                                                                     Korvanta::kAccessReadWrite, false),
                                     Korvanta::kKorvBigEndian, kBufferSize, 0, false);
  EXPECT_EQ(writer.BeginWriting(bigEndian, stereo), ZOR::kWriterMisuse);
  EXPECT_FALSE(writer.Writing());
  bigEndian->Release();  // still ours: ASan reports a double free otherwise

  // A writer that is writing refuses a second stream and keeps its file.
  ASSERT_EQ(writer.BeginWriting(NewFileStream(folder.File16("first.wav")), stereo), 0u);
  CWriteStream* second = NewFileStream(folder.File16("second.wav"));
  EXPECT_EQ(writer.BeginWriting(second, stereo), ZOR::kWriterMisuse);
  second->Release();
  uint32_t count = 4;
  EXPECT_EQ(writer.WriteSamples(memory, count), 0u);
  EXPECT_EQ(writer.EndWriting(), 0u);
  EXPECT_EQ(zortest::LittleEndian32(zortest::TempFolder::Read(folder.File("first.wav")), 40), 4u);

  // Idle again: samples and headers have nowhere to go.
  count = 4;
  EXPECT_EQ(writer.WriteSamples(memory, count), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(writer.WritePCMHeader(), ZOR::kWriterMisuse);
  EXPECT_EQ(writer.EndWriting(), 0u);
}

// A port that keeps the first bytes written to it and discards the rest: it
// stands for a file of more than 4 GiB without filling a disk.
class HeadKeepingPort final : public Korvanta::CPort {
 public:
  HeadKeepingPort() : CPort(Korvanta::kAccessWrite, false) {}
  uint32_t Size() const override { return static_cast<uint32_t>(end); }
  uint32_t Size(uint32_t newSize) override {
    end = newSize;
    return 0;
  }
  uint32_t Close() override { return 0; }
  uint32_t Read(uint32_t, int32_t, void*) const override { return ZOR::kResultReadFailed; }
  uint32_t Write(uint32_t offset, int32_t count, const void* data) override {
    if (count < 1 || data == nullptr) return ZOR::kResultInvalidArgument;
    const uint64_t stop = uint64_t{offset} + static_cast<uint64_t>(count);
    for (uint64_t at = offset; at < stop && at < sizeof head; ++at) {
      head[at] = static_cast<const unsigned char*>(data)[at - offset];
    }
    end = std::max(end, stop);
    return 0;
  }

  unsigned char head[44] = {};
  uint64_t end = 0;  // one past the last byte written
};

TEST(PCMFileWriterTest, RefusesSamplesPastWhatTheHeaderCanDescribe) {
  // A gigabyte of readable zero pages that take no memory.
  constexpr size_t kGiB = size_t{1} << 30;
  void* zeros = mmap(nullptr, kGiB, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(zeros, MAP_FAILED);
  const auto* data = static_cast<const unsigned char*>(zeros);

  HeadKeepingPort port;
  PCMFileWriter writer;
  ASSERT_EQ(writer.BeginWriting(new CWriteStream(port, Korvanta::kKorvLittleEndian, kBufferSize, 0,
                                                 false),
                                Audio(0x3, Korvanta::kVAudioSampleSize16, 48000)),
            0u);
  uint64_t total = 0;
  while (total + kGiB <= PCMFileWriter::kMaxDataBytes - 10) {
    uint32_t count = kGiB;
    ASSERT_EQ(writer.WriteSamples(data, count), 0u);
    total += count;
  }
  uint32_t count = static_cast<uint32_t>(PCMFileWriter::kMaxDataBytes - 10 - total);
  ASSERT_EQ(writer.WriteSamples(data, count), 0u);

  count = 11;  // one byte too many: refused whole
  EXPECT_EQ(writer.WriteSamples(data, count), ZOR::kResultWriteFailed);
  EXPECT_EQ(count, 0u);
  count = 10;  // exactly up to the limit
  EXPECT_EQ(writer.WriteSamples(data, count), 0u);
  EXPECT_EQ(count, 10u);
  count = 1;
  EXPECT_EQ(writer.WriteSamples(data, count), ZOR::kResultWriteFailed);
  ASSERT_EQ(writer.EndWriting(), 0u);
  munmap(zeros, kGiB);

  // The file ends exactly at 4 GiB, and its header describes every byte.
  const std::string head(reinterpret_cast<const char*>(port.head), sizeof port.head);
  EXPECT_EQ(port.end, uint64_t{1} << 32);
  EXPECT_EQ(zortest::LittleEndian32(head, 4), PCMFileWriter::kMaxDataBytes + 36);
  EXPECT_EQ(zortest::LittleEndian32(head, 40), PCMFileWriter::kMaxDataBytes);
}

// A WAV file that begins past 4 GiB of a 64-bit port (a sparse file): the
// header lands where writing began, not at that position's low 32 bits, and a
// header written midway returns to the end of the samples.
TEST(PCMFileWriterTest, AHeaderPastFourGiBStaysWhereWritingBegan) {
  constexpr uint64_t kStart = (uint64_t{5} << 30) + 6;
  zortest::TempFolder folder;
  Korvanta::PortExHandle port =
      Korvanta::CPortEx::FilePort(folder.File16("far.wav").c_str(), Korvanta::kAccessWrite);
  ASSERT_TRUE(port);
  auto* stream = new CWriteStream(port.release(), Korvanta::kKorvLittleEndian, kBufferSize, 0, false);
  ASSERT_EQ(stream->SetPosW(kStart), 0u);

  const std::string samples = Samples(3000, false);
  const auto* data = reinterpret_cast<const unsigned char*>(samples.data());
  PCMFileWriter writer;
  ASSERT_EQ(writer.BeginWriting(stream, Audio(0x3, Korvanta::kVAudioSampleSize16, 48000)), 0u);
  uint32_t count = 1000;
  ASSERT_EQ(writer.WriteSamples(data, count), 0u);
  ASSERT_EQ(writer.WritePCMHeader(), 0u);
  count = 2000;
  ASSERT_EQ(writer.WriteSamples(data + 1000, count), 0u);
  ASSERT_EQ(writer.EndWriting(), 0u);

  std::ifstream file(folder.File("far.wav"), std::ios::binary);
  const auto readAt = [&](uint64_t offset, size_t size) {
    std::string bytes(size, '\0');
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(bytes.data(), static_cast<std::streamsize>(size));
    return bytes;
  };
  EXPECT_EQ(std::filesystem::file_size(folder.File("far.wav")), kStart + 44 + samples.size());
  const std::string header = readAt(kStart, 44);
  EXPECT_EQ(header.substr(0, 4), "RIFF");
  EXPECT_EQ(zortest::LittleEndian32(header, 40), samples.size());
  EXPECT_TRUE(readAt(kStart + 44, samples.size()) == samples);
  EXPECT_EQ(readAt(kStart & 0xFFFFFFFF, 44), std::string(44, '\0')) << "a header at the low 32 bits";
}

TEST(PCMFileWriterTest, FullDiskReachesTheCaller) {
  zortest::TempFolder folder;
  zortest::SmallDisk disk(folder.Path() / "disk", 256 * 1024);
  const AudioInfo stereo = Audio(0x3, Korvanta::kVAudioSampleSize16, 48000);
  const std::string samples = Samples(1 << 20, false);
  const auto* data = reinterpret_cast<const unsigned char*>(samples.data());
  const UTF16String small = baltrun::utility::UTF8to16((disk.Path() / "small.wav").string());
  const UTF16String large = baltrun::utility::UTF8to16((disk.Path() / "large.wav").string());

  // Samples beyond the free space: the write that fails says so, later ones
  // are refused, and ending the file reports it as well.
  {
    PCMFileWriter writer;
    ASSERT_EQ(writer.BeginWriting(NewFileStream(large), stereo), 0u);
    uint32_t failure = 0;
    for (int i = 0; i < 4 && failure == 0; ++i) {
      uint32_t count = 1 << 18;
      failure = writer.WriteSamples(data, count);
    }
    EXPECT_EQ(failure, ZOR::kResultWriteFailed);
    uint32_t count = 16;
    EXPECT_EQ(writer.WriteSamples(data, count), ZOR::kResultWriteFailed);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(writer.EndWriting(), ZOR::kResultWriteFailed);
  }
  std::filesystem::remove(disk.Path() / "large.wav");

  // Samples that fit the stream's buffer reach the disk only at the end; a
  // writer destroyed while the disk stays full still releases its stream.
  disk.FillUp();
  {
    PCMFileWriter abandoned;
    ASSERT_EQ(abandoned.BeginWriting(NewFileStream(small), stereo), 0u);
    uint32_t count = 1000;
    ASSERT_EQ(abandoned.WriteSamples(data, count), 0u);
  }
  PCMFileWriter writer;
  ASSERT_EQ(writer.BeginWriting(NewFileStream(small), stereo), 0u);
  uint32_t count = 1000;
  ASSERT_EQ(writer.WriteSamples(data, count), 0u);
  EXPECT_EQ(writer.EndWriting(), ZOR::kResultWriteFailed);
  EXPECT_TRUE(writer.Writing());  // kept, so that ending can be tried again

  disk.Free();
  EXPECT_EQ(writer.EndWriting(), 0u);
  const std::string file = zortest::TempFolder::Read((disk.Path() / "small.wav").string());
  ASSERT_EQ(file.size(), 1044u);
  EXPECT_EQ(zortest::LittleEndian32(file, 40), 1000u);
  EXPECT_TRUE(file.compare(44, std::string::npos, samples, 0, 1000) == 0);
}

}  // namespace
