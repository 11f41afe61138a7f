#include <zorfoundation/Foundation.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// A thread that finds the region held sleeps until the holder's last Exit,
// however many times the holder entered.
TEST(CriticalRegion, AWaiterEntersOnlyAfterTheHoldersLastExit) {
  ZOR::CriticalRegion region;
  std::atomic<bool> entered{false};
  region.Enter();
  region.Enter();
  std::thread waiter([&] {
    ZOR::CriticalRegionGuard guard(region);
    entered = true;
    EXPECT_EQ(region.Depth(), 1);
  });
  region.Exit();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // time for the waiter to sleep
  EXPECT_FALSE(entered);
  EXPECT_EQ(region.Depth(), 1);
  region.Exit();
  waiter.join();
  EXPECT_TRUE(entered);
}

TEST(Event, WaitConsumesTheSignalAndTimesOut) {
  ZOR::Event event;
  EXPECT_FALSE(event.Wait(10));
  std::thread signaller([&] { event.Set(); });
  EXPECT_TRUE(event.Wait(ZOR::Event::kWaitForever));
  signaller.join();
  EXPECT_FALSE(event.Wait(0));  // consumed
}
