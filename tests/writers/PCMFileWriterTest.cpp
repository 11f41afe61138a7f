/*
 * Writes WAV files through PCMFileWriter and checks them from several sides: byte by byte, with
 * the library's own file reader, and with python3, sox, ffprobe and ffmpeg where these are
 * installed. A table of cases drives the WavFile fixture, whose SetUp writes each file before the
 * test body reads it; the suites for python and sox run the subsets those tools can read. The
 * separate tests cover refusals, failing writes and the limits at 4 GiB. Those near 4 GiB use
 * special ports and a mapping of zeros, so that gigabytes of samples cost neither memory nor disk.
 */
#include <zorfoundation/IO.h>
#include <zorfoundation/MediaFileInfo.h>
#include <zorfoundation/Writers.h>

#include "foundation/os/SystemCalls.h"
#include "support/SystemCallFaults.h"
#include "support/TempFolder.h"
#include "writers/MediaReaders.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Korvanta::AudioInfo;
using Korvanta::CWriteStream;
using ZOR::PCMFileLayout;
using ZOR::PCMFileWriter;

// SetUp writes pieces both below and above this size, so samples reach the port through the
// stream's buffer as well as in larger runs. Tests that need bytes held back until the end write
// about 1000 of them, well under this size.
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
  // Nothing here deletes the port once the stream has it, so callers deal with the stream alone:
  // they pass it to a writer, or call Release() on it when the writer refuses it.
  return new CWriteStream(port, Korvanta::kKorvLittleEndian, kBufferSize, 0, false);
}

// Sample bytes that differ from frame to frame and channel to channel.
std::string Samples(size_t bytes, bool floating) {
  std::string samples(bytes, '\0');
  if (floating) {
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
      // Values run from -100/128 to 99/128 (-0.78125 to 0.7734375) and repeat after 200 samples.
      // Dividing by a power of two keeps them exact, and they stay inside the range -1 to 1. The
      // cast to int has to come before the subtraction, since i is unsigned and 0 - 100 would
      // wrap.
      const float value = static_cast<float>(static_cast<int>(i / 4 % 200) - 100) / 128.0f;
      std::memcpy(&samples[i], &value, 4);
    }
  } else {
    // i * 7 alone would repeat every 256 bytes, so data shifted by a whole 256 would go unnoticed.
    // The second term breaks that: byte 0 is 0, while byte 256 is 1792 + 1, whose low byte is 1.
    for (size_t i = 0; i < bytes; ++i) samples[i] = static_cast<char>(i * 7 + i / 251);
  }
  return samples;
}

constexpr auto kInt8 = Korvanta::kVAudioSampleSize8;
constexpr auto kInt16 = Korvanta::kVAudioSampleSize16;
constexpr auto kInt20 = Korvanta::kVAudioSampleSize20;
constexpr auto kInt24 = Korvanta::kVAudioSampleSize24;
constexpr auto kInt32 = Korvanta::kVAudioSampleSize32;
constexpr auto kFloat = Korvanta::kVAudioSampleSize32Float;
// The format tag of an extensible "fmt " chunk. It doesn't tell integer samples from float ones,
// which is why the header test checks sampleFormat apart from formatTag.
constexpr uint16_t kExtensible = 0xFFFE;
// What sox says of a float format chunk without the two bytes it wants after
// the basic (or, for an extensible file, the extensible) fields.
constexpr const char* kSoxMissingExtension = "wave header missing extended part of fmt chunk";

// One file to write and what each reader should report about it. The rows of kWavCases fill the
// fields by position, so a field added or moved here has to be added or moved in each row; only
// broadcast has a default and may be left out at the end.
struct WavCase {
  const char* name;
  PCMFileLayout layout;
  uint32_t audioMode;
  Korvanta::enumVAudioSampleSize sampleSize;
  int32_t rate;
  uint32_t frames;
  // What the readers find:
  uint16_t formatTag;
  // For 20-bit samples the two widths differ: bits is 24, the room each sample takes, and
  // validBits is 20. Sizes are computed from bits.
  uint16_t channels, bits, validBits;  // bits of the container
  // A speaker mask, which is not always the audioMode given to the writer. Four channels go in as
  // 0xF and come out as 0x33 (front and back pairs), seven as 0x7F and come out as 0x70F. It is 0
  // where the file carries no mask or, as with ten channels, assigns no speakers.
  uint32_t channelMask;
  // Bytes before the first sample. The classic 44 are 12 for RIFF and WAVE, 24 for "fmt " and 8
  // for the "data" header. The other layouts add a 36-byte JUNK chunk (80). An extensible "fmt "
  // is 24 bytes longer (104), and floats need a 12-byte "fact" chunk (116). Plain float in the
  // auto layout has "fact" and a "fmt " 2 bytes longer, so 80 + 2 + 12 = 94.
  uint32_t headerSize;
  const char* ffprobeCodec;
  // ffprobe names a layout only when the file has a usable channel mask, so the rows whose
  // channelMask is 0 expect "unknown".
  const char* ffprobeLayout;
  const char* soxEncoding;  // null: sox reads no samples narrower than their container
  const char* soxWarning;   // sox's warning about the file, if it has one
  bool broadcast = false;   // with the "bext" and iXML chunks of kBroadcast

