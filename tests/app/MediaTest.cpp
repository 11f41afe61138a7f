// WAV and BMP files by std::filesystem::path: written, read back, refused.
#include <zorfoundation/app/Media.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/SystemCallFaults.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
namespace os = ZORFoundation::os;
using zorfoundation::PCMFormat;
using zorfoundation::PCMWriter;

// Writes media files into a temporary folder, reads their headers back with ReadMediaFileInfo, and
// lists the folder to prove that nothing else was left there. A PCMWriter goes through Create,
// Write and Commit, and only Commit puts the file under its final name. The failure tests check
// both ways of reporting, filesystem_error and std::error_code, and that a target which existed
// before keeps its contents.
class MediaTest : public ::testing::Test {
 protected:
  zortest::TempFolder folder_;
  // Initialized from folder_, so it must stay declared after it.
  const fs::path dir_ = folder_.Path();
};

// Each format written for a second's tenth and read back from its header.
TEST_F(MediaTest, EachFormatReadsBackAsWritten) {
  // Where no layout is given, the tag follows from the format: 16-bit stereo expects 1, while six
  // channels or 20-bit samples expect 0xFFFE. Asking for kClassic keeps 24-bit stereo at 1.
  const struct {
    PCMFormat format;
    uint16_t formatTag;
    uint16_t validBits;
  } cases[] = {
      {{.sampleRate = 48000, .channels = 2, .bits = 16}, 1, 16},
      {{.sampleRate = 48000, .channels = 6, .bits = 24}, 0xFFFE, 24},
      {{.sampleRate = 44100, .channels = 1, .bits = 32, .floatSamples = true}, 3, 32},
      {{.sampleRate = 96000, .channels = 2, .bits = 20}, 0xFFFE, 20},
      {{.sampleRate = 8000, .channels = 1, .bits = 8, .layout = ZOR::PCMFileLayout::kClassic}, 1, 8},
      {{.sampleRate = 48000, .channels = 2, .bits = 24, .layout = ZOR::PCMFileLayout::kClassic},
       1, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.format.channels) + " channels of " +
                 std::to_string(c.format.bits) + " bits");
    // The same name for each case, so every Commit after the first replaces an existing file.
    const fs::path path = dir_ / "tone.wav";
    // Sample size is rounded up to whole bytes: 20 bits give (20 + 7) / 8 = 3, so a stereo frame
    // takes 6 bytes. At 96000 Hz a tenth of a second is then 57600 bytes, or 9600 frames.
    const size_t frameBytes = c.format.channels * ((c.format.bits + 7) / 8);
    const std::vector<std::byte> samples(frameBytes * c.format.sampleRate / 10, std::byte{0x11});
    PCMWriter writer = PCMWriter::Create(path, c.format);
    writer.Write(samples);
    writer.Commit();
    const ZOR::MediaFileInfo info = zorfoundation::ReadMediaFileInfo(path);
    EXPECT_EQ(info.format, ZOR::MediaFileFormat::kWAV);
    EXPECT_EQ(info.wav.formatTag, c.formatTag);
    EXPECT_EQ(info.wav.channels, c.format.channels);
    EXPECT_EQ(info.wav.sampleRate, c.format.sampleRate);
    EXPECT_EQ(info.wav.validBits, c.validBits);
    EXPECT_EQ(info.wav.frameCount, c.format.sampleRate / 10);
    // Listed after each Commit, so a temporary file left by any case would show.
    EXPECT_EQ(zortest::NamesIn(dir_), std::set<std::string>{"tone.wav"});
  }
}

