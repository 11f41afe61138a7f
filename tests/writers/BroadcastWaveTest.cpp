/*
 * Checks that the start time and descriptive fields of a WAV file's "bext" and "iXML" chunks
 * survive the library's own writer and reader, and that other programs agree on them. FullChunks
 * fills the chunk data, WriteWav sends it through a PCMFileWriter with silent samples, and
 * ReadDetails opens the finished file again. A separate test covers the conversion between times
 * and sample counts. The damaged-chunk test goes around the writer: small string builders lay out
 * the bytes, and the reader must still succeed while it flags the chunk it left out.
 */
#include <zorfoundation/IO.h>
#include <zorfoundation/MediaFileInfo.h>
#include <zorfoundation/Writers.h>

#include "support/TempFolder.h"
#include "writers/MediaReaders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using zorfoundation::BroadcastWAVChunks;
using zorfoundation::WAVDetails;
using ZOR::PCMFileLayout;

// 48000 samples a second times 3600 seconds.
constexpr uint64_t kOneHourAt48k = 172800000;

Korvanta::AudioInfo Stereo16(int32_t rate) {
  Korvanta::AudioInfo info{};
  info.audioMode = 0x3;
  info.sampleSize = Korvanta::kVAudioSampleSize16;
  info.sampleRate = rate;
  return info;
}

// Writes `frames` frames of 16-bit stereo silence with `chunks` to `path`.
void WriteWav(const UTF16String& path, PCMFileLayout layout, const BroadcastWAVChunks& chunks,
              uint32_t frames = 480, int32_t rate = 48000) {
  auto* port = new Korvanta::CFilePort(Korvanta::kAccessWrite, false);
  // ASSERT macros need a function that returns void, and a failure leaves only this helper: the
  // calling test keeps running after it.
  ASSERT_EQ(port->Open(path.c_str()), 0u);
  ZOR::PCMFileWriter writer;
  ASSERT_EQ(writer.SetLayout(layout), 0u);
  ASSERT_EQ(writer.BeginWriting(new Korvanta::CWriteStream(port, Korvanta::kKorvLittleEndian, 4096,
                                                           0, false),
                                Stereo16(rate), chunks),
            0u);
  // A frame is two channels of two bytes, so 480 frames make 1920 bytes. Widening to size_t first
  // keeps the product from wrapping in 32 bits.
  const std::string samples(size_t{frames} * 4, '\0');
  // The count handed to the writer is in bytes, not in frames.
  uint32_t count = static_cast<uint32_t>(samples.size());
  ASSERT_EQ(writer.WriteSamples(reinterpret_cast<const unsigned char*>(samples.data()), count), 0u);
  // The file is read back by path right after this helper returns, so writing has to be ended
  // here.
  ASSERT_EQ(writer.EndWriting(), 0u);
}

uint32_t ReadDetails(const UTF16String& path, WAVDetails& details) {
  Korvanta::CFilePortEx port(Korvanta::kAccessRead, false);
  // An open error comes back unchanged, so a caller that expects 0 sees the failing result code
  // itself.
  if (const uint32_t opened = port.Open(path.c_str()); opened != 0) return opened;
  return zorfoundation::ReadWAVDetails(port, details);
}

// The text and loudness fields all get different values, so a reader or writer that mixes up two
// of them fails the comparison.
BroadcastWAVChunks FullChunks() {
  BroadcastWAVChunks chunks;
  chunks.hasBext = true;
  chunks.bext.description = std::string(300, 'd');  // cut at 256
  chunks.bext.originator = "zor";
  chunks.bext.originatorReference = "ref-1";
  chunks.bext.originationDate = "2026-12-31";
  chunks.bext.originationTime = "23:59:58";
  chunks.bext.timeReference = kOneHourAt48k;
  chunks.bext.version = 2;
  // Counting up from 1 gives each position its own value, which exposes shifted or reversed bytes
  // as well as missing ones.
  for (size_t i = 0; i < chunks.bext.umid.size(); ++i) chunks.bext.umid[i] = static_cast<unsigned char>(i + 1);
  chunks.bext.loudnessValue = -2300;
  chunks.bext.loudnessRange = 450;
  chunks.bext.maxTruePeakLevel = -100;
  chunks.bext.maxMomentaryLoudness = -1800;
  chunks.bext.maxShortTermLoudness = -2000;
  chunks.bext.codingHistory = "A=PCM,F=48000,W=16,M=stereo,T=zor\r\n";
  chunks.hasIXMLTimecode = true;
  // Numerator, denominator and the drop-frame flag: 30000/1001 is about 29.97 frames a second.
  chunks.timecode = {30000, 1001, true};
  return chunks;
}

// ---- Written, then read back by this library, ffprobe and libsndfile -------------