  bool Floating() const { return sampleSize == kFloat; }
  // Bytes per frame, by container width: 20-bit stereo takes 2 * 24 / 8 = 6 bytes, not 5.
  uint32_t BlockAlign() const { return channels * bits / 8; }
  // The pad byte after an odd number of sample bytes (not in the classic layout).
  size_t Pad() const { return layout != PCMFileLayout::kClassic ? size_t{frames} * BlockAlign() % 2 : 0; }
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter; without
// it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const WavCase& c, std::ostream* out) { *out << c.name; }

constexpr auto kClassic = PCMFileLayout::kClassic;
constexpr auto kExt = PCMFileLayout::kExtensible;
constexpr auto kAuto = PCMFileLayout::kAuto;

// The auto rows show which form that layout settles on: format 1 for 8 and 16-bit mono or stereo,
// format 3 for float mono or stereo, and the extensible form for 24-bit samples and for six
// channels. Several rows have an odd number of sample bytes, such as 4411 * 3 = 13233 in
// ClassicMono24 and AutoMono24, of which only the second gets a pad byte.
const WavCase kWavCases[] = {
    {"ClassicStereo16", kClassic, 0x3, kInt16, 48000, 12000, 1, 2, 16, 16, 0, 44, "pcm_s16le",
     "unknown", "16-bit Signed Integer PCM", nullptr},
    {"ClassicMono24", kClassic, 0x4, kInt24, 44100, 4411, 1, 1, 24, 24, 0, 44, "pcm_s24le",
     "unknown", "24-bit Signed Integer PCM", nullptr},
    {"ClassicSixFloat", kClassic, 0x3F, kFloat, 96000, 3001, 3, 6, 32, 32, 0, 44, "pcm_f32le",
     "unknown", "32-bit Floating Point PCM", kSoxMissingExtension},
    {"ExtensibleMono8", kExt, 0x4, kInt8, 8000, 1001, kExtensible, 1, 8, 8, 0x4, 104, "pcm_u8",
     "mono", "8-bit Unsigned Integer PCM", nullptr},
    {"ExtensibleStereo16", kExt, 0x3, kInt16, 48000, 4800, kExtensible, 2, 16, 16, 0x3, 104,
     "pcm_s16le", "stereo", "16-bit Signed Integer PCM", nullptr},
    {"ExtensibleStereo20", kExt, 0x3, kInt20, 48000, 4800, kExtensible, 2, 24, 20, 0x3, 104,
     "pcm_s24le", "stereo", nullptr, nullptr},
    {"Extensible3_0", kExt, 0x7, kInt16, 48000, 1000, kExtensible, 3, 16, 16, 0x7, 104,
     "pcm_s16le", "3.0", "16-bit Signed Integer PCM", nullptr},
    {"ExtensibleQuad24", kExt, 0xF, kInt24, 48000, 999, kExtensible, 4, 24, 24, 0x33, 104,
     "pcm_s24le", "quad", "24-bit Signed Integer PCM", nullptr},
    {"Extensible5_0", kExt, 0x1F, kInt16, 48000, 1000, kExtensible, 5, 16, 16, 0x37, 104,
     "pcm_s16le", "5.0", "16-bit Signed Integer PCM", nullptr},
    {"Extensible5_1", kExt, 0x3F, kInt24, 48000, 1000, kExtensible, 6, 24, 24, 0x3F, 104,
     "pcm_s24le", "5.1", "24-bit Signed Integer PCM", nullptr},
    {"Extensible6_1", kExt, 0x7F, kInt32, 48000, 1000, kExtensible, 7, 32, 32, 0x70F, 104,
     "pcm_s32le", "6.1", "32-bit Signed Integer PCM", nullptr},
    {"Extensible7_1Float", kExt, 0xFF, kFloat, 96000, 1000, kExtensible, 8, 32, 32, 0x63F, 116,
     "pcm_f32le", "7.1", "32-bit Floating Point PCM", kSoxMissingExtension},
    {"ExtensibleTenChannels", kExt, 0x3FF, kInt16, 48000, 1000, kExtensible, 10, 16, 16, 0, 104,
     "pcm_s16le", "unknown", "16-bit Signed Integer PCM", nullptr},
    {"AutoMono8", kAuto, 0x4, kInt8, 8000, 1001, 1, 1, 8, 8, 0, 80, "pcm_u8", "unknown",
     "8-bit Unsigned Integer PCM", nullptr},
    {"AutoStereo16", kAuto, 0x3, kInt16, 48000, 4800, 1, 2, 16, 16, 0, 80, "pcm_s16le", "unknown",
     "16-bit Signed Integer PCM", nullptr},
    {"AutoMonoFloat", kAuto, 0x4, kFloat, 44100, 4411, 3, 1, 32, 32, 0, 94, "pcm_f32le", "unknown",
     "32-bit Floating Point PCM", nullptr},
    {"AutoStereoFloat", kAuto, 0x3, kFloat, 48000, 4800, 3, 2, 32, 32, 0, 94, "pcm_f32le",
     "unknown", "32-bit Floating Point PCM", nullptr},
    {"AutoMono24", kAuto, 0x4, kInt24, 44100, 4411, kExtensible, 1, 24, 24, 0x4, 104, "pcm_s24le",
     "mono", "24-bit Signed Integer PCM", nullptr},
    {"Auto5_1", kAuto, 0x3F, kInt16, 48000, 1000, kExtensible, 6, 16, 16, 0x3F, 104, "pcm_s16le",
     "5.1", "16-bit Signed Integer PCM", nullptr},
    {"Auto5_1Float", kAuto, 0x3F, kFloat, 48000, 1000, kExtensible, 6, 32, 32, 0x3F, 116,
     "pcm_f32le", "5.1", "32-bit Floating Point PCM", kSoxMissingExtension},
    // Broadcast WAV chunks add 986 bytes before the samples: "bext" (8 + 602)
    // and iXML (8 + 368).
    {"ClassicStereo16Broadcast", kClassic, 0x3, kInt16, 48000, 4800, 1, 2, 16, 16, 0, 1030,
     "pcm_s16le", "unknown", "16-bit Signed Integer PCM", nullptr, true},
    {"Extensible5_1Broadcast", kExt, 0x3F, kInt24, 48000, 1000, kExtensible, 6, 24, 24, 0x3F, 1090,
     "pcm_s24le", "5.1", "24-bit Signed Integer PCM", nullptr, true},
    {"AutoMonoFloatBroadcast", kAuto, 0x4, kFloat, 44100, 4411, 3, 1, 32, 32, 0, 1080, "pcm_f32le",
     "unknown", "32-bit Floating Point PCM", nullptr, true},
};

// The Broadcast WAV chunks of the cases that have them.
zorfoundation::BroadcastWAVChunks BroadcastChunks() {
  zorfoundation::BroadcastWAVChunks chunks;
  chunks.hasBext = true;
  // FFprobeReadsIt expects this very number in ffprobe's time_reference tag, so the two have to
  // change together.
  chunks.bext.timeReference = 123456789;
  chunks.hasIXMLTimecode = true;
  chunks.timecode = {25, 1, false};
  return chunks;
}

// Writes the case's samples in uneven pieces (some larger than the stream's
// buffer), with a header written midway, and keeps the expected samples in a
// raw file beside the WAV file for the readers to compare with.
class WavFile : public testing::TestWithParam<WavCase> {
 protected:
  // Runs before each test body of WavFile and of the fixtures derived from it. A failed ASSERT
  // here ends SetUp, and GoogleTest then doesn't run the body, so the tests may rely on a finished
  // file at wav_.
  void SetUp() override {
    const WavCase& c = GetParam();
    samples_ = Samples(size_t{c.frames} * c.BlockAlign(), c.Floating());
    folder_.Write("expected.raw", samples_);
    wav_ = folder_.File("out.wav");

    PCMFileWriter writer;
    ASSERT_EQ(writer.SetLayout(c.layout), 0u);
    ASSERT_EQ(writer.BeginWriting(NewFileStream(folder_.File16("out.wav")),
                                  Audio(c.audioMode, c.sampleSize, c.rate),
                                  c.broadcast ? BroadcastChunks()
                                              : zorfoundation::BroadcastWAVChunks{}),
              0u);
    size_t at = 0;
    for (size_t piece : {size_t{1}, size_t{4095}, size_t{10000}, size_t{3}, size_t{70000}}) {
      // Pieces are cut to what is left, so short files also see empty writes: with 1001 bytes the
      // counts are 1, 1000, 0, 0 and 0. At the end, at equals size(), where indexing a std::string
      // is still valid and gives its terminating null.
      uint32_t count = static_cast<uint32_t>(std::min(piece, samples_.size() - at));
      ASSERT_EQ(writer.WriteSamples(reinterpret_cast<const unsigned char*>(&samples_[at]), count), 0u);
      // WriteSamples takes count by reference and reports through it how much it accepted, so the
      // position follows the writer's answer and not the request.
      at += count;
      // This tests the planned piece, not count, so even a file whose samples have all been
      // written by then gets its midway header.
      if (piece == 10000) {
        ASSERT_EQ(writer.WritePCMHeader(), 0u);  // writing goes on afterwards
      }
    }
    // The pieces add up to 84099 bytes, more than the largest case holds (3001 * 24 = 72024 in
    // ClassicSixFloat). For the cases in the table this is therefore one more empty write; a
    // larger case would have its remainder written here.
    uint32_t rest = static_cast<uint32_t>(samples_.size() - at);
    ASSERT_EQ(writer.WriteSamples(reinterpret_cast<const unsigned char*>(&samples_[at]), rest), 0u);
    // at has not moved since rest was computed, so this checks that the writer left the count as
    // it was, meaning that it took everything.
    ASSERT_EQ(rest, samples_.size() - at);
    ASSERT_EQ(writer.EndWriting(), 0u);
    EXPECT_FALSE(writer.Writing());
  }

