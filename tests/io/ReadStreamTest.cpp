/*
 * Drives the buffered read stream over an in-memory test port that records each call, so the tests
 * can check both the bytes delivered and how often the port was asked. The stream keeps a window
 * of the port's bytes and a position in it; seeks, skips, put-backs and typed reads work on that
 * window, and reads or moves beyond it involve the port. Much of the checking is about keeping
 * window and position in step, including after failures. The rest covers byte order, ownership of
 * the port and use from several threads.
 */
#include <zorfoundation/IO.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "io/TestPorts.h"

namespace {

using namespace Korvanta;
using namespace ZOR;
using iotest::Pattern;
using iotest::VectorPort;

TEST(ReadStream, SmallReadsFillTheBufferLargeOnesGoStraightToThePort) {
  VectorPort port(Pattern(10000));
  CReadStream stream(port, kKorvLittleEndian, 4096, 0, 0);
  // 3000 bytes would fit the 4096-byte buffer, yet a read this large bypasses it and the port sees
  // exactly the count asked for. The 100-byte read that follows fetches a full buffer instead,
  // covering [3000, 7096).
  std::vector<unsigned char> out(3000);
  ASSERT_EQ(stream.Read(3000, out.data()), kResultSuccess);
  ASSERT_EQ(port.calls.size(), 1u);
  EXPECT_EQ(port.calls[0].offset, 0u);
  EXPECT_EQ(port.calls[0].count, 3000);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), port.bytes.begin()));

  ASSERT_EQ(stream.Read(100, out.data()), kResultSuccess);
  ASSERT_EQ(port.calls.size(), 2u);
  EXPECT_EQ(port.calls[1].offset, 3000u);
  EXPECT_EQ(port.calls[1].count, 4096);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 100, port.bytes.begin() + 3000));

  // Inside the buffered window a seek does not touch the port.
  ASSERT_EQ(stream.SetPos(3000), kResultSuccess);
  // 7096 is one past the last buffered byte and still counts as inside the window, so the seek
  // back to 5000 finds the buffer intact.
  ASSERT_EQ(stream.SetPos(7096), kResultSuccess);
  ASSERT_EQ(stream.SetPos(5000), kResultSuccess);
  unsigned char byte = 0;
  ASSERT_EQ(stream.ReadByte(&byte), kResultSuccess);
  // The pattern repeats every 256 bytes: 5000 is 19 * 256 + 136, so the byte is 136.
  EXPECT_EQ(byte, static_cast<unsigned char>(5000));
  EXPECT_EQ(port.calls.size(), 2u);
}

// Every start and length around the edges of a 16-byte buffer over 100
// bytes: reads inside the port succeed with the right bytes, reads past its
// end fail with the port's code and leave the position where it was.
TEST(ReadStream, ReadsAtEveryBoundaryOfTheBuffer) {
  const std::vector<unsigned char> data = Pattern(100);
  // The first read puts the buffer into different states before the seek: untouched, partly used,
  // used up to its last byte, used up exactly, and passed by one.
  for (uint32_t warmUp : {0u, 1u, 15u, 16u, 17u}) {
    for (uint32_t start = 0; start <= 100; ++start) {
      for (uint32_t count = 0; count <= 40; ++count) {
        SCOPED_TRACE(testing::Message() << "warm-up " << warmUp << " start " << start
                                        << " count " << count);
        VectorPort port(data);
        CReadStream stream(port, kKorvLittleEndian, 16, 0, 0);
        std::vector<unsigned char> skipped(warmUp);
        ASSERT_EQ(stream.Read(warmUp, skipped.data()), kResultSuccess);
        ASSERT_EQ(stream.SetPos(start), kResultSuccess);
        // The spare byte at the end shows a read that writes one too many. It also keeps data()
        // from being null when the count is 0.
        std::vector<unsigned char> out(count + 1, 0xEE);
        const uint32_t result = stream.Read(count, out.data());
        uint32_t position = 0;
        ASSERT_EQ(stream.GetPos(&position), kResultSuccess);
        // Start 100 with count 0 is still a success; start 90 with count 11 fails and must leave
        // the position at 90, even if some of the bytes were already buffered.
        if (start + count <= 100) {
          ASSERT_EQ(result, kResultSuccess);
          ASSERT_TRUE(std::equal(out.begin(), out.begin() + count, data.begin() + start));
          ASSERT_EQ(out[count], 0xEE);
          ASSERT_EQ(position, start + count);
        } else {
          ASSERT_EQ(result, kResultReadFailed);
          ASSERT_EQ(position, start);
        }
      }
    }
  }
}

