#include <zorfoundation/IO.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "io/TestPorts.h"

namespace {

using namespace Korvanta;
using namespace ZOR;
using iotest::VectorPort;
using zorfoundation::ReadStreamLock;
using zorfoundation::WriteStreamLock;

struct Values {
  unsigned char byte;
  int16_t shortValue;
  int32_t intValue;
  float floatValue;
  double doubleValue;
};

const Values kValues[] = {
    {0x01, 0x0102, 0x01020304, 1.5f, 3.141592653589793},
    {0xFF, -1, INT32_MIN, -0.0f, -4.9e-324},
    {0x80, INT16_MAX, INT32_MAX, 1e30f, 1e300},
};

// Values written under a lock give the bytes the stream's own calls give,
// and read back under a lock as the stream's own calls read them, across
// the edges of a 16-byte buffer, in both byte orders; the stream's own calls
// made meanwhile see the same position.
TEST(StreamLock, ValuesUnderTheLockAreTheStreamsOwn) {
  for (KorvByteOrdering order : {kKorvBigEndian, kKorvLittleEndian}) {
    SCOPED_TRACE(order);
    VectorPort locked, plain;
    {
      CWriteStream a(locked, order, 16, 0, 0);
      CWriteStream b(plain, order, 16, 0, 0);
      WriteStreamLock lock(a);
      for (int round = 0; round < 5; ++round) {
        for (const Values& v : kValues) {
          ASSERT_EQ(lock.PutByte(v.byte) | lock.PutShort(v.shortValue) | lock.PutInt(v.intValue) |
                        lock.PutFloat(v.floatValue) | lock.PutDouble(v.doubleValue),
                    kResultSuccess);
          ASSERT_EQ(b.PutByte(v.byte) | b.PutShort(v.shortValue) | b.PutInt(v.intValue) |
                        b.PutFloat(v.floatValue) | b.PutDouble(v.doubleValue),
                    kResultSuccess);
        }
        uint32_t pos = 0;
        ASSERT_EQ(a.GetPos(&pos), kResultSuccess);  // the stream's own call, under the lock
        EXPECT_EQ(pos, (round + 1) * 3 * 19u);
      }
    }
    ASSERT_EQ(locked.bytes, plain.bytes);

    CReadStream in(locked, order, 16, 0, 0);
    ReadStreamLock lock(in);
    for (int round = 0; round < 5; ++round) {
      for (const Values& v : kValues) {
        Values got{};
        if (round == 2) {  // the stream's own call in the middle of a run
          ASSERT_EQ(in.ReadByte(&got.byte), kResultSuccess);
        } else {
          ASSERT_EQ(lock.ReadByte(&got.byte), kResultSuccess);
        }
        ASSERT_EQ(lock.ReadShort(&got.shortValue) | lock.ReadInt(&got.intValue) |
                      lock.ReadFloat(&got.floatValue) | lock.ReadDouble(&got.doubleValue),
                  kResultSuccess);
        EXPECT_EQ(got.byte, v.byte);
        EXPECT_EQ(got.shortValue, v.shortValue);
        EXPECT_EQ(got.intValue, v.intValue);
        EXPECT_EQ(std::memcmp(&got.floatValue, &v.floatValue, 4), 0);
        EXPECT_EQ(std::memcmp(&got.doubleValue, &v.doubleValue, 8), 0);
      }
    }
    int32_t unchanged = 7;
    EXPECT_EQ(lock.ReadInt(&unchanged), kResultReadFailed);  // at the end
    EXPECT_EQ(unchanged, 7);
    EXPECT_EQ(lock.ReadInt(nullptr), kResultInvalidArgument);
  }
}

// While one thread holds the lock, the others wait: each thread's run of
// values, read under one lock, is a run of consecutive values.
TEST(StreamLockConcurrency, ARunUnderTheLockIsNeverInterleaved) {
  constexpr int kRun = 50, kRuns = 400;
  std::vector<unsigned char> bytes(size_t{kRun} * kRuns * 4);
  for (int i = 0; i < kRun * kRuns; ++i) std::memcpy(&bytes[static_cast<size_t>(i) * 4], &i, 4);
  VectorPort port(bytes);
  CReadStream stream(port, kKorvLittleEndian, 64, 0, 0);
  std::vector<std::thread> threads;
  std::vector<int> broken(4, 0);
  for (int& brokenRuns : broken) {
    threads.emplace_back([&stream, &brokenRuns] {
      for (;;) {
        ReadStreamLock lock(stream);
        int32_t first = 0, value = 0;
        if (lock.ReadInt(&first) != kResultSuccess) return;
        for (int i = 1; i < kRun; ++i) {
          if (lock.ReadInt(&value) != kResultSuccess || value != first + i) ++brokenRuns;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(broken, std::vector<int>(4, 0));
}

}  // namespace