  zortest::TempFolder folder_;
  // The exact bytes given to the writer; each check of the file's contents, here or by an outside
  // reader, compares with them.
  std::string samples_;
  std::string wav_;
};

TEST_P(WavFile, TheHeaderDescribesTheSamples) {
  const WavCase& c = GetParam();
  const std::string file = zortest::TempFolder::Read(wav_);
  // For ExtensibleMono8 this is 104 + 1001 + 1 = 1106 bytes, and the RIFF size below is 1098.
  // Being an ASSERT, it also guards the fixed offsets used further down.
  ASSERT_EQ(file.size(), c.headerSize + samples_.size() + c.Pad());
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  EXPECT_EQ(zortest::LittleEndian32(file, 4), file.size() - 8);  // the pad byte counts
  // Compared as a plain truth value, so that a mismatch doesn't print tens of thousands of sample
  // bytes.
  EXPECT_TRUE(file.compare(c.headerSize, samples_.size(), samples_) == 0);
  if (c.Pad() != 0) {
    EXPECT_EQ(file.back(), '\0');
  }
  if (c.layout != kClassic) {
    // The explicit length is needed because the text contains zero bytes, at which a plain literal
    // would end. 0x1c is 28, the size of the chunk's body, so "fmt " starts at 12 + 8 + 28 = 48.
    EXPECT_EQ(file.substr(12, 8), std::string("JUNK\x1c\0\0\0", 8));
  }
  if (c.Floating() && c.layout != kClassic && !c.broadcast) {  // "fact" just before "data"
    // Counted back from the first sample: 8 bytes of "data" header and 12 of "fact", whose value
    // is in its last 4 bytes. In a 116-byte header "fact" starts at 96 and its frame count is at
    // 104.
    EXPECT_EQ(file.substr(c.headerSize - 20, 8), std::string("fact\x04\0\0\0", 8));
    EXPECT_EQ(zortest::LittleEndian32(file, c.headerSize - 12), c.frames);
  }

  ZOR::MediaFileInfo info;
  ASSERT_EQ(ZOR::ReadMediaFileInfo(folder_.File16("out.wav").c_str(), info), 0u);
  ASSERT_EQ(info.format, ZOR::MediaFileFormat::kWAV);
  const ZOR::WAVFileInfo& wav = info.wav;
  EXPECT_FALSE(wav.rf64);
  EXPECT_EQ(wav.formatTag, c.formatTag);
  // The sample format is 1 or 3 even when formatTag is kExtensible, since an extensible chunk
  // names the real format in its sub-format.
  EXPECT_EQ(wav.sampleFormat, c.Floating() ? 3 : 1);
  EXPECT_EQ(wav.channels, c.channels);
  EXPECT_EQ(wav.sampleRate, static_cast<uint32_t>(c.rate));
  EXPECT_EQ(wav.byteRate, c.rate * c.BlockAlign());
  EXPECT_EQ(wav.blockAlign, c.BlockAlign());
  EXPECT_EQ(wav.bitsPerSample, c.bits);
  EXPECT_EQ(wav.validBits, c.validBits);
  EXPECT_EQ(wav.channelMask, c.channelMask);
  EXPECT_EQ(wav.dataOffset, c.headerSize);
  // The data size leaves out the pad byte, although the RIFF size counts it.
  EXPECT_EQ(wav.dataSize, samples_.size());
  EXPECT_EQ(wav.frameCount, c.frames);
}

// The cases a reader can read.
template <class Predicate>
std::vector<WavCase> CasesWhere(Predicate readable) {
  std::vector<WavCase> cases;
  // The predicate may return anything that converts to bool; the one for sox returns the
  // soxEncoding pointer itself, and null drops the case.
  std::copy_if(std::begin(kWavCases), std::end(kWavCases), std::back_inserter(cases), readable);
  return cases;
}
// These names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores and wants no duplicates; hence "Extensible5_1" and not "5.1".
const auto CaseName = [](const testing::TestParamInfo<WavCase>& info) { return info.param.name; };

// This covers the WavFile tests defined further down as well, since GoogleTest combines tests and
// parameters only when the program starts up.
INSTANTIATE_TEST_SUITE_P(Layouts, WavFile, testing::ValuesIn(kWavCases), CaseName);

// Python's wave module (before 3.12) reads format 1 only.
class PythonReadableWavFile : public WavFile {};
// A derived fixture has its own parameter list and its own tests, so narrowing the cases here
// neither repeats the WavFile tests nor takes cases from them.
INSTANTIATE_TEST_SUITE_P(Layouts, PythonReadableWavFile,
                         testing::ValuesIn(CasesWhere([](const WavCase& c) { return c.formatTag == 1; })),
                         CaseName);

class SoxReadableWavFile : public WavFile {};
// Leaves out only ExtensibleStereo20, the one row without a soxEncoding.
INSTANTIATE_TEST_SUITE_P(Layouts, SoxReadableWavFile,
                         testing::ValuesIn(CasesWhere([](const WavCase& c) { return c.soxEncoding; })),
                         CaseName);

TEST_P(PythonReadableWavFile, PythonWaveReadsIt) {
  const WavCase& c = GetParam();
  // With -c, sys.argv[0] is "-c" itself, so the two paths are argv[1] and argv[2]. The samples are
  // compared inside the script, which keeps binary data out of its output: ClassicStereo16 prints
  // "2 48000 2 12000 True".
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

// "Name   : value" lines => {Name: value}.
std::map<std::string, std::string> SoxFields(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // The first colon splits the line, so the colons of a time in the value survive. "Sample Rate
    // : 48000" gives {"Sample Rate": "48000"}: the spaces that align the names are cut off, and
    // the colon and one space after it are skipped.
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const size_t nameEnd = line.find_last_not_of(' ', colon - 1);
    if (nameEnd != std::string::npos) fields[line.substr(0, nameEnd + 1)] = line.substr(colon + 2);
  }
  return fields;
}

TEST_P(SoxReadableWavFile, SoxReadsIt) {
  const WavCase& c = GetParam();
  auto info = zortest::RunReader("sox", {"--i", wav_});
  if (!info) GTEST_SKIP() << "sox is not installed";
  ASSERT_EQ(info->status, 0) << info->err;
  // The whole of stderr is compared, so a warning the case doesn't expect fails the test just as a
  // missing one does.
  EXPECT_EQ(info->err, c.soxWarning ? std::string("sox WARN wav: ") + c.soxWarning + "\n" : "");
  const auto fields = SoxFields(info->out);
  // at() throws when sox printed no such line, which GoogleTest reports as a failure of this test;
  // operator[] would not even compile on the const map.
  EXPECT_EQ(fields.at("Channels"), std::to_string(c.channels));
  EXPECT_EQ(fields.at("Sample Rate"), std::to_string(c.rate));
  EXPECT_EQ(fields.at("Sample Encoding"), c.soxEncoding);
  // sox gives the length as a time and then as a count, as in "00:00:00.25 = 12000 samples". The
  // leading "= " makes the whole number match, so that 2000 isn't found inside 12000.
  EXPECT_NE(fields.at("Duration").find("= " + std::to_string(c.frames) + " samples"),
            std::string::npos)
      << fields.at("Duration");
  // Decoded to raw samples in the file's own encoding, they are the samples written.
  auto decoded = zortest::RunReader("sox", {"-V1", wav_, "-t", "raw", "-"});
  ASSERT_EQ(decoded->status, 0) << decoded->err;
  EXPECT_TRUE(decoded->out == samples_);
}

TEST_P(WavFile, FFprobeReadsIt) {
  const WavCase& c = GetParam();
  // noprint_wrappers=1 drops the section lines around the entries and leaves the bare "key=value"
  // lines that KeyValues splits.
  auto probe = zortest::RunReader(
      "ffprobe", {"-v", "error", "-show_entries",
                  "stream=codec_name,channels,channel_layout,sample_rate,bits_per_sample,duration_ts",
                  "-of", "default=noprint_wrappers=1", wav_});
  if (!probe) GTEST_SKIP() << "ffprobe is not installed";
  ASSERT_EQ(probe->status, 0) << probe->err;
  const auto values = zortest::KeyValues(probe->out);
  EXPECT_EQ(values.at("codec_name"), c.ffprobeCodec);
  EXPECT_EQ(values.at("channels"), std::to_string(c.channels));
  EXPECT_EQ(values.at("channel_layout"), c.ffprobeLayout);
  EXPECT_EQ(values.at("sample_rate"), std::to_string(c.rate));
  EXPECT_EQ(values.at("bits_per_sample"), std::to_string(c.bits));
  // For these files ffprobe's time base is one sample period, so the duration in its units is the
  // number of frames.
  EXPECT_EQ(values.at("duration_ts"), std::to_string(c.frames));
  if (c.broadcast) {
    // A query of its own, because the tag belongs to the container and not to the stream; ffprobe
    // puts "TAG:" before its name.
    auto tags = zortest::RunReader("ffprobe", {"-v", "error", "-show_entries",
                                               "format_tags=time_reference", "-of",
                                               "default=noprint_wrappers=1", wav_});
    EXPECT_EQ(tags->out, "TAG:time_reference=123456789\n") << tags->err;
  }
}

// The first version's header, which stored files and peers rely on: stereo,
// 16 bits, 48000 Hz, 8 sample bytes, in the layout a writer starts with.
TEST(PCMFileWriterTest, TheClassicHeaderStaysByteForByte) {
  zortest::TempFolder folder;
  PCMFileWriter writer;
  EXPECT_EQ(writer.Layout(), kClassic);
  ASSERT_EQ(writer.BeginWriting(NewFileStream(folder.File16("a.wav")),
                                Audio(0x3, kInt16, 48000)),
            0u);
  const unsigned char samples[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint32_t count = sizeof samples;
  ASSERT_EQ(writer.WriteSamples(samples, count), 0u);
  ASSERT_EQ(writer.EndWriting(), 0u);
  // The fields that follow from the input: RIFF size 0x2c = 36 + 8, rate 0xBB80 = 48000, byte rate
  // 0x2EE00 = 192000 = 48000 * 4, block size 4, data size 8. The length 52 is 44 header bytes and
  // 8 samples; it has to be given because the literal is full of zero bytes.
  const std::string expected(
      "RIFF\x2c\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x80\xbb\0\0\0\xee\x02\0\x04\0\x10\0"
      "data\x08\0\0\0\x01\x02\x03\x04\x05\x06\x07\x08",
      52);
  EXPECT_EQ(zortest::TempFolder::Read(folder.File("a.wav")), expected);
}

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
        // A copy, since the writer may change the count it is given and the request is still
        // needed for the comparison.
        uint32_t count = bytes;
        EXPECT_EQ(writer.WriteSamples(reinterpret_cast<const unsigned char*>(samples.data()), count),
                  0u);
        EXPECT_EQ(count, bytes);
      }
    }  // the destructor ends writing
    const std::string file = zortest::TempFolder::Read(folder.File("a.wav"));
    // The writer starts in the classic layout, which adds no pad byte: 7 sample bytes, not even a
    // whole number of 4-byte frames, give a file of 51 bytes with a RIFF size of 43.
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

  // The stream is sound apart from its byte order, so the refusal below can only come from that;
  // WAV fields are little-endian.
  auto* bigEndian = new CWriteStream(new Korvanta::CStaticRamFilePort(memory, sizeof memory,
                                                                     Korvanta::kAccessReadWrite, false),
                                     Korvanta::kKorvBigEndian, kBufferSize, 0, false);
  EXPECT_EQ(writer.BeginWriting(bigEndian, stereo), ZOR::kResultMinusOne);
  EXPECT_FALSE(writer.Writing());
  bigEndian->Release();  // still ours: ASan reports a double free otherwise

  // A writer that is writing refuses a second stream and keeps its file.
  ASSERT_EQ(writer.BeginWriting(NewFileStream(folder.File16("first.wav")), stereo), 0u);
  CWriteStream* second = NewFileStream(folder.File16("second.wav"));
  EXPECT_EQ(writer.BeginWriting(second, stereo), ZOR::kResultMinusOne);
  second->Release();
  uint32_t count = 4;
  // The refusal of the second stream must not have disturbed the first: the 4 bytes written here
  // have to turn up in first.wav's data size.
  EXPECT_EQ(writer.WriteSamples(memory, count), 0u);
  EXPECT_EQ(writer.EndWriting(), 0u);
  EXPECT_EQ(zortest::LittleEndian32(zortest::TempFolder::Read(folder.File("first.wav")), 40), 4u);

  // Idle again: samples and headers have nowhere to go.
  count = 4;
  // An idle writer reports success but takes nothing, so only the count tells a caller that the
  // samples went nowhere. Writing a header while idle is an error, and ending again is not.
  EXPECT_EQ(writer.WriteSamples(memory, count), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(writer.WritePCMHeader(), ZOR::kResultMinusOne);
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
    // Computed in 64 bits because the last write ends at 1 << 32, which would wrap to 0 in 32.
    const uint64_t stop = uint64_t{offset} + static_cast<uint64_t>(count);
    // Stops at the size of head, so a write of a gigabyte costs no more than its first few bytes.
    // The header rewritten at offset 0 replaces the earlier one here.
    for (uint64_t at = offset; at < stop && at < sizeof head; ++at) {
      head[at] = static_cast<const unsigned char*>(data)[at - offset];
    }
    // The maximum matters when the header is rewritten at offset 0, which must not pull the end
    // back to 44.
    end = std::max(end, stop);
    return 0;
  }

  unsigned char head[44] = {};
  // Kept in 64 bits and read directly by the test, which expects 1 << 32, a value the 32-bit
  // Size() can't return.
  uint64_t end = 0;  // one past the last byte written
};

