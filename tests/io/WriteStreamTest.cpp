#include <zorfoundation/IO.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include "foundation/os/SystemCalls.h"
#include "io/TestPorts.h"
#include "support/SystemCallFaults.h"
#include "support/TempFolder.h"

namespace {

using namespace Korvanta;
using namespace ZOR;
using Bytes = std::vector<unsigned char>;
using iotest::VectorPort;
namespace os = ZORFoundation::os;

// Writes with `write` into a fresh stream of the given order and returns the bytes.
template <class Write>
Bytes Written(KorvByteOrdering order, Write write) {
  VectorPort port;
  {
    CWriteStream stream(port, order, 4096, 0, 0);
    write(stream);
  }
  return port.bytes;
}

TEST(WriteStream, ByteOrderOfTypedWrites) {
  EXPECT_EQ(Written(kKorvBigEndian, [](CWriteStream& s) { s.PutInt(0x01020304); }),
            (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(Written(kKorvLittleEndian, [](CWriteStream& s) { s.PutInt(0x01020304); }),
            (Bytes{4, 3, 2, 1}));
  EXPECT_EQ(Written(kKorvBigEndian, [](CWriteStream& s) { s.PutShort(0x0102); }), (Bytes{1, 2}));
  EXPECT_EQ(Written(static_cast<KorvByteOrdering>(7), [](CWriteStream& s) { s.PutShort(0x0102); }),
            (Bytes{1, 2}));
  EXPECT_EQ(Written(kKorvBigEndian, [](CWriteStream& s) { s.PutBool(0x05); }), (Bytes{5}));
  EXPECT_EQ(Written(kKorvBigEndian, [](CWriteStream& s) { s.PutFloat(1.0f); }),
            (Bytes{0x3F, 0x80, 0, 0}));
  EXPECT_EQ(Written(kKorvBigEndian, [](CWriteStream& s) { s.PutDouble(1.0); }),
            (Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
}

// Every typed value, written and read back in both byte orders.
TEST(WriteStream, TypedValuesRoundTrip) {
  const int16_t shorts[] = {0, 1, -1, 0x0102, INT16_MIN, INT16_MAX};
  const int32_t ints[] = {0, 1, -1, 0x01020304, INT32_MIN, INT32_MAX};
  const float floats[] = {0.0f, -0.0f, 1.5f, -3.25e-20f, std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::denorm_min()};
  const double doubles[] = {0.0, -1.0, 3.141592653589793, 1e300, -4.9e-324};
  for (KorvByteOrdering order : {kKorvBigEndian, kKorvLittleEndian}) {
    SCOPED_TRACE(order);
    VectorPort port;
    {
      CWriteStream out(port, order, 16, 0, 0);  // small: values straddle flushes
      for (int16_t v : shorts) ASSERT_EQ(out.PutShort(v), kResultSuccess);
      for (int32_t v : ints) ASSERT_EQ(out.PutInt(v), kResultSuccess);
      for (float v : floats) ASSERT_EQ(out.PutFloat(v), kResultSuccess);
      for (double v : doubles) ASSERT_EQ(out.PutDouble(v), kResultSuccess);
      for (int b = 0; b < 256; ++b) ASSERT_EQ(out.PutByte(static_cast<unsigned char>(b)), 0u);
      ASSERT_EQ(out.PutBool(1), kResultSuccess);
      ASSERT_EQ(VUtilsWriteStringToStream(out, u"h\u00e9llo \U0001F600", 1), kResultSuccess);
    }
    CReadStream in(port, order, 16, 0, 0);
    for (int16_t v : shorts) {
      int16_t got = 0;
      ASSERT_EQ(in.ReadShort(&got), kResultSuccess);
      EXPECT_EQ(got, v);
    }
    for (int32_t v : ints) {
      int32_t got = 0;
      ASSERT_EQ(in.ReadInt(&got), kResultSuccess);
      EXPECT_EQ(got, v);
    }
    for (float v : floats) {
      float got = 0;
      ASSERT_EQ(in.ReadFloat(&got), kResultSuccess);
      EXPECT_EQ(std::signbit(got), std::signbit(v));
      EXPECT_EQ(got, v);
    }
    for (double v : doubles) {
      double got = 0;
      ASSERT_EQ(in.ReadDouble(&got), kResultSuccess);
      EXPECT_EQ(got, v);
    }
    for (int b = 0; b < 256; ++b) {
      unsigned char got = 0;
      ASSERT_EQ(in.ReadByte(&got), kResultSuccess);
      EXPECT_EQ(got, b);
    }
    unsigned char flag = 0;
    ASSERT_EQ(in.ReadBool(&flag), kResultSuccess);
    EXPECT_EQ(flag, 1);
    UTF16String text;
    ASSERT_EQ(VUtilsReadStringFromStream(in, text, 100), kResultSuccess);
    EXPECT_EQ(text, u"h\u00e9llo \U0001F600");
  }
}

TEST(WriteStream, StringSizes) {
  EXPECT_EQ(Written(kKorvBigEndian, [](CWriteStream& s) { VUtilsWriteStringToStream(s, u"ab", 1); }),
            (Bytes{0, 'a', 0, 'b', 0, 0}));
  EXPECT_EQ(Written(kKorvLittleEndian,
                    [](CWriteStream& s) { VUtilsWriteStringToStream(s, u"ab", 0); }),
            (Bytes{'a', 0, 'b', 0}));
  EXPECT_EQ(Written(kKorvBigEndian, [](CWriteStream& s) { VUtilsWriteStringToStream(s, u"", 1); }),
            (Bytes{0, 0}));
  const UTF16String longText(5000, u'\u0102');  // more than one internal chunk
  const Bytes bytes = Written(kKorvBigEndian, [&](CWriteStream& s) {
    EXPECT_EQ(VUtilsWriteStringToStream(s, longText, 0), kResultSuccess);
  });
  ASSERT_EQ(bytes.size(), 10000u);
  EXPECT_EQ(bytes[9998], 0x01);
  EXPECT_EQ(bytes[9999], 0x02);
}

TEST(WriteStream, BufferingSeeksAndFlushes) {
  VectorPort port;
  CWriteStream stream(port, kKorvLittleEndian, 4096, 0, 0);
  ASSERT_EQ(stream.PutInt(7), kResultSuccess);
  EXPECT_EQ(stream.SetPos(4), kResultSuccess);  // where it is: nothing is flushed
  EXPECT_EQ(port.Writes(), 0u);
  uint32_t position = 0;
  ASSERT_EQ(stream.GetPos(&position), kResultSuccess);
  EXPECT_EQ(position, 4u);
  EXPECT_EQ(stream.GetPos(nullptr), kResultNullPointer);
  EXPECT_EQ(stream.GetPosW(nullptr), kResultNullPointer);

  ASSERT_EQ(stream.SetPos(10), kResultSuccess);  // flushes the port too, leaves a gap
  EXPECT_EQ(port.Writes(), 1u);
  EXPECT_EQ(port.flushes, 1);
  ASSERT_EQ(stream.PutByte(9), kResultSuccess);
  ASSERT_EQ(stream.Flush(0), kResultSuccess);
  EXPECT_EQ(port.flushes, 1);
  EXPECT_EQ(port.bytes.size(), 11u);
  EXPECT_EQ(port.bytes[10], 9);
  EXPECT_EQ(stream.Flush(1), kResultSuccess);  // empty buffer: the port is not flushed
  EXPECT_EQ(port.flushes, 1);

  // A remainder of more than half the buffer goes to the port in one call.
  port.calls.clear();
  std::vector<unsigned char> block(10000, 0xAB);
  ASSERT_EQ(stream.PutByte(1), kResultSuccess);
  ASSERT_EQ(stream.Write(static_cast<uint32_t>(block.size()), block.data()), kResultSuccess);
  ASSERT_EQ(port.calls.size(), 2u);
  EXPECT_EQ(port.calls[0].count, 1);  // the buffer as it was
  EXPECT_EQ(port.calls[1].offset, 12u);
  EXPECT_EQ(port.calls[1].count, 10000);
  EXPECT_EQ(stream.Write(5, nullptr), kResultInvalidArgument);
}

TEST(WriteStream, PaddingAndBuffersOfElements) {
  EXPECT_EQ(Written(kKorvBigEndian, [](CWriteStream& s) { EXPECT_EQ(s.PutZeroPadding(0), 0u); }),
            Bytes{});
  EXPECT_EQ(Written(kKorvBigEndian, [](CWriteStream& s) { s.PutZeroPadding(-3); }), Bytes{});
  EXPECT_EQ(Written(kKorvBigEndian, [](CWriteStream& s) { s.PutZeroPadding(9000); }),
            Bytes(9000, 0));

  const uint16_t shorts[] = {0x0102, 0x0304};
  EXPECT_EQ(Written(kKorvBigEndian,
                    [&](CWriteStream& s) { EXPECT_EQ(WriteBufferToStream(shorts, 2, 2, &s), 0u); }),
            (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(Written(kKorvLittleEndian, [&](CWriteStream& s) { WriteBufferToStream(shorts, 2, 2, &s); }),
            (Bytes{2, 1, 4, 3}));
  EXPECT_EQ(Written(kKorvBigEndian, [&](CWriteStream& s) { WriteBufferToStream(shorts, 1, 4, &s); }),
            (Bytes{2, 1, 4, 3}));
  const unsigned char triple[] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(Written(kKorvBigEndian, [&](CWriteStream& s) { WriteBufferToStream(triple, 3, 2, &s); }),
            (Bytes{3, 2, 1, 6, 5, 4}));

  VectorPort port;
  CWriteStream stream(port, kKorvBigEndian, 4096, 0, 0);
  EXPECT_EQ(WriteBufferToStream(nullptr, 2, 2, &stream), kResultInvalidArgument);
  EXPECT_EQ(WriteBufferToStream(shorts, 2, 2, nullptr), kResultInvalidArgument);
  EXPECT_EQ(WriteBufferToStream(shorts, 0, 2, &stream), kResultInvalidArgument);
  EXPECT_EQ(WriteBufferToStream(shorts, 0x10000, 0x10000, &stream), kResultInvalidArgument);
}

TEST(WriteStream, FailedPortWritesAreReportedAndNothingIsLost) {
  VectorPort port;
  CWriteStream stream(port, kKorvLittleEndian, 16, 0, 0);
  port.failWrites = true;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(stream.PutInt(i), kResultSuccess);  // fills the buffer
  EXPECT_EQ(stream.PutInt(4), kResultWriteFailed);  // the buffer cannot be written out
  EXPECT_EQ(stream.Flush(1), kResultWriteFailed);
  std::vector<unsigned char> block(100, 1);
  EXPECT_EQ(stream.Write(100, block.data()), kResultWriteFailed);
  EXPECT_EQ(stream.SetPos(0), kResultWriteFailed);
  port.failWrites = false;
  EXPECT_EQ(stream.Flush(1), kResultSuccess);  // the buffered bytes were kept
  ASSERT_EQ(port.bytes.size(), 16u);
  EXPECT_EQ(port.bytes[12], 3);
}

// A write that fails takes none of its bytes, so that the caller can write
// them again once the port recovers. The stream used to top its buffer up
// with the first bytes before writing the buffer out, and kept them (or
// wrote them) when the rest failed: the retry then stored them twice.
TEST(WriteStream, AFailedWriteTakesNoneOfItsBytes) {
  struct RefusesOneWrite final : VectorPort {
    uint32_t Write(uint32_t offset, int32_t count, const void* data) override {
      if (accepted-- == 0) return ZOR::kResultWriteFailed;
      return VectorPort::Write(offset, count, data);
    }
    int accepted = 0;  // port writes that succeed before the refused one
  };
  struct Case {
    const char* name;
    uint32_t buffered;  // bytes in the 16-byte buffer before the write
    uint32_t size;      // of the write
    int accepted;
  };
  const Case cases[] = {
      {"buffer write-out refused", 14, 4, 0},
      {"direct write refused", 10, 100, 1},
  };
  const Bytes data(100, 0xB0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RefusesOneWrite port;
    port.accepted = c.accepted;
    CWriteStream stream(port, kKorvLittleEndian, 16, 0, 0);
    const Bytes before(c.buffered, 0x11);
    ASSERT_EQ(stream.Write(c.buffered, before.data()), kResultSuccess);
    EXPECT_EQ(stream.Write(c.size, data.data()), kResultWriteFailed);
    uint32_t position = 0;
    ASSERT_EQ(stream.GetPos(&position), kResultSuccess);
    EXPECT_EQ(position, c.buffered);
    ASSERT_EQ(stream.Write(c.size, data.data()), kResultSuccess);
    ASSERT_EQ(stream.Flush(1), kResultSuccess);
    Bytes expected = before;
    expected.insert(expected.end(), data.begin(), data.begin() + c.size);
    EXPECT_EQ(port.bytes, expected);
  }
}

// A port that refuses one write and then recovers: padding must not report
// success for zeros that never got in.
TEST(WriteStream, PaddingReportsAFailureEvenWhenTheNextPartWouldSucceed) {
  struct FailsOnce final : VectorPort {
    uint32_t Write(uint32_t offset, int32_t count, const void* data) override {
      if (!failed) {
        failed = true;
        return ZOR::kResultWriteFailed;
      }
      return VectorPort::Write(offset, count, data);
    }
    bool failed = false;
  } port;
  CWriteStream stream(port, kKorvLittleEndian, 16, 0, 0);
  EXPECT_EQ(stream.PutZeroPadding(20000), kResultWriteFailed);
}

// A 32-bit port ends at 4 GiB: the stream refuses to wrap to offset 0.
TEST(WriteStream, ThirtyTwoBitPortDoesNotWrap) {
  VectorPort port;
  CWriteStream stream(port, kKorvLittleEndian, 16, 0, 0);
  ASSERT_EQ(stream.SetPosW(0xFFFFFFFEull), kResultSuccess);
  ASSERT_EQ(stream.PutInt(1), kResultSuccess);  // buffered
  EXPECT_EQ(stream.Flush(0), kResultWriteFailed);
  EXPECT_EQ(port.Writes(), 0u);
  uint64_t position = 0;
  ASSERT_EQ(stream.GetPosW(&position), kResultSuccess);
  EXPECT_EQ(position, 0x100000002ull);
  uint32_t low = 0;
  ASSERT_EQ(stream.GetPos(&low), kResultSuccess);
  EXPECT_EQ(low, 2u);
  // A 32-bit seek to the low half of the position is a real move.
  EXPECT_EQ(stream.SetPos(2), kResultWriteFailed);
}

TEST(WriteStream, OwnershipAndReferenceCounts) {
  auto* stream = new CWriteStream(static_cast<CPort*>(new VectorPort), kKorvLittleEndian, 64, 0, 0);
  EXPECT_EQ(stream->AddRef(), 1);
  EXPECT_EQ(stream->Release(), 0);
  auto* fresh = new CWriteStream(static_cast<CPort*>(new VectorPort), kKorvLittleEndian, 64, 0, 0);
  EXPECT_EQ(fresh->Release(), -1);

  VectorPort kept;
  {
    CWriteStream closing(kept, kKorvLittleEndian, 64, 3, 1);
    closing.PutByte(5);
  }
  EXPECT_EQ(kept.closes, 1);
  EXPECT_EQ(kept.bytes, (Bytes{0, 0, 0, 5}));  // destruction flushed the buffer

  CWriteStream nowhere(static_cast<CPortEx*>(nullptr), kKorvLittleEndian, 64, 0, 0);
  EXPECT_EQ(nowhere.PutByte(1), kResultSuccess);
  EXPECT_NE(nowhere.Flush(1), kResultSuccess);
}

class WriteStreamFiles : public ::testing::Test {
 protected:
  zortest::TempFolder temp;
};

// A 64-bit file port takes positions past 4 GiB.
TEST_F(WriteStreamFiles, SixtyFourBitPortWritesPastFourGibibytes) {
  const UTF16String path = temp.File16("big.bin");
  auto* port = new CFilePortEx(kAccessWrite, 0);
  ASSERT_EQ(port->Open(path.c_str()), kResultSuccess);
  {
    CWriteStream stream(port, kKorvBigEndian, 4096, 0, 0);
    ASSERT_EQ(stream.SetPosW(5ull << 30), kResultSuccess);
    ASSERT_EQ(stream.PutInt(0x01020304), kResultSuccess);
    ASSERT_EQ(stream.Flush(1), kResultSuccess);
  }
  EXPECT_EQ(std::filesystem::file_size(temp.File("big.bin")), (5ull << 30) + 4);
}

// A pwrite that fails once in the middle of a flush is reported; the next
// flush writes every byte.
TEST_F(WriteStreamFiles, InjectedWriteFailureIsReported) {
  const UTF16String path = temp.File16("out.bin");
  CFilePort port(kAccessWrite, 0);
  ASSERT_EQ(port.Open(path.c_str()), kResultSuccess);
  CWriteStream stream(port, kKorvLittleEndian, 4096, 0, 0);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(stream.PutInt(i), kResultSuccess);
  {
    os::ScopedSystemCall failing(&os::SystemCallTable::pwrite,
                                 +[](int, const void*, size_t, off_t) -> ssize_t {
                                   errno = EIO;
                                   return -1;
                                 });
    EXPECT_EQ(stream.Flush(1), kResultWriteFailed);
  }
  ASSERT_EQ(stream.Flush(1), kResultSuccess);
  EXPECT_EQ(std::filesystem::file_size(temp.File("out.bin")), 400u);
}

// A full disk refuses the bytes, and the stream says so on the buffered path
// and on the direct path alike.
TEST_F(WriteStreamFiles, FullDiskIsReported) {
  zortest::SmallDisk disk(temp.Path() / "small", 64 * 1024);
  const std::vector<unsigned char> block(256 * 1024, 0x5A);
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct" : "buffered");
    const std::string name = direct ? "direct.bin" : "buffered.bin";
    const UTF16String path = baltrun::utility::UTF8to16((disk.Path() / name).string());
    auto* port = new CFilePort(kAccessWrite, 1);
    ASSERT_EQ(port->Open(path.c_str()), kResultSuccess);
    CWriteStream stream(port, kKorvLittleEndian, 4096, 0, 0);
    uint32_t result = kResultSuccess;
    if (direct) {
      result = stream.Write(static_cast<uint32_t>(block.size()), block.data());
    } else {
      for (size_t i = 0; i < block.size() / 4 && result == kResultSuccess; ++i) {
        result = stream.PutInt(0x5A5A5A5A);
      }
      if (result == kResultSuccess) result = stream.Flush(1);
    }
    EXPECT_EQ(result, kResultWriteFailed);
  }
}

}  // namespace