TEST_F(MediaTest, ABmpIsWrittenInOneCall) {
  // A row holds 4 * 3 = 12 bytes of pixels and 4 of padding. The padding is counted for four of
  // the five rows, giving 76 bytes, so the last row must be accepted without any.
  const std::vector<std::byte> pixels(4 * 5 * 3 + 4 * 4, std::byte{0x7F});  // stride 16 bytes
  zorfoundation::WriteBMP(dir_ / "picture.bmp", 4, 5, pixels, 16);
  const ZOR::MediaFileInfo info = zorfoundation::ReadMediaFileInfo(dir_ / "picture.bmp");
  EXPECT_EQ(info.format, ZOR::MediaFileFormat::kBMP);
  EXPECT_EQ(info.bmp.width, 4u);
  EXPECT_EQ(info.bmp.height, 5u);
  EXPECT_EQ(info.bmp.bitCount, 24);
  EXPECT_TRUE(info.bmp.topDown);
  // Two BGRA pixels fill a stride of 8, so the picture needs 16 bytes; the longer buffer is
  // accepted.
  zorfoundation::WriteBMP(dir_ / "alpha.bmp", 2, 2, pixels, 8, zorfoundation::BMPPixels::kBGRA);
  EXPECT_EQ(zorfoundation::ReadMediaFileInfo(dir_ / "alpha.bmp").bmp.bitCount, 32);
}

// Impossible formats and pictures: invalid_argument, what() says which
// field, and no file is made.
TEST_F(MediaTest, ImpossibleFormatsAreRefusedBeforeAnyFileIsMade) {
  // Each `why` is a word that what() must contain. The last row has valid fields one by one, but
  // 2000000000 * 8 * 4 bytes per second does not fit in 32 bits.
  const struct {
    PCMFormat format;
    const char* why;
  } formats[] = {
      {{.sampleRate = 0, .channels = 2, .bits = 16}, "sample rate"},
      {{.sampleRate = 48000, .channels = 0, .bits = 16}, "channels"},
      {{.sampleRate = 48000, .channels = 33, .bits = 16}, "channels"},
      {{.sampleRate = 48000, .channels = 2, .bits = 12}, "bits"},
      {{.sampleRate = 48000, .channels = 2, .bits = 64, .floatSamples = true}, "float"},
      {{.sampleRate = 48000, .channels = 2, .bits = 20, .layout = ZOR::PCMFileLayout::kClassic},
       "extensible"},
      {{.sampleRate = 48000, .channels = 2, .bits = 16, .layout = ZOR::PCMFileLayout(7)}, "layout"},
      {{.sampleRate = 2000000000, .channels = 8, .bits = 32}, "byte rate"},
  };
  for (const auto& c : formats) {
    SCOPED_TRACE(c.why);
    try {
      PCMWriter::Create(dir_ / "x.wav", c.format);
      ADD_FAILURE() << "no exception";
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.code(), std::errc::invalid_argument);
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
      EXPECT_EQ(e.path1(), dir_ / "x.wav");
    }
    std::error_code error;
    // This overload does not throw; it returns a writer that is not open.
    EXPECT_FALSE(PCMWriter::Create(dir_ / "x.wav", c.format, error).IsOpen());
    EXPECT_EQ(error, std::errc::invalid_argument);
  }
  const std::vector<std::byte> pixels(12);
  // All are checked against the 12 bytes above. Width 4 needs 12 bytes a row, so a stride of 11 is
  // short; 2 by 3 has a sufficient stride of 6 but needs 18 bytes in all. A zero height is
  // reported by the same text as a zero width.
  const struct {
    uint32_t width, height;
    size_t stride;
    const char* why;
  } pictures[] = {
      {0, 1, 12, "width"}, {1, 0, 12, "width"}, {4, 1, 11, "stride"}, {2, 3, 6, "every row"},
  };
  for (const auto& c : pictures) {
    SCOPED_TRACE(c.why);
    try {
      zorfoundation::WriteBMP(dir_ / "x.bmp", c.width, c.height, pixels, c.stride);
      ADD_FAILURE() << "no exception";
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.code(), std::errc::invalid_argument);
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(zortest::NamesIn(dir_).empty());
}

