// Eight threads use the registry at once: they register, find, retain,
// release and dispose a shared set of names and broadcast through them by
// name while other threads dispose them, and each relays messages to its own
// listeners through a station of its own. Broadcasters and listeners are
// used by one thread at a time, so the shared stations have no listeners;
// the private ones are touched by their owner only.
#include "messaging/MessagingTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace registry = ZOR::StationRegistry;
namespace utils = ZOR::StationUtils;

std::atomic<int> sMade{0};
std::atomic<int> sDeleted{0};

class SharedStation : public ZOR::Station {
 public:
  explicit SharedStation(const UTF8String& name) : Station(name) { ++sMade; }
  ~SharedStation() override { ++sDeleted; }
};

ZOR::Station* MakeShared(const UTF8String& name) { return new SharedStation(name); }

class Counter : public ZOR::Listener {
 public:
  int heard = 0;

 protected:
  void ListenToMessage(const ZOR::Message&) override { ++heard; }
};

constexpr int kThreads = 8;
constexpr int kOperations = 20000;
constexpr int kSharedNames = 12;

struct ThreadResult {
  int broadcastsThroughOwnStation = 0;
  int heardByEachListener[2] = {0, 0};
  std::vector<UTF8String> uniqueNames;
};

void Work(int thread, ThreadResult& result) {
  std::mt19937 random(thread);
  auto sharedName = [&] { return "shared/" + std::to_string(random() % kSharedNames); };
  const UTF8String own = "own/" + std::to_string(thread);
  registry::RegisterStation(own, nullptr);
  Counter listeners[2];
  for (Counter& listener : listeners) utils::AddListener(own, &listener);
  std::vector<UTF8String> retained;

  for (int i = 0; i < kOperations; ++i) {
    switch (random() % 8) {
      case 0: registry::RegisterStation(sharedName(), MakeShared); break;
      case 1: registry::FindStation(sharedName()); break;  // never dereferenced: others dispose
      case 2:
        retained.push_back(sharedName());
        registry::RetainStation(retained.back());
        break;
      case 3:
        if (!retained.empty()) {
          registry::ReleaseStation(retained.back());
          retained.pop_back();
        }
        break;
      case 4: registry::DisposeStation(sharedName()); break;
      case 5: utils::BroadcastMessage(sharedName(), ZOR::Message(5)); break;
      case 6:
        utils::BroadcastMessage(own, ZOR::Message(6));
        ++result.broadcastsThroughOwnStation;
        break;
      case 7: result.uniqueNames.push_back(registry::RegisterUniqueStation()); break;
    }
  }
  for (const UTF8String& name : retained) registry::ReleaseStation(name);
  for (Counter& listener : listeners) utils::RemoveListener(own, &listener);
  registry::DisposeStation(own);
  for (int k = 0; k < 2; ++k) result.heardByEachListener[k] = listeners[k].heard;
}

TEST(StationStress, EightThreadsShareTheRegistry) {
  registry::Terminate();
  ThreadResult results[kThreads];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(Work, t, std::ref(results[t]));
  for (std::thread& thread : threads) thread.join();

  std::set<UTF8String> uniqueNames;
  size_t uniqueCount = 0;
  for (const ThreadResult& result : results) {
    EXPECT_GT(result.broadcastsThroughOwnStation, 0);
    for (int heard : result.heardByEachListener) EXPECT_EQ(heard, result.broadcastsThroughOwnStation);
    uniqueNames.insert(result.uniqueNames.begin(), result.uniqueNames.end());
    uniqueCount += result.uniqueNames.size();
  }
  EXPECT_EQ(uniqueNames.size(), uniqueCount);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(registry::FindStation("own/" + std::to_string(t)), nullptr);

  registry::Terminate();
  EXPECT_GT(sMade.load(), 0);
  EXPECT_EQ(sMade.load(), sDeleted.load());
}

// A disposal on another thread while a broadcast by name runs through the
// station: the disposal returns at once, and the broadcasting thread deletes
// the station as it lets go.
TEST(StationStress, AStationDisposedOnAnotherThreadOutlivesTheBroadcastByName) {
  registry::Terminate();
  zortest::census = {};
  zortest::Log log;
  zortest::Scripted listener("listener", log);
  registry::RegisterStation("clip", zortest::MakeCounted);
  utils::AddListener("clip", &listener);
  utils::BroadcastMessage("clip", ZOR::Message(1));  // the name is now in this thread's cache
  const ZOR::Station* clip = registry::FindStation("clip");

  std::mutex mutex;
  std::condition_variable changed;
  bool listening = false;
  bool disposed = false;
  listener.action = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    listening = true;
    changed.notify_all();
    changed.wait(lock, [&] { return disposed; });
  };
  std::thread disposer([&] {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return listening; });
    registry::DisposeStation("clip");
    EXPECT_EQ(zortest::census.deleted, 0);
    disposed = true;
    changed.notify_all();
  });
  utils::BroadcastMessage("clip", ZOR::Message(2));
  disposer.join();
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(zortest::census.deleted, 1);
  EXPECT_FALSE(listener.HasBroadcaster(clip));
  EXPECT_EQ(registry::FindStation("clip"), nullptr);
}

// One thread broadcasts by name while another disposes the station and
// registers it again, over and over: a broadcast must never run inside a
// deleted station (AddressSanitizer and ThreadSanitizer watch too).
std::atomic<int> sWatchedDeleted{0};
std::atomic<int> sDeletedWhileInUse{0};

class WatchedStation : public ZOR::Station {
 public:
  explicit WatchedStation(const UTF8String& name) : Station(name) {}
  ~WatchedStation() override {
    if (inside_.load() != 0) ++sDeletedWhileInUse;
    ++sWatchedDeleted;
  }
  void BroadcastMessage(const ZOR::Message& message) override {
    ++inside_;
    Broadcaster::BroadcastMessage(message);
    std::this_thread::yield();  // a wider window for a disposal to strike
    --inside_;
  }

 private:
  std::atomic<int> inside_{0};
};

ZOR::Station* MakeWatched(const UTF8String& name) { return new WatchedStation(name); }

TEST(StationStress, ABroadcastByNameNeverRunsInADeletedStation) {
  registry::Terminate();
  constexpr int kRounds = 5000;
  std::atomic<bool> done{false};
  std::thread broadcaster([&] {
    while (!done) utils::BroadcastMessage("watched", ZOR::Message(1));
  });
  for (int round = 0; round < kRounds; ++round) {
    registry::RegisterStation("watched", MakeWatched);
    registry::FindStation("watched");
    std::this_thread::yield();
    registry::DisposeStation("watched");
  }
  done = true;
  broadcaster.join();
  EXPECT_EQ(sWatchedDeleted.load(), kRounds);
  EXPECT_EQ(sDeletedWhileInUse.load(), 0);
}

}  // namespace