// A gigabyte of readable zero pages that take no memory.
class ZeroPages {
 public:
  static constexpr size_t kSize = size_t{1} << 30;
  // The pages are anonymous and only read, so the kernel can back them with its shared zero page,
  // and MAP_NORESERVE asks it not to set swap space aside. mmap reports failure as MAP_FAILED and
  // not as null; users check Mapped() before they touch Data().
  ZeroPages()
      : pages_(mmap(nullptr, kSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {}
  ~ZeroPages() {
    if (pages_ != MAP_FAILED) munmap(pages_, kSize);
  }
  // A copy would unmap the same range a second time in its destructor.
  ZeroPages(const ZeroPages&) = delete;
  ZeroPages& operator=(const ZeroPages&) = delete;
  bool Mapped() const { return pages_ != MAP_FAILED; }
  const unsigned char* Data() const { return static_cast<const unsigned char*>(pages_); }
  bool Holds(const void* data, size_t count) const {
    const auto at = reinterpret_cast<uintptr_t>(data);
    const auto begin = reinterpret_cast<uintptr_t>(pages_);
    // Arranged so that no sum can overflow: count <= kSize is tested first, so kSize - count can't
    // wrap, and at >= begin does the same for at - begin. A count of kSize fits only at the very
    // start.
    return at >= begin && count <= kSize && at - begin <= kSize - count;
  }

 private:
  void* pages_;
};

TEST(PCMFileWriterTest, RefusesSamplesPastWhatTheHeaderCanDescribe) {
  constexpr size_t kGiB = ZeroPages::kSize;
  const ZeroPages zeros;
  ASSERT_TRUE(zeros.Mapped());
  const unsigned char* data = zeros.Data();

  // Lives on the stack and is handed to the stream by reference. It is declared before the writer,
  // so it is still there when the writer's destructor runs.
  HeadKeepingPort port;
  PCMFileWriter writer;
  ASSERT_EQ(writer.BeginWriting(new CWriteStream(port, Korvanta::kKorvLittleEndian, kBufferSize, 0,
                                                 false),
                                Audio(0x3, Korvanta::kVAudioSampleSize16, 48000)),
            0u);
  uint64_t total = 0;
  // Stops 10 bytes short of the limit. With a 44-byte header the limit is 4294967252, so three
  // full gigabytes fit and the write after the loop adds 1073741770 bytes.
  while (total + kGiB <= PCMFileWriter::kMaxDataBytes - 10) {
    uint32_t count = kGiB;
    ASSERT_EQ(writer.WriteSamples(data, count), 0u);
    total += count;
  }
  uint32_t count = static_cast<uint32_t>(PCMFileWriter::kMaxDataBytes - 10 - total);
  ASSERT_EQ(writer.WriteSamples(data, count), 0u);

  // A refusal writes no part of the request and leaves the writer usable: the next 10 bytes still
  // fit, and ending succeeds. After a failing disk, by contrast, later writes are refused too (see
  // FullDiskReachesTheCaller).
  count = 11;  // one byte too many: refused whole
  EXPECT_EQ(writer.WriteSamples(data, count), ZOR::kResultWriteFailed);
  EXPECT_EQ(count, 0u);
  count = 10;  // exactly up to the limit
  EXPECT_EQ(writer.WriteSamples(data, count), 0u);
  EXPECT_EQ(count, 10u);
  count = 1;
  EXPECT_EQ(writer.WriteSamples(data, count), ZOR::kResultWriteFailed);
  ASSERT_EQ(writer.EndWriting(), 0u);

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
  // 5 GiB + 6 has the low 32 bits 1 GiB + 6 = 1073741830, well inside the hole before the file's
  // start. A position cut to 32 bits would put a header there, which the last check would see.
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
  // Moves back to kStart for the header and then has to return to kStart + 1044; otherwise the
  // next 2000 bytes would land on the header or the first samples.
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
  // The skipped range was never written, and holes in a file read back as zeros.
  EXPECT_EQ(readAt(kStart & 0xFFFFFFFF, 44), std::string(44, '\0')) << "a header at the low 32 bits";
}

// A 64-bit file port that leaves a hole wherever the bytes written come from
// `zeros`: a sparse file that reads back as if they had been written, so that
// files past 4 GiB cost no disk space.
class SparseFilePort final : public Korvanta::CPortEx {
 public:
  SparseFilePort(const UTF16String& path, const ZeroPages& zeros)
      : CPortEx(Korvanta::kAccessWrite, false), zeros_(zeros) {
    // A constructor can't return the result of opening, so it is kept for Opened(), which
    // WriteSparseWav checks before it hands the port to a stream.
    opened_ = file_.Open(path.c_str());
  }
  uint32_t Opened() const { return opened_; }

  uint64_t Size() const override { return file_.Size(); }
  uint32_t Size(uint64_t newSize) override { return file_.Size(newSize); }
  uint32_t Close() override { return file_.Close(); }
  uint32_t Read(uint64_t offset, int32_t count, void* buffer) const override {
    return file_.Read(offset, count, buffer);
  }
  uint32_t Write(uint64_t offset, int32_t count, const void* data) override {
    // Zeros are recognised by address, not by content: bytes copied into another buffer first,
    // even zeros, are written for real. Counts below 1 also go to the file port, so the answer to
    // them is its own.
    if (count < 1 || !zeros_.Holds(data, static_cast<size_t>(count))) {
      return file_.Write(offset, count, data);
    }
    const uint64_t end = offset + static_cast<uint64_t>(count);
    // Growing the file is enough, as the new range reads as zeros. Inside the existing file
    // nothing is touched, so this holds only while zeros are never written over other bytes;
    // WriteSparseWav keeps to that by writing its samples in order.
    return end > file_.Size() ? file_.Size(end) : 0;
  }

 private:
  // Only a reference, so the mapping has to outlive the port. WriteSparseWav declares its
  // ZeroPages before the writer, which is therefore destroyed first.
  const ZeroPages& zeros_;
  Korvanta::CFilePortEx file_{Korvanta::kAccessWrite, false};
  uint32_t opened_ = 0;
};

// Writes `zeroBytes` sample bytes of zeros, then `tail`, to a sparse file.
void WriteSparseWav(const UTF16String& path, PCMFileLayout layout, const AudioInfo& info,
                    uint64_t zeroBytes, const std::string& tail,
                    const zorfoundation::BroadcastWAVChunks& chunks = {}) {
  const ZeroPages zeros;
  // A failed ASSERT returns from this helper only; the caller goes on, and its own checks of the
  // file then fail as well.
  ASSERT_TRUE(zeros.Mapped());
  auto* port = new SparseFilePort(path, zeros);
  ASSERT_EQ(port->Opened(), 0u);
  PCMFileWriter writer;
  ASSERT_EQ(writer.SetLayout(layout), 0u);
  ASSERT_EQ(writer.BeginWriting(new CWriteStream(port, Korvanta::kKorvLittleEndian, kBufferSize, 0,
                                                 false),
                                info, chunks),
            0u);
  for (uint64_t left = zeroBytes; left > 0;) {
    // At most kSize at a time, as that is all the memory that can be read; the same pages are
    // passed again until zeroBytes have been written.
    uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(left, ZeroPages::kSize));
    ASSERT_EQ(writer.WriteSamples(zeros.Data(), count), 0u);
    left -= count;
  }
  uint32_t count = static_cast<uint32_t>(tail.size());
  ASSERT_EQ(writer.WriteSamples(reinterpret_cast<const unsigned char*>(tail.data()), count), 0u);
  ASSERT_EQ(writer.EndWriting(), 0u);
}

std::string ReadAt(const std::string& path, uint64_t offset, size_t size) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes(size, '\0');
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(bytes.data(), static_cast<std::streamsize>(size));
  // Cut to what was really read, so that a file that is too short gives a short string and not one
  // filled up with zeros that could match.
  return bytes.substr(0, static_cast<size_t>(file.gcount()));
}