// Found by fuzzing: after a read that went straight to the port, the bytes
// still in the buffer were taken for the bytes just before the new position.
TEST(ReadStream, SeekBackAfterADirectReadFindsTheRightBytes) {
  VectorPort port(Pattern(64));
  CReadStream stream(port, kKorvLittleEndian, 16, 0, 0);
  unsigned char byte = 0;
  ASSERT_EQ(stream.ReadByte(&byte), kResultSuccess);  // buffers [0, 16)
  std::vector<unsigned char> out(42);
  ASSERT_EQ(stream.Read(42, out.data()), kResultSuccess);  // 15 buffered, 27 direct
  // The position is now 43 while the buffer still holds [0, 16). Taken for the 16 bytes before 43,
  // it would seem to cover [27, 43), and a seek to 36 would give the byte at index 9 instead of
  // 36.
  ASSERT_EQ(stream.SetPos(36), kResultSuccess);
  ASSERT_EQ(stream.ReadByte(&byte), kResultSuccess);
  EXPECT_EQ(byte, 36);
}

TEST(ReadStream, SeeksSkipsAndTheSizeLimit) {
  VectorPort port(Pattern(100));
  CReadStream stream(port, kKorvLittleEndian, 16, 10, 0);
  uint32_t position = 0;
  ASSERT_EQ(stream.GetPos(&position), kResultSuccess);
  EXPECT_EQ(position, 10u);
  EXPECT_EQ(stream.GetPos(nullptr), kResultInvalidArgument);

  // The end itself is a valid position, although nothing can be read there; one beyond it is
  // refused.
  EXPECT_EQ(stream.SetPos(100), kResultSuccess);
  EXPECT_EQ(stream.SetPos(101), kResultReadFailed);
  unsigned char byte;
  EXPECT_EQ(stream.ReadByte(&byte), kResultReadFailed);

  EXPECT_EQ(stream.SetPos(0), kResultSuccess);
  EXPECT_EQ(stream.Skip(5), kResultSuccess);  // outside the (empty) buffer
  ASSERT_EQ(stream.ReadByte(&byte), kResultSuccess);
  EXPECT_EQ(byte, 5);
  EXPECT_EQ(stream.Skip(3), kResultSuccess);  // inside the buffer
  ASSERT_EQ(stream.ReadByte(&byte), kResultSuccess);
  EXPECT_EQ(byte, 9);
  EXPECT_EQ(stream.Skip(90), kResultSuccess);  // to the very end
  EXPECT_EQ(stream.Skip(1), kResultReadFailed);
  // 100 + 0xFFFFFFFF wraps to 99 in 32 bits, which would look like a valid position just before
  // the end.
  EXPECT_EQ(stream.Skip(0xFFFFFFFFu), kResultReadFailed);  // would wrap the position
  ASSERT_EQ(stream.GetPos(&position), kResultSuccess);
  EXPECT_EQ(position, 100u);

  uint32_t size = 0;
  // The port grows after the stream was made, and GetSize must follow it instead of giving the
  // earlier 100.
  port.bytes.resize(150);
  ASSERT_EQ(stream.GetSize(&size), kResultSuccess);
  EXPECT_EQ(size, 150u);
}

