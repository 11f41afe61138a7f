#include <zorfoundation/Foundation.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(CriticalRegion, ReentersAndCountsDepth) {
  ZOR::CriticalRegion region;
  ZOR::CriticalRegionGuard outer(region);
  {
    ZOR::CriticalRegionGuard inner(region);
    EXPECT_EQ(region.Depth(), 2);
  }
  EXPECT_EQ(region.Depth(), 1);
}

TEST(CriticalRegion, SerialisesRealThreads) {
  ZOR::CriticalRegion region;
  long counter = 0;  // guarded by region
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        ZOR::CriticalRegionGuard guard(region);
        ZOR::CriticalRegionGuard again(region);  // re-entry from the holder
        ++counter;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 8 * 20000);
}

TEST(Event, WaitConsumesTheSignalAndTimesOut) {
  ZOR::Event event;
  EXPECT_FALSE(event.Wait(10));
  std::thread signaller([&] { event.Set(); });
  EXPECT_TRUE(event.Wait(ZOR::Event::kWaitForever));
  signaller.join();
  EXPECT_FALSE(event.Wait(0));  // consumed
}
