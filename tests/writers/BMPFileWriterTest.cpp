#include <zorfoundation/IO.h>
#include <zorfoundation/MediaFileInfo.h>
#include <zorfoundation/Writers.h>

#include "support/SystemCallFaults.h"
#include "support/TempFolder.h"
#include "writers/MediaReaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ZOR::BMPFileWriter;

constexpr uint32_t kColourSpace3Bytes = 0x20;
constexpr uint32_t kColourSpace4Bytes = 0x80;

// A picture of distinct bytes, `rowBytes` per row, stored top row first.
std::string Picture(uint32_t rowBytes, uint32_t height) {
  std::string pixels(size_t{rowBytes} * height, '\0');
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<char>(i * 13 + i / 256 + 1);
  return pixels;
}

struct BmpCase {
  const char* name;
  int32_t width, height;
  uint32_t colourSpace, bytesPerPixel;
  bool bottomUpBuffer;  // rows handed over with a negative stride
};

void PrintTo(const BmpCase& c, std::ostream* out) { *out << c.name; }

const BmpCase kBmpCases[] = {
    {"OnePixelWide", 1, 2, kColourSpace3Bytes, 3, false},
    {"OddWidth24", 5, 3, kColourSpace3Bytes, 3, false},
    {"RowsNeedNoPadding24", 8, 3, kColourSpace3Bytes, 3, false},
    {"OddWidth24Wide", 333, 17, kColourSpace3Bytes, 3, false},
    {"OddWidth32", 7, 4, kColourSpace4Bytes, 4, false},
    {"NegativeStride", 3, 5, kColourSpace3Bytes, 3, true},
};

// Writes the case's picture to a new file, from a buffer whose rows are
// `rowBytes` long plus 2 spare bytes each (so that the stride is not the row
// size), top-down or bottom-up.
class BmpFile : public testing::TestWithParam<BmpCase> {
 protected:
  void SetUp() override {
    const BmpCase& c = GetParam();
    rowBytes_ = static_cast<uint32_t>(c.width) * c.bytesPerPixel;
    paddedRow_ = (rowBytes_ + 3) / 4 * 4;
    picture_ = Picture(rowBytes_, static_cast<uint32_t>(c.height));

    const int32_t stride = static_cast<int32_t>(rowBytes_) + 2;
    std::vector<unsigned char> buffer(size_t(stride) * c.height, 0xEE);
    for (int32_t r = 0; r < c.height; ++r) {
      const int32_t slot = c.bottomUpBuffer ? c.height - 1 - r : r;
      std::copy_n(&picture_[size_t(r) * rowBytes_], rowBytes_, &buffer[size_t(slot) * stride]);
    }
    const unsigned char* top = c.bottomUpBuffer ? &buffer[size_t(c.height - 1) * stride] : buffer.data();

    path_ = folder_.File("out.bmp");
    BMPFileWriter writer(folder_.File16("out.bmp").c_str());
    ASSERT_TRUE(writer.Attached());
    ASSERT_EQ(writer.SetBMPProperties({c.width, c.height}, c.colourSpace), 0);
    uint32_t rows = 0;
    ASSERT_EQ(writer.WriteBMP(top, c.bottomUpBuffer ? -stride : stride,
                              static_cast<uint32_t>(c.height), rows),
              0);
    EXPECT_EQ(rows, static_cast<uint32_t>(c.height));
    EXPECT_FALSE(writer.Attached());
  }

  zortest::TempFolder folder_;
  std::string picture_;
  std::string path_;
  uint32_t rowBytes_ = 0, paddedRow_ = 0;
};

TEST_P(BmpFile, HeaderAndRowsAsWritten) {
  const BmpCase& c = GetParam();
  const std::string file = zortest::TempFolder::Read(path_);
  const uint32_t imageSize = paddedRow_ * static_cast<uint32_t>(c.height);
  ASSERT_EQ(file.size(), 54u + imageSize);
  struct Field {
    size_t offset, width;
    uint32_t value;
  } const fields[] = {
      {0, 2, 0x4D42},          {2, 4, 54 + imageSize}, {6, 2, 0},
      {8, 2, 0},               {10, 4, 54},            {14, 4, 40},
      {18, 4, uint32_t(c.width)}, {22, 4, uint32_t(-c.height)}, {26, 2, 1},
      {28, 2, 8 * c.bytesPerPixel}, {30, 4, 0},       {34, 4, imageSize},
      {38, 4, 0},              {42, 4, 0},             {46, 4, 0},
      {50, 4, 0},
  };
  for (const Field& f : fields) {
    const uint32_t actual = f.width == 2 ? zortest::LittleEndian16(file, f.offset)
                                         : zortest::LittleEndian32(file, f.offset);
    EXPECT_EQ(actual, f.value) << "at offset " << f.offset;
  }
  for (int32_t r = 0; r < c.height; ++r) {
    const size_t at = 54 + size_t(r) * paddedRow_;
    EXPECT_EQ(file.substr(at, rowBytes_), picture_.substr(size_t(r) * rowBytes_, rowBytes_)) << "row " << r;
    EXPECT_EQ(file.substr(at + rowBytes_, paddedRow_ - rowBytes_),
              std::string(paddedRow_ - rowBytes_, '\0'))
        << "padding of row " << r;
  }
}