// Bad paths: the path and the system's reason, and nothing left behind.
TEST_F(MediaTest, BadPathsGiveThePathAndTheReason) {
  folder_.Write("not-media.txt", "plain text, not a header");
  const PCMFormat format{.sampleRate = 48000, .channels = 2, .bits = 16};
  // An empty `write` marks a path that is bad only for reading; the loop then skips the writers.
  const struct {
    fs::path path;
    std::error_code read;   // from ReadMediaFileInfo
    std::error_code write;  // from PCMWriter::Create and WriteBMP
  } cases[] = {
      {"", std::make_error_code(std::errc::no_such_file_or_directory),
       std::make_error_code(std::errc::no_such_file_or_directory)},
      {dir_ / "caf\xE9.wav", std::make_error_code(std::errc::no_such_file_or_directory), {}},
      {dir_ / "no" / "x.wav", std::make_error_code(std::errc::no_such_file_or_directory),
       std::make_error_code(std::errc::no_such_file_or_directory)},
      {dir_, std::make_error_code(std::errc::is_a_directory),
       std::make_error_code(std::errc::is_a_directory)},
      {dir_ / "not-media.txt", zorfoundation::MakeErrorCode(ZOR::kResultUnknownFormat), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      zorfoundation::ReadMediaFileInfo(c.path);
      ADD_FAILURE() << "no exception";
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.code(), c.read) << e.code().message();
      EXPECT_EQ(e.path1(), c.path);
      EXPECT_NE(std::string(e.what()).find(c.read.message()), std::string::npos) << e.what();
    }
    // Writing to these paths would create or replace a file and upset the folder listing at the
    // end.
    if (!c.write) continue;
    std::error_code error;
    EXPECT_FALSE(PCMWriter::Create(c.path, format, error).IsOpen());
    EXPECT_EQ(error, c.write);
    // One 3-byte pixel is a valid picture, so the path is the only thing that can be refused.
    zorfoundation::WriteBMP(c.path, 1, 1, std::vector<std::byte>(3), 3, error);
    EXPECT_EQ(error, c.write);
  }
  EXPECT_EQ(zortest::NamesIn(dir_), std::set<std::string>{"not-media.txt"});
}

// A writer destroyed without Commit, or one whose disk fills, leaves nothing
// new and an older file whole; the failure names the path and the reason.
TEST_F(MediaTest, AWriterThatDoesNotFinishLeavesNothingNew) {
  const fs::path path = dir_ / "take.wav";
  folder_.Write("take.wav", "old contents");
  const PCMFormat format{.sampleRate = 48000, .channels = 2, .bits = 16};
  const std::vector<std::byte> samples(1 << 20);
  {
    // Leaves scope without Commit, so its destructor has to discard the megabyte already written.
    PCMWriter abandoned = PCMWriter::Create(path, format);
    abandoned.Write(samples);
  }
  EXPECT_EQ(zortest::TempFolder::Read(path), "old contents");
  // Failing the first pwrite covers a disk that is full from the start; failing the third covers
  // one that fills after some calls have succeeded.
  for (int failAt : {1, 3}) {
    SCOPED_TRACE(failAt);
    // Lives for one pass of the loop, so each pass begins with a fresh fault.
    zortest::FailingCall<&os::SystemCallTable::pwrite> full({.failAt = failAt, .error = ENOSPC});
    // The test does not fix which call reports the full disk, so the whole sequence stands inside
    // the try block.
    try {
      PCMWriter writer = PCMWriter::Create(path, format);
      writer.Write(samples);
      writer.Write(samples);
      writer.Commit();
      ADD_FAILURE() << "no exception";
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.code(), std::errc::no_space_on_device);
      EXPECT_EQ(e.path1(), path);
      EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos);
    }
  }
  EXPECT_EQ(zortest::NamesIn(dir_), std::set<std::string>{"take.wav"});
  EXPECT_EQ(zortest::TempFolder::Read(path), "old contents");
}

// A writer that is not open, or no longer, refuses every call.
TEST_F(MediaTest, AClosedWriterRefusesWritesAndCommits) {
  PCMWriter writer = PCMWriter::Create(dir_ / "once.wav", {.sampleRate = 8000, .channels = 1, .bits = 8});
  // Committing without any Write is allowed and still makes the file, as the listing at the end
  // shows.
  writer.Commit();
  PCMWriter never;
  // Both ways of being closed: already committed, and default-constructed without ever having a
  // file.
  for (PCMWriter* closed : {&writer, &never}) {
    EXPECT_THROW(closed->Write(std::vector<std::byte>(4)), fs::filesystem_error);
    std::error_code error;
    closed->Commit(error);
    EXPECT_EQ(error, std::errc::bad_file_descriptor);
  }
  EXPECT_EQ(zortest::NamesIn(dir_), std::set<std::string>{"once.wav"});
}

}  // namespace