TEST(ReadStream, PeekPutBackAndBool) {
  VectorPort port({0x02, 0x00, 0x41});
  CReadStream stream(port, kKorvLittleEndian, 4096, 0, 0);
  unsigned char byte = 0;
  ASSERT_EQ(stream.PeekByte(&byte), kResultSuccess);
  EXPECT_EQ(byte, 0x02);
  unsigned char flag = 9;
  ASSERT_EQ(stream.ReadBool(&flag), kResultSuccess);
  // Any nonzero byte reads as 1, not as its own value. The peek before it did not move the
  // position, so this is the same 0x02.
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(stream.ReadBool(&flag), kResultSuccess);
  EXPECT_EQ(flag, 0);
  // The put-back byte takes the place of the 0x00 just read, in the buffer only; the read after it
  // goes on with 0x41 as before.
  EXPECT_EQ(stream.PutBackByte(0x7F), kResultSuccess);
  ASSERT_EQ(stream.ReadByte(&byte), kResultSuccess);
  EXPECT_EQ(byte, 0x7F);
  ASSERT_EQ(stream.ReadByte(&byte), kResultSuccess);
  EXPECT_EQ(byte, 0x41);
  flag = 9;
  EXPECT_EQ(stream.ReadBool(&flag), kResultReadFailed);
  // ReadBool and PeekByte store 0 when they fail, unlike ReadInt, which leaves its target as it
  // was.
  EXPECT_EQ(flag, 0);
  byte = 9;
  EXPECT_EQ(stream.PeekByte(&byte), kResultReadFailed);
  EXPECT_EQ(byte, 0);

  CReadStream fresh(port, kKorvLittleEndian, 4096, 0, 0);
  EXPECT_EQ(fresh.PutBackByte(0x55), kResultSuccess);  // at the buffer start: no change
  ASSERT_EQ(fresh.ReadByte(&byte), kResultSuccess);
  EXPECT_EQ(byte, 0x02);
}

TEST(ReadStream, ByteOrderOfTypedReads) {
  VectorPort port({0x01, 0x02, 0x01, 0x02});
  CReadStream big(port, kKorvBigEndian, 4096, 0, 0);
  CReadStream little(port, kKorvLittleEndian, 4096, 0, 0);
  // These two results assume a little-endian host, where only big-endian data has to be flipped.
  // The streams share a port but keep their own positions, so both start at byte 0.
  EXPECT_TRUE(big.FlipBytes());
  EXPECT_FALSE(little.FlipBytes());
  int16_t value = 0;
  ASSERT_EQ(big.ReadShort(&value), kResultSuccess);
  EXPECT_EQ(value, 0x0102);
  ASSERT_EQ(little.ReadShort(&value), kResultSuccess);
  EXPECT_EQ(value, 0x0201);
  int32_t wide = 0;
  ASSERT_EQ(big.SetPos(0), kResultSuccess);
  ASSERT_EQ(big.ReadInt(&wide), kResultSuccess);
  EXPECT_EQ(wide, 0x01020102);
  EXPECT_EQ(big.ReadInt(&wide), kResultReadFailed);
  EXPECT_EQ(wide, 0x01020102);  // unchanged on failure
  EXPECT_EQ(big.ReadInt(nullptr), kResultInvalidArgument);
}

TEST(ReadStream, SequentialPortsReadForwardOnly) {
  VectorPort port(Pattern(100), /*sequential=*/true);
  CReadStream stream(port, kKorvLittleEndian, 16, 0, 0);
  unsigned char byte = 0;
  ASSERT_EQ(stream.ReadByte(&byte), kResultSuccess);
  EXPECT_EQ(stream.SetPos(50), kResultSuccess);
  ASSERT_EQ(stream.ReadByte(&byte), kResultSuccess);
  EXPECT_EQ(byte, 50);
  EXPECT_EQ(stream.SetPos(60), kResultSuccess);  // inside the window [50, 66]
  EXPECT_EQ(stream.SetPos(50), kResultSuccess);
  // The window now begins at 50, so going back to 10 would need bytes the port has already passed.
  // Moving back from 60 to 50 was allowed because the buffer still held them.
  EXPECT_EQ(stream.SetPos(10), kResultBackwardSeekSequential);
  EXPECT_EQ(stream.SetPos(101), kResultReadFailed);
}