TEST(BroadcastWaveTest, WrittenChunksReadBackInEveryLayout) {
  const BroadcastWAVChunks chunks = FullChunks();
  for (const PCMFileLayout layout :
       {PCMFileLayout::kClassic, PCMFileLayout::kExtensible, PCMFileLayout::kAuto}) {
    SCOPED_TRACE(static_cast<int>(layout));
    // A new folder for each layout, so no pass can read the file of the one before.
    zortest::TempFolder folder;
    WriteWav(folder.File16("bwf.wav"), layout, chunks);
    WAVDetails details;
    ASSERT_EQ(ReadDetails(folder.File16("bwf.wav"), details), 0u);
    EXPECT_EQ(details.info.frameCount, 480u);
    EXPECT_FALSE(details.bextDamaged || details.ixmlDamaged);
    // Fatal, because the field checks below mean nothing when the chunk was not found.
    ASSERT_TRUE(details.broadcast.hasBext);
    const auto& bext = details.broadcast.bext;
    EXPECT_EQ(bext.description, std::string(256, 'd'));
    EXPECT_EQ(bext.originator, "zor");
    EXPECT_EQ(bext.originatorReference, "ref-1");
    EXPECT_EQ(bext.originationDate, "2026-12-31");
    EXPECT_EQ(bext.originationTime, "23:59:58");
    EXPECT_EQ(bext.timeReference, kOneHourAt48k);
    EXPECT_EQ(bext.version, 2);
    EXPECT_EQ(bext.umid, chunks.bext.umid);
    EXPECT_EQ(bext.loudnessValue, -2300);
    EXPECT_EQ(bext.loudnessRange, 450);
    EXPECT_EQ(bext.maxTruePeakLevel, -100);
    EXPECT_EQ(bext.maxMomentaryLoudness, -1800);
    EXPECT_EQ(bext.maxShortTermLoudness, -2000);
    EXPECT_EQ(bext.codingHistory, chunks.bext.codingHistory);
    ASSERT_TRUE(details.broadcast.hasIXMLTimecode);
    EXPECT_EQ(details.broadcast.timecode.rateNumerator, 30000u);
    EXPECT_EQ(details.broadcast.timecode.rateDenominator, 1001u);
    EXPECT_TRUE(details.broadcast.timecode.dropFrame);

    // 172800000 samples at 48000 a second are 3600 seconds.
    EXPECT_EQ(zorfoundation::StartTime(details), ZOR::Time(3600.0));
    ZOR::FrameRate rate;
    uint32_t mode = 0;
    // Turns the rate and flag stored in iXML into the library's own frame rate and display mode,
    // which the next timecode is printed with.
    ASSERT_TRUE(zorfoundation::IXMLTimecodeFormat(details.broadcast.timecode, rate, mode));
    EXPECT_EQ(mode, ZOR::kDisplayMode_VideoNTSC_DropFrame);
    // 3600 s times 30000/1001 is frame 107892.1. The nearest frame, 107892, is the one drop-frame
    // counting labels with the full hour.
    EXPECT_EQ(zorfoundation::StartTimecode(details, rate, mode).GetString(), u"01;00;00;00");
    // The caller may ask for another format than the one in iXML: at 25 frames a second the same
    // start is frame 90000.
    EXPECT_EQ(zorfoundation::StartTimecode(details, ZOR::FrameRates::kFrameRate_VideoPAL,
                                           ZOR::kDisplayMode_VideoPAL)
                  .GetString(),
              u"01:00:00:00");

    const std::string path = folder.File("bwf.wav");
    // An empty result means the program is not installed; the block is then passed over and the
    // checks above still count.
    if (auto probe = zortest::RunReader(
            "ffprobe", {"-v", "error", "-show_entries",
                        "format_tags=time_reference,encoded_by,date,creation_time:stream=duration_ts",
                        "-of", "default=noprint_wrappers=1", path})) {
      ASSERT_EQ(probe->status, 0) << probe->err;
      const auto values = zortest::KeyValues(probe->out);
      EXPECT_EQ(values.at("TAG:time_reference"), std::to_string(kOneHourAt48k));
      EXPECT_EQ(values.at("TAG:encoded_by"), "zor");
      EXPECT_EQ(values.at("TAG:date"), "2026-12-31");
      EXPECT_EQ(values.at("TAG:creation_time"), "23:59:58");
      EXPECT_EQ(values.at("duration_ts"), "480");
    }
    if (auto info = zortest::RunReader("sndfile-info", {"--broadcast", path})) {
      ASSERT_EQ(info->status, 0) << info->err;
      // 0xa4cb800 is 172800000 in hexadecimal.
      EXPECT_NE(info->out.find("Time ref                 : 0x00a4cb800 (3600.000000 seconds)"),
                std::string::npos)
          << info->out;
      EXPECT_NE(info->out.find("Originator               : zor"), std::string::npos) << info->out;
    }
  }
}