// An 8-bit mono file in the auto layout (an 80-byte header) is plain RIFF up
// to 4 GiB - 2 bytes (with the pad byte the size stays even), and RF64 from
// one sample byte more, with the JUNK chunk turned into ds64 in place.
TEST(PCMFileWriterTest, AFileTurnsIntoRF64PastFourGiB) {
  // 4294967214 bytes: with the header the file is 4294967294 bytes long. One byte more makes the
  // data odd, the pad byte joins it, and 80 + 4294967215 + 1 is exactly 4 GiB.
  constexpr uint64_t kLargestRiffData = 0xFFFFFFFE - 80;
  struct Case {
    uint64_t dataBytes;
    bool rf64;
  } const cases[] = {{kLargestRiffData, false}, {kLargestRiffData + 1, true}};
  for (const Case& c : cases) {
    zortest::TempFolder folder;
    const std::string path = folder.File("big.wav");
    WriteSparseWav(folder.File16("big.wav"), kAuto, Audio(0x4, kInt8, 8000), c.dataBytes, "");
    const uint64_t fileSize = 80 + c.dataBytes + c.dataBytes % 2;
    EXPECT_EQ(std::filesystem::file_size(path), fileSize);

    const std::string header = ReadAt(path, 0, 80);
    const uint64_t riffSize = fileSize - 8;
    if (c.rf64) {
      // In RF64 the 32-bit size fields are all ones, both here and in "data" at 76, and the real
      // sizes are in ds64. Its body of 28 bytes holds the RIFF size at 20, the data size at 28,
      // the frame count at 36 and the table length at 44.
      EXPECT_EQ(header.substr(0, 16), std::string("RF64\xff\xff\xff\xffWAVEds64", 16));
      EXPECT_EQ(zortest::LittleEndian32(header, 16), 28u);
      EXPECT_EQ(zortest::LittleEndian32(header, 20) | uint64_t{zortest::LittleEndian32(header, 24)} << 32,
                riffSize);
      // Data size and frame count are equal here because a frame of 8-bit mono is one byte.
      for (size_t at : {size_t{28}, size_t{36}}) {  // data size and frame count
        EXPECT_EQ(zortest::LittleEndian32(header, at) |
                      uint64_t{zortest::LittleEndian32(header, at + 4)} << 32,
                  c.dataBytes);
      }
      EXPECT_EQ(zortest::LittleEndian32(header, 44), 0u);  // no table
      EXPECT_EQ(zortest::LittleEndian32(header, 76), 0xFFFFFFFFu);
    } else {
      EXPECT_EQ(header.substr(0, 4), "RIFF");
      EXPECT_EQ(zortest::LittleEndian32(header, 4), riffSize);
      EXPECT_EQ(header.substr(12, 4), "JUNK");
      EXPECT_EQ(zortest::LittleEndian32(header, 76), c.dataBytes);
    }
    // Holds for both kinds of file: ds64 takes exactly the 36 bytes of the JUNK chunk, so nothing
    // after it moves.
    EXPECT_EQ(header.substr(48, 4), "fmt ");

    ZOR::MediaFileInfo info;
    ASSERT_EQ(ZOR::ReadMediaFileInfo(folder.File16("big.wav").c_str(), info), 0u);
    EXPECT_EQ(info.wav.rf64, c.rf64);
    EXPECT_EQ(info.wav.dataOffset, 80u);
    EXPECT_EQ(info.wav.dataSize, c.dataBytes);

    auto probe = zortest::RunReader("ffprobe", {"-v", "error", "-show_entries", "stream=duration_ts",
                                                "-of", "default=noprint_wrappers=1", path});
    // Goes on instead of skipping, since GTEST_SKIP would return from the test and leave the
    // second case unchecked.
    if (!probe) continue;
    ASSERT_EQ(probe->status, 0) << probe->err;
    EXPECT_EQ(probe->out, "duration_ts=" + std::to_string(c.dataBytes) + "\n");
  }
}