TEST(ReadStream, StringsStopAtZeroLimitOrFailure) {
  // 'a' 'b' 'c' 'd' 0 'e', little-endian units.
  VectorPort port({'a', 0, 'b', 0, 'c', 0, 'd', 0, 0, 0, 'e', 0});
  CReadStream stream(port, kKorvLittleEndian, 4096, 0, 0);
  UTF16String text = u"stale";
  EXPECT_EQ(VUtilsReadStringFromStream(stream, text, 0), kResultInvalidArgument);
  // The limit counts units, not bytes: three units end at position 6 with "d" unread. The next
  // call takes "d" and its terminator. Each call replaces the old text instead of adding to it.
  ASSERT_EQ(VUtilsReadStringFromStream(stream, text, 3), kResultSuccess);
  EXPECT_EQ(text, u"abc");
  uint32_t position = 0;
  ASSERT_EQ(stream.GetPos(&position), kResultSuccess);
  EXPECT_EQ(position, 6u);
  ASSERT_EQ(VUtilsReadStringFromStream(stream, text, 100), kResultSuccess);
  EXPECT_EQ(text, u"d");
  // The last string has no terminator: the end of the stream ends it at once,
  // however large the limit.
  EXPECT_EQ(VUtilsReadStringFromStream(stream, text, 0xFFFFFFFFu), kResultReadFailed);
  EXPECT_EQ(text, u"e");
}

TEST(ReadStream, OwnershipAndReferenceCounts) {
  auto* port = new VectorPort(Pattern(8));
  // Given a pointer, the stream takes over the port and deletes it; given a reference, as
  // elsewhere here, it leaves the port to the caller.
  auto* stream = new CReadStream(static_cast<CPort*>(port), kKorvLittleEndian, 4096, 0, 0);
  EXPECT_EQ(stream->AddRef(), 2);
  // The variable holds its own address as a marker, so the check below can tell that a refused
  // query did not write to it.
  void* out = &out;
  EXPECT_EQ(stream->QueryInterface(_VGUID{}, &out), kResultNoInterface);
  EXPECT_EQ(out, &out);
  EXPECT_EQ(stream->Release(), 1);  // destroyed anyway, and the port with it

  // The last argument makes the stream close the port when it is destroyed, without deleting it,
  // so the count can still be read afterwards.
  VectorPort kept(Pattern(8));
  { CReadStream closing(kept, kKorvLittleEndian, 4096, 0, 1); }
  EXPECT_EQ(kept.closes, 1);

  // A stream without a port can be built, but reads from it fail. A read of zero bytes succeeds
  // even with a null target, as nothing is copied.
  CReadStream empty(static_cast<CPort*>(nullptr), kKorvLittleEndian, 0, 0, 0);
  unsigned char byte;
  EXPECT_NE(empty.ReadByte(&byte), kResultSuccess);
  EXPECT_EQ(empty.Read(0, nullptr), kResultSuccess);
  EXPECT_EQ(empty.Read(1, nullptr), kResultInvalidArgument);
}

// Threads sharing one stream each get whole values: every int is read once.
TEST(ReadStreamConcurrency, SharedStreamHandsOutEachValueOnce) {
  constexpr int kValues = 40000;
  std::vector<unsigned char> bytes(kValues * 4);
  for (int i = 0; i < kValues; ++i) std::memcpy(&bytes[static_cast<size_t>(i) * 4], &i, 4);
  VectorPort port(bytes);
  // 64 bytes hold only 16 values, so the threads keep meeting at refills, where a missing lock
  // would be most likely to show.
  CReadStream stream(port, kKorvLittleEndian, 64, 0, 0);
  // The four vectors exist before the first thread starts, so the references stay valid, and each
  // thread fills only its own.
  std::vector<std::vector<int32_t>> seen(4);
  std::vector<std::thread> threads;
  for (auto& values : seen) {
    threads.emplace_back([&stream, &values] {
      int32_t value;
      while (stream.ReadInt(&value) == kResultSuccess) values.push_back(value);
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<int32_t> all;
  size_t total = 0;
  for (const auto& values : seen) {
    all.insert(values.begin(), values.end());
    total += values.size();
  }
  // The total alone would miss one value read twice while another was lost; the size of the set
  // catches that.
  EXPECT_EQ(total, static_cast<size_t>(kValues));
  EXPECT_EQ(all.size(), static_cast<size_t>(kValues));
}

}  // namespace
