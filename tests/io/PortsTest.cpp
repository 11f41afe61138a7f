/*
 * Checks the ports that present a block of memory as if it were a file. The factories wrap the
 * caller's own block, so writes through the port show up in the array, and each transfer is
 * checked against the block's bounds before it is carried out or refused whole.
 */
#include <zorfoundation/IO.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using namespace Korvanta;
using namespace ZOR;

TEST(MemoryPort, ReadsAndWritesInsideTheBlock) {
  std::array<unsigned char, 8> block = {1, 2, 3, 4, 5, 6, 7, 8};
  PortHandle port = CPort::StaticRamPort(block.data(), block.size());
  ASSERT_TRUE(port);
  EXPECT_EQ(port->GetAccessMode(), kAccessReadWrite);
  EXPECT_FALSE(port->DeletesWhenDestroyed());

  unsigned char out[4] = {};
  EXPECT_EQ(port->Read(4, 4, out), kResultSuccess);
  EXPECT_EQ(std::memcmp(out, "\x05\x06\x07\x08", 4), 0);
  EXPECT_EQ(port->Write(0, 2, "\xAA\xBB"), kResultSuccess);
  EXPECT_EQ(block[0], 0xAA);
  EXPECT_EQ(block[1], 0xBB);

  // Setting a size reports success but changes nothing: the block keeps its 8 bytes.
  EXPECT_EQ(port->Size(100), kResultSuccess);
  EXPECT_EQ(port->Size(), 8u);
  EXPECT_EQ(port->Close(), kResultSuccess);
  EXPECT_EQ(port->Flush(), kResultSuccess);
  EXPECT_FALSE(port->IsSequential());
}

TEST(MemoryPort, RefusesRangesOutsideTheBlock) {
  std::array<unsigned char, 8> block = {};
  PortHandle port = CPort::StaticRamPort(block.data(), block.size());
  unsigned char out[16];
  struct Case {
    uint32_t offset;
    int32_t count;
  };
  // The last two rows aim at overflow. 0xFFFFFFFF + 2 wraps to 1 in 32 bits and would pass a plain
  // "offset + count <= size" test; 4 + INT32_MAX exceeds the signed range.
  const Case refused[] = {
      {0, 0}, {0, -1}, {0, 9}, {8, 1}, {7, 2}, {9, 0}, {0xFFFFFFFFu, 2}, {4, INT32_MAX},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.count);
    EXPECT_EQ(port->Read(c.offset, c.count, out), kResultInvalidArgument);
    EXPECT_EQ(port->Write(c.offset, c.count, out), kResultInvalidArgument);
  }
  EXPECT_EQ(port->Read(0, 8, out), kResultSuccess);
  EXPECT_EQ(port->Read(7, 1, out), kResultSuccess);
  EXPECT_EQ(port->Read(0, 1, nullptr), kResultInvalidArgument);
  EXPECT_EQ(port->Write(0, 1, nullptr), kResultInvalidArgument);

  // A null block still yields a port, whatever size is claimed; its reads are refused.
  PortHandle null = CPort::StaticRamPort(nullptr, 16);
  EXPECT_EQ(null->Read(0, 1, out), kResultInvalidArgument);
}

TEST(MemoryPort, ReadOnlyBlockIsNeverWritten) {
  const unsigned char block[4] = {1, 2, 3, 4};
  PortHandle port = CPort::ReadOnlyRamPort(block, sizeof block);
  EXPECT_EQ(port->GetAccessMode(), kAccessRead);
  EXPECT_EQ(port->Write(0, 1, "\xFF"), kResultInvalidArgument);
  EXPECT_EQ(block[0], 1);
  unsigned char out = 0;
  EXPECT_EQ(port->Read(3, 1, &out), kResultSuccess);
  EXPECT_EQ(out, 4);
}

TEST(MemoryPort, ReadSequentialReportsWhatWasDelivered) {
  const unsigned char block[4] = {1, 2, 3, 4};
  PortHandle port = CPort::ReadOnlyRamPort(block, sizeof block);
  unsigned char out[4];
  // Starting at -1 shows that the call really stores a count.
  int32_t actual = -1;
  EXPECT_EQ(port->ReadSequential(0, 4, actual, out), kResultSuccess);
  EXPECT_EQ(actual, 4);
  // Only two bytes remain at offset 2, and they are not delivered in part: the count becomes 0.
  EXPECT_EQ(port->ReadSequential(2, 4, actual, out), kResultInvalidArgument);
  EXPECT_EQ(actual, 0);
}

}  // namespace