// Broadcast WAV chunks lie after "fmt ", so the JUNK chunk that turns into
// ds64 stays first, and readers find both in the RF64 file.
TEST(PCMFileWriterTest, BroadcastChunksSurviveTheRF64Upgrade) {
  // The samples alone already pass what a 32-bit size can hold, whatever the chunks before them
  // add.
  constexpr uint64_t kDataBytes = uint64_t{1} << 32;
  zorfoundation::BroadcastWAVChunks chunks;
  chunks.hasBext = true;
  // Counted in samples: one hour at 8000 Hz is 28800000. It comes back as 3600 seconds from
  // StartTime and as the plain number in ffprobe's tag.
  chunks.bext.timeReference = 8000 * 3600;
  chunks.hasIXMLTimecode = true;
  chunks.timecode = {25, 1, false};
  zortest::TempFolder folder;
  const std::string path = folder.File("big.wav");
  WriteSparseWav(folder.File16("big.wav"), kAuto, Audio(0x4, kInt8, 8000), kDataBytes, "", chunks);
  EXPECT_EQ(ReadAt(path, 0, 16), std::string("RF64\xff\xff\xff\xffWAVEds64", 16));

  Korvanta::CFilePortEx port(Korvanta::kAccessRead, false);
  ASSERT_EQ(port.Open(folder.File16("big.wav").c_str()), 0u);
  zorfoundation::WAVDetails details;
  ASSERT_EQ(zorfoundation::ReadWAVDetails(port, details), 0u);
  EXPECT_TRUE(details.info.rf64);
  EXPECT_FALSE(details.truncated);
  EXPECT_EQ(details.info.dataSize, kDataBytes);
  EXPECT_TRUE(details.broadcast.hasBext);
  EXPECT_TRUE(details.broadcast.hasIXMLTimecode);
  EXPECT_EQ(zorfoundation::StartTime(details), ZOR::Time(3600.0));

  auto probe = zortest::RunReader("ffprobe", {"-v", "error", "-show_entries",
                                              "format_tags=time_reference:stream=duration_ts", "-of",
                                              "default=noprint_wrappers=1", path});
  if (!probe) GTEST_SKIP() << "ffprobe is not installed";
  ASSERT_EQ(probe->status, 0) << probe->err;
  EXPECT_EQ(probe->out, "duration_ts=" + std::to_string(kDataBytes) +
                            "\nTAG:time_reference=28800000\n");
}