// Start times to samples and back: the nearest sample, and the nearest frame.
TEST(BroadcastWaveTest, StartTimesAndTimeReferences) {
  // This label stands for frame 107892, which starts at 107892 * 1001 / 30000 = 3599.9964 s. At 48
  // kHz that is sample 172799827.2, not the 172800000 of a full hour of real time.
  const ZOR::Time dropFrameHour = ZOR::Timecode::StringToTime(
      u"01:00:00:00", ZOR::FrameRates::kFrameRate_VideoNTSC, ZOR::kDisplayMode_VideoNTSC_DropFrame,
      false);
  // A time with no usable reference gives 0: 25 hours does not wrap round to one hour, a negative
  // time does not become a huge unsigned count, and a rate of 0 is accepted as input. The tick
  // case is half of one 48 kHz sample and must give 1.
  struct Case {
    const char* name;
    ZOR::Time time;
    uint32_t rate;
    uint64_t samples;
  } const cases[] = {
      {"one hour at 48 kHz", ZOR::Time(3600.0), 48000, kOneHourAt48k},
      {"drop-frame 01;00;00;00, sample 172799827.2", dropFrameHour, 48000, 172799827},
      {"half a sample rounds up", ZOR::Time(ZOR::kTicksPerSecond / 96000), 48000, 1},
      {"before midnight", ZOR::Time(-1.0), 48000, 0},
      {"past 24 hours", ZOR::Time(25.0 * 3600), 48000, 0},
      {"no rate", ZOR::Time(1.0), 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zorfoundation::TimeReferenceOf(c.time, c.rate), c.samples) << c.name;
  }
  WAVDetails details;
  details.info.sampleRate = 48000;
  EXPECT_EQ(zorfoundation::StartTime(details), ZOR::kTime_Invalid);  // no "bext"
  details.broadcast.hasBext = true;
  // This sample lies 0.2 samples ahead of the frame, because the reference was rounded down.
  // Cutting off instead of rounding to the nearest frame would give 00;59;59;29.
  details.broadcast.bext.timeReference = 172799827;  // just before the frame's start
  EXPECT_EQ(zorfoundation::StartTimecode(details, ZOR::FrameRates::kFrameRate_VideoNTSC,
                                         ZOR::kDisplayMode_VideoNTSC_DropFrame)
                .GetString(),
            u"01;00;00;00");
}

// ---- Files of other writers ----------------------------------------------------

TEST(BroadcastWaveTest, ReadsFFmpegsBext) {
  zortest::TempFolder folder;
  const std::string path = folder.File("ff.wav");
  // A tenth of a second at 48 kHz gives the 4800 frames expected below. The metadata keys fill the
  // "bext" fields that are compared afterwards.
  auto written = zortest::RunReader(
      "ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=d=0.1:r=48000", "-write_bext", "1",
                 "-metadata", "time_reference=" + std::to_string(kOneHourAt48k), "-metadata",
                 "description=a tone", "-metadata", "originator=zor", "-metadata",
                 "origination_date=2026-12-31", "-metadata", "origination_time=23:59:58",
                 "-metadata", "coding_history=A=PCM", path});
  if (!written) GTEST_SKIP() << "ffmpeg is not installed";
  ASSERT_EQ(written->status, 0) << written->err;
  WAVDetails details;
  ASSERT_EQ(ReadDetails(folder.File16("ff.wav"), details), 0u);
  EXPECT_EQ(details.info.frameCount, 4800u);
  ASSERT_TRUE(details.broadcast.hasBext);
  EXPECT_EQ(details.broadcast.bext.description, "a tone");
  EXPECT_EQ(details.broadcast.bext.originator, "zor");
  EXPECT_EQ(details.broadcast.bext.originationDate, "2026-12-31");
  EXPECT_EQ(details.broadcast.bext.originationTime, "23:59:58");
  EXPECT_EQ(details.broadcast.bext.timeReference, kOneHourAt48k);
  EXPECT_EQ(details.broadcast.bext.codingHistory, "A=PCM");
  // No iXML chunk was found, so the start time below rests on "bext" alone.
  EXPECT_FALSE(details.broadcast.hasIXMLTimecode);
  EXPECT_EQ(zorfoundation::StartTime(details), ZOR::Time(3600.0));
}

// ---- Damaged chunks --------------------------------------------------------------

std::string U32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}
std::string Chunk(const std::string& id, const std::string& body) {
  // The size field leaves out the pad byte that follows an odd body, so a body of 3 bytes says 3
  // and takes up 4.
  return id + U32(static_cast<uint32_t>(body.size())) + body + std::string(body.size() % 2, '\0');
}
// The explicit length is needed because the bytes contain NULs; without it the string would end
// after the first byte.
const std::string kFmt = Chunk("fmt ", std::string("\x01\x00\x02\x00\x80\xbb\x00\x00\x00\xee\x02\x00\x04\x00\x10\x00", 16));
const std::string kData = Chunk("data", "abcd");
std::string Wav(const std::string& chunks) {
  // The RIFF size counts the four letters of "WAVE" and the chunks, but not the eight bytes before
  // them.
  return "RIFF" + U32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}