TEST_P(BmpFile, TheHeaderReaderReadsIt) {
  const BmpCase& c = GetParam();
  ZOR::MediaFileInfo info;
  ASSERT_EQ(ZOR::ReadMediaFileInfo(folder_.File16("out.bmp").c_str(), info), 0u);
  ASSERT_EQ(info.format, ZOR::MediaFileFormat::kBMP);
  EXPECT_EQ(info.bmp.headerSize, 40u);
  EXPECT_EQ(info.bmp.width, static_cast<uint32_t>(c.width));
  EXPECT_EQ(info.bmp.height, static_cast<uint32_t>(c.height));
  EXPECT_TRUE(info.bmp.topDown);
  EXPECT_EQ(info.bmp.bitCount, 8 * c.bytesPerPixel);
  EXPECT_EQ(info.bmp.compression, 0u);
  EXPECT_EQ(info.bmp.pixelDataOffset, 54u);
}

TEST_P(BmpFile, ImageMagickReadsIt) {
  const BmpCase& c = GetParam();
  auto identify = zortest::RunReader("identify", {"-format", "%w %h %z", path_});
  if (!identify) GTEST_SKIP() << "ImageMagick's identify is not installed";
  ASSERT_EQ(identify->status, 0) << identify->err;
  EXPECT_EQ(identify->out, std::to_string(c.width) + " " + std::to_string(c.height) + " 8");

  auto pixels = zortest::RunReader("convert", {path_, "-depth", "8", "rgb:-"});
  if (!pixels) GTEST_SKIP() << "ImageMagick's convert is not installed";
  ASSERT_EQ(pixels->status, 0) << pixels->err;
  // The file keeps each pixel as B, G, R (and a fourth byte); the reader gives R, G, B.
  std::string expected;
  for (size_t p = 0; p < picture_.size(); p += c.bytesPerPixel) {
    expected += {picture_[p + 2], picture_[p + 1], picture_[p]};
  }
  EXPECT_TRUE(pixels->out == expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BmpFile, testing::ValuesIn(kBmpCases),
                         [](const testing::TestParamInfo<BmpCase>& info) { return info.param.name; });

TEST(BMPFileWriterTest, RefusesBeforeWritingAnything) {
  const unsigned char pixels[64] = {};
  struct Case {
    const char* name;
    Korvanta::VSize size;
    uint32_t colourSpace;
    uint32_t rowCount;
    bool withProperties;
  } const cases[] = {
      {"no properties", {0, 0}, 0, 1, false},
      {"zero width", {0, 4}, kColourSpace3Bytes, 4, true},
      {"zero height", {4, 0}, kColourSpace3Bytes, 4, true},
      {"colour space without a pixel size", {4, 4}, 3, 4, true},
      {"fewer rows than the height", {4, 4}, kColourSpace3Bytes, 3, true},
      {"larger than 4 GiB", {65536, 65536}, kColourSpace3Bytes, 65536, true},
      {"file size just past 4 GiB", {32768, 32768}, kColourSpace4Bytes, 32768, true},
      {"negative size", {-4, 4}, kColourSpace3Bytes, 4, true},
  };
  for (const Case& c : cases) {
    zortest::TempFolder folder;
    {
      BMPFileWriter writer;
      ASSERT_EQ(writer.OpenNewFile(folder.File16("out.bmp").c_str()), 0);
      if (c.withProperties) writer.SetBMPProperties(c.size, c.colourSpace);
      uint32_t rows = 7;
      EXPECT_EQ(writer.WriteBMP(pixels, 16, c.rowCount, rows), -1) << c.name;
      EXPECT_EQ(rows, 0u) << c.name;
      EXPECT_TRUE(writer.Attached()) << c.name;
    }
    EXPECT_EQ(zortest::TempFolder::Read(folder.File("out.bmp")), "") << c.name;
  }
}

TEST(BMPFileWriterTest, StreamMisuse) {
  zortest::TempFolder folder;
  BMPFileWriter writer;
  uint32_t rows = 0;
  EXPECT_EQ(writer.WriteBMP(nullptr, 0, 0, rows), -1);  // no stream
  EXPECT_EQ(writer.WriteBMPFileHeader(), -1);
  EXPECT_EQ(writer.WriteBMPInfoHeader(), -1);
  EXPECT_EQ(writer.EndWriting(), 0);
  EXPECT_EQ(writer.ResetStream(nullptr), static_cast<int32_t>(ZOR::kResultInvalidArgument));

  // Files that cannot be opened leave the writer idle (and leak no port).
  EXPECT_EQ(writer.OpenNewFile(nullptr), static_cast<int32_t>(ZOR::kResultNullPointer));
  EXPECT_EQ(writer.OpenNewFile(folder.File16("").c_str()), static_cast<int32_t>(ZOR::kResultOpenFailed));
  EXPECT_FALSE(writer.Attached());

  unsigned char memory[128] = {};
  auto* bigEndian = new Korvanta::CWriteStream(
      new Korvanta::CStaticRamFilePort(memory, sizeof memory, Korvanta::kAccessReadWrite, false),
      Korvanta::kKorvBigEndian, 4096, 0, false);
  EXPECT_EQ(writer.ResetStream(bigEndian), -1);
  bigEndian->Release();  // refused streams stay the caller's

  ASSERT_EQ(writer.OpenNewFile(folder.File16("a.bmp").c_str()), 0);
  EXPECT_EQ(writer.OpenNewFile(folder.File16("b.bmp").c_str()), -1);
  auto* second = new Korvanta::CWriteStream(
      new Korvanta::CStaticRamFilePort(memory, sizeof memory, Korvanta::kAccessReadWrite, false),
      Korvanta::kKorvLittleEndian, 4096, 0, false);
  EXPECT_EQ(writer.ResetStream(second), -1);
  second->Release();
}

TEST(BMPFileWriterTest, WritesThroughTheCallersStream) {
  // 1 x 2 pixels of 3 bytes: rows of 3 bytes and 1 padding byte.
  unsigned char memory[62 + 8] = {};
  auto* stream = new Korvanta::CWriteStream(
      new Korvanta::CStaticRamFilePort(memory, sizeof memory, Korvanta::kAccessReadWrite, false),
      Korvanta::kKorvLittleEndian, 4096, 0, false);
  BMPFileWriter writer;
  ASSERT_EQ(writer.ResetStream(stream), 0);
  writer.SetBMPProperties({1, 2}, BMPFileWriter::kDefaultColourSpace);
  const unsigned char pixels[] = {1, 2, 3, 4, 5, 6};
  memory[62] = 0xAA;  // stays: nothing is written past the image
  uint32_t rows = 0;
  ASSERT_EQ(writer.WriteBMP(pixels, 3, 2, rows), 0);
  const std::string header(memory, memory + 54);
  EXPECT_EQ(zortest::LittleEndian32(header, 2), 62u);   // file size
  EXPECT_EQ(zortest::LittleEndian32(header, 34), 8u);   // image size
  const unsigned char rowsWritten[] = {1, 2, 3, 0, 4, 5, 6, 0, 0xAA};
  EXPECT_TRUE(std::equal(rowsWritten, rowsWritten + 9, memory + 54));
}

TEST(BMPFileWriterTest, FullDiskReachesTheCaller) {
  struct Case {
    const char* name;
    int32_t width, height;
    uint32_t rowsWritten;
  } const cases[] = {
      {"buffered until the final flush", 10, 10, 10},
      {"rows written past the buffer", 1000, 100, 1},
  };
  for (const Case& c : cases) {
    zortest::TempFolder folder;
    zortest::SmallDisk disk(folder.Path() / "disk", 256 * 1024);
    disk.FillUp();
    const uint32_t rowBytes = static_cast<uint32_t>(c.width) * 3;
    const std::string pixels = Picture(rowBytes, static_cast<uint32_t>(c.height));
    BMPFileWriter writer;
    const UTF16String path = baltrun::utility::UTF8to16((disk.Path() / "a.bmp").string());
    ASSERT_EQ(writer.OpenNewFile(path.c_str()), 0) << c.name;
    writer.SetBMPProperties({c.width, c.height}, kColourSpace3Bytes);
    uint32_t rows = 0;
    EXPECT_EQ(writer.WriteBMP(reinterpret_cast<const unsigned char*>(pixels.data()),
                              static_cast<int32_t>(rowBytes), static_cast<uint32_t>(c.height), rows),
              static_cast<int32_t>(ZOR::kResultWriteFailed))
        << c.name;
    EXPECT_EQ(rows, c.rowsWritten) << c.name;
    EXPECT_FALSE(writer.Attached()) << c.name;
  }
}

}  // namespace