// Eight channels of 32-bit samples at 96 kHz for 1399 s and 1000 frames: a
// 4.3 GB file whose last frames the readers find where they were written.
TEST(PCMFileWriterTest, ReadersFindTheSamplesOfAnRF64File) {
  constexpr uint32_t kRate = 96000, kFrameBytes = 8 * 4, kSeconds = 1399, kTailFrames = 1000;
  // A second takes 96000 * 32 = 3072000 bytes, so 1399 is the first whole number of seconds past 4
  // GiB: 4297728000 bytes, against 4294656000 for 1398. The product needs 64 bits.
  constexpr uint64_t kZeroBytes = uint64_t{kSeconds} * kRate * kFrameBytes;
  const std::string tail = Samples(size_t{kTailFrames} * kFrameBytes, false);
  zortest::TempFolder folder;
  const std::string path = folder.File("long.wav");
  WriteSparseWav(folder.File16("long.wav"), kExt, Audio(0xFF, kInt32, kRate), kZeroBytes, tail);

  ZOR::MediaFileInfo info;
  ASSERT_EQ(ZOR::ReadMediaFileInfo(folder.File16("long.wav").c_str(), info), 0u);
  EXPECT_TRUE(info.wav.rf64);
  EXPECT_EQ(info.wav.channelMask, 0x63Fu);
  EXPECT_EQ(info.wav.dataOffset, 104u);
  EXPECT_EQ(info.wav.dataSize, kZeroBytes + tail.size());
  EXPECT_EQ(info.wav.frameCount, uint64_t{kSeconds} * kRate + kTailFrames);
  // The first tail byte lies past 4 GiB, so this also shows that the samples written last were not
  // wrapped round to the start of the file.
  EXPECT_TRUE(ReadAt(path, 104 + kZeroBytes, tail.size()) == tail);

  auto probe = zortest::RunReader(
      "ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,channel_layout,duration_ts",
                  "-of", "default=noprint_wrappers=1", path});
  if (!probe) GTEST_SKIP() << "ffprobe is not installed";
  ASSERT_EQ(probe->status, 0) << probe->err;
  EXPECT_EQ(probe->out, "codec_name=pcm_s32le\nchannel_layout=7.1\nduration_ts=" +
                            std::to_string(info.wav.frameCount) + "\n");
  // -ss before -i seeks in the input. The zeros last exactly kSeconds, so decoding starts at the
  // first tail frame and yields the tail alone.
  auto decoded = zortest::RunReader("ffmpeg", {"-v", "error", "-ss", std::to_string(kSeconds), "-i",
                                               path, "-f", "s32le", "-"});
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->status, 0) << decoded->err;
  EXPECT_TRUE(decoded->out == tail);
}