std::string Ixml(const std::string& speed) {
  return "<?xml version=\"1.0\"?><BWFXML><SPEED>" + speed + "</SPEED></BWFXML>";
}

TEST(BroadcastWaveTest, DamagedChunksAreLeftOutAndFlagged) {
  // 602 bytes are the fixed part of the chunk, without any coding history.
  std::string bext(602, '\0');
  // The time reference starts at byte 338. Only its low four bytes are set and the high four stay
  // 0, so it reads as 48000 samples.
  bext.replace(338, 4, U32(48000));  // one second
  // Fills the 256-byte description completely and keeps the rest in place, so the time reference
  // is still at 338 and the start is still one second.
  const std::string noNul = std::string(256, 'x') + bext.substr(256);
  const std::string rate25 = "<TIMECODE_RATE>25/1</TIMECODE_RATE><TIMECODE_FLAG>NDF</TIMECODE_FLAG>";
  struct Case {
    const char* name;
    std::string bytes;
    // A chunk that is absent, or iXML without a timecode, sets neither flag of its pair; a chunk
    // that is present but cannot be used sets only the damaged one.
    bool hasBext, bextDamaged, hasIXML, ixmlDamaged;
  } const cases[] = {
      {"well-formed, before the samples", Wav(kFmt + Chunk("bext", bext) + Chunk("iXML", Ixml(rate25)) + kData),
       true, false, true, false},
      {"well-formed, after the samples", Wav(kFmt + kData + Chunk("bext", bext) + Chunk("iXML", Ixml(rate25))),
       true, false, true, false},
      {"bext fields filled to the end without a NUL", Wav(kFmt + Chunk("bext", noNul) + kData), true,
       false, false, false},
      {"bext shorter than its fields", Wav(kFmt + Chunk("bext", bext.substr(0, 400)) + kData), false,
       true, false, false},
      {"bext larger than the bound",
       Wav(kFmt + kData + Chunk("bext", bext + std::string(zorfoundation::kMaxBroadcastChunkSize, 'h'))),
       false, true, false, false},
      {"bext past the end of the file", Wav(kFmt + kData + "bext" + U32(602) + bext.substr(0, 100)),
       false, true, false, false},
      {"iXML that is no XML", Wav(kFmt + Chunk("iXML", "<BWFXML><SPEED>") + kData), false, false,
       false, true},
      {"iXML with a rate that cannot be read",
       Wav(kFmt + Chunk("iXML", Ixml("<TIMECODE_RATE>fast</TIMECODE_RATE>")) + kData), false, false,
       false, true},
      {"iXML with a rate of 0", Wav(kFmt + Chunk("iXML", Ixml("<TIMECODE_RATE>0/1</TIMECODE_RATE>")) + kData),
       false, false, false, true},
      {"iXML without a timecode", Wav(kFmt + Chunk("iXML", Ixml("")) + kData), false, false, false,
       false},
      {"iXML with an entity of its own",
       Wav(kFmt + Chunk("iXML", "<!DOCTYPE a [<!ENTITY e \"25\">]><BWFXML><SPEED><TIMECODE_RATE>&e;"
                                "</TIMECODE_RATE></SPEED></BWFXML>") + kData),
       false, false, false, true},
      {"iXML past the end of the file", Wav(kFmt + kData + "iXML" + U32(5000) + Ixml(rate25)), false,
       false, false, true},
  };
  zortest::TempFolder folder;
  for (const Case& c : cases) {
    folder.Write("file.wav", c.bytes);
    // Made anew for each case, so no flag carries over from the previous file.
    WAVDetails details;
    // A bad "bext" or "iXML" must not fail the read as a whole: the result stays 0 and the four
    // sample bytes are still found.
    ASSERT_EQ(ReadDetails(folder.File16("file.wav"), details), 0u) << c.name;
    EXPECT_EQ(details.info.dataSize, 4u) << c.name;
    EXPECT_EQ(details.broadcast.hasBext, c.hasBext) << c.name;
    EXPECT_EQ(details.bextDamaged, c.bextDamaged) << c.name;
    EXPECT_EQ(details.broadcast.hasIXMLTimecode, c.hasIXML) << c.name;
    EXPECT_EQ(details.ixmlDamaged, c.ixmlDamaged) << c.name;
    EXPECT_EQ(zorfoundation::StartTime(details), c.hasBext ? ZOR::Time(1.0) : ZOR::kTime_Invalid)
        << c.name;
  }
}

}  // namespace