// The pad byte is written where the samples end however often ending is
// tried: here the first try fails in the final flush.
TEST(PCMFileWriterTest, APadByteLandsOnceWhenEndingIsTriedAgain) {
  namespace os = ZORFoundation::os;
  zortest::TempFolder folder;
  const std::string samples = Samples(1001, false);
  PCMFileWriter writer;
  ASSERT_EQ(writer.SetLayout(kAuto), 0u);
  ASSERT_EQ(writer.BeginWriting(NewFileStream(folder.File16("odd.wav")), Audio(0x4, kInt8, 8000)),
            0u);
  // 1001 sample bytes and the 80-byte header fit into the stream's 4096-byte buffer, so nothing
  // needs pwrite before the writer is ended.
  uint32_t count = static_cast<uint32_t>(samples.size());
  ASSERT_EQ(writer.WriteSamples(reinterpret_cast<const unsigned char*>(samples.data()), count), 0u);
  {
    // Makes each pwrite through the table fail as on a full disk until the block ends. The unary +
    // turns the lambda into a plain function pointer, which works only because it captures
    // nothing.
    os::ScopedSystemCall full(&os::SystemCallTable::pwrite,
                              +[](int, const void*, size_t, off_t) -> ssize_t {
                                errno = ENOSPC;
                                return -1;
                              });
    EXPECT_EQ(writer.EndWriting(), ZOR::kResultWriteFailed);
    EXPECT_TRUE(writer.Writing());
  }
  ASSERT_EQ(writer.EndWriting(), 0u);
  const std::string file = zortest::TempFolder::Read(folder.File("odd.wav"));
  // A pad byte added by each try would make this 1083. The data size stays 1001, while the RIFF
  // size, 1074, counts the one pad byte.
  ASSERT_EQ(file.size(), 80u + 1001 + 1);
  EXPECT_EQ(zortest::LittleEndian32(file, 4), file.size() - 8);
  EXPECT_EQ(zortest::LittleEndian32(file, 76), 1001u);
  EXPECT_TRUE(file.compare(80, 1001, samples) == 0);
  EXPECT_EQ(file.back(), '\0');
}

TEST(PCMFileWriterTest, TheLayoutIsFixedWhileWriting) {
  zortest::TempFolder folder;
  PCMFileWriter writer;
  // A number that names no layout is refused with a different result from a valid layout that
  // merely comes too late, as below.
  EXPECT_EQ(writer.SetLayout(static_cast<PCMFileLayout>(3)), ZOR::kResultInvalidArgument);
  ASSERT_EQ(writer.SetLayout(kExt), 0u);
  ASSERT_EQ(writer.BeginWriting(NewFileStream(folder.File16("a.wav")), Audio(0x3, kInt16, 48000)),
            0u);
  EXPECT_EQ(writer.SetLayout(kClassic), ZOR::kResultMinusOne);
  EXPECT_EQ(writer.Layout(), kExt);
  ASSERT_EQ(writer.EndWriting(), 0u);
  // A file without samples is just its header, and 104 bytes shows that the extensible layout
  // survived the refused change.
  EXPECT_EQ(zortest::TempFolder::Read(folder.File("a.wav")).size(), 104u);
  EXPECT_EQ(writer.SetLayout(kAuto), 0u);  // for the next file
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
    // Up to four writes of 256 KiB go to a disk of 256 KiB. The loop stops at the first failure
    // and doesn't fix which write it is, as that depends on buffering and on the file system's own
    // needs.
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
    // Its destructor has to end the file on a full disk, where that can't succeed; the test then
    // opens the same path again with a second writer.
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
  // The samples were still held after the failed try, so this second one writes all of them: 44 +
  // 1000 = 1044 bytes.
  EXPECT_EQ(writer.EndWriting(), 0u);
  const std::string file = zortest::TempFolder::Read((disk.Path() / "small.wav").string());
  ASSERT_EQ(file.size(), 1044u);
  EXPECT_EQ(zortest::LittleEndian32(file, 40), 1000u);
  EXPECT_TRUE(file.compare(44, std::string::npos, samples, 0, 1000) == 0);
}

}  // namespace
