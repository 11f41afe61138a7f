#include "messaging/MessagingTestSupport.h"
#include "messaging/StationHold.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace registry = ZOR::StationRegistry;
namespace utils = ZOR::StationUtils;
using zortest::census;
using zortest::Log;
using zortest::MakeCounted;
using zortest::Scripted;

class StationUtils : public ::testing::Test {
 protected:
  void SetUp() override {
    registry::Terminate();
    census = {};
    registry::RegisterStation("clip", MakeCounted);
  }
  void TearDown() override { registry::Terminate(); }

  Log Broadcast(const UTF8String& name) {
    log.clear();
    utils::BroadcastMessage(name, ZOR::Message(3));
    return log;
  }

  Log log;
  Scripted first{"first", log};
  Scripted second{"second", log};
};

TEST_F(StationUtils, AddressesAStationByNameAndCreatesItOnFirstUse) {
  utils::AddListener("clip", &first);
  EXPECT_EQ(census.made, 1);
  EXPECT_EQ(Broadcast("clip"), (Log{"first"}));

  utils::StopBroadcasting("clip");
  EXPECT_TRUE(Broadcast("clip").empty());
  utils::StartBroadcasting("clip");
  EXPECT_EQ(Broadcast("clip"), (Log{"first"}));

  ZOR::Station* clip = registry::FindStation("clip");
  utils::RemoveListener("clip", &first);
  EXPECT_FALSE(clip->HasListener(&first));
  EXPECT_FALSE(first.HasBroadcaster(clip));
  EXPECT_TRUE(Broadcast("clip").empty());
}

TEST_F(StationUtils, UnknownNamesAndNullListenersChangeNothing) {
  utils::AddListener("nowhere", &first);
  utils::StopBroadcasting("nowhere");
  utils::RemoveListener("nowhere", &first);
  utils::RemoveListener("clip", nullptr);
  utils::AddListener("clip", nullptr);
  utils::SwitchStation("clip", "nowhere", nullptr);
  EXPECT_TRUE(Broadcast("nowhere").empty());
  EXPECT_TRUE(Broadcast("clip").empty());
  EXPECT_EQ(registry::FindStation("nowhere"), nullptr);
}

TEST_F(StationUtils, SwitchStationMovesTheListener) {
  const struct {
    const char* from;
    const char* to;
    Log onClip;
    Log onOther;
  } cases[] = {
      {"", "other", {"second", "first"}, {}},
      {"clip", "", {"second", "first"}, {}},
      {"clip", "other", {"second"}, {"first"}},
      {"clip", "clip", {"first", "second"}, {}},  // removed and added again: now in front
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    registry::Terminate();
    registry::RegisterStation("clip", nullptr);
    registry::RegisterStation("other", nullptr);
    utils::AddListener("clip", &first);
    utils::AddListener("clip", &second);
    utils::SwitchStation(c.from, c.to, &first);
    EXPECT_EQ(Broadcast("clip"), c.onClip);
    EXPECT_EQ(Broadcast("other"), c.onOther);
  }
}

// PostMessageToUIThread delivers nothing and retains like RetainStation.
TEST_F(StationUtils, EachRetainAndEachPostNeedsItsRelease) {
  utils::AddListener("clip", &first);
  utils::PostMessageToUIThread("clip", ZOR::Message(4));
  utils::PostMessageToUIThread("clip", ZOR::Message(4));
  utils::RetainStation("clip");
  EXPECT_TRUE(log.empty());
  registry::DisposeStation("clip");
  for (int release = 1; release <= 3; ++release) {
    EXPECT_EQ(census.deleted, 0) << "before release " << release;
    utils::ReleaseStation("clip");
  }
  EXPECT_EQ(census.deleted, 1);
}

// A station disposed or terminated by one of its listeners while a broadcast
// by name runs through it: the broadcast reaches every listener, and the
// station is deleted when the broadcast returns.
TEST_F(StationUtils, AStationRemovedDuringABroadcastByNameOutlivesTheBroadcast) {
  const struct {
    const char* what;
    void (*remove)();
  } removals[] = {
      {"dispose", [] { registry::DisposeStation("clip"); }},
      {"Terminate", [] { registry::Terminate(); }},
  };
  for (const auto& removal : removals) {
    SCOPED_TRACE(removal.what);
    registry::Terminate();
    census = {};
    registry::RegisterStation("clip", MakeCounted);
    utils::AddListener("clip", &second);
    utils::AddListener("clip", &first);
    const ZOR::Station* clip = registry::FindStation("clip");
    int deletedWhenSecondHeard = -1;
    first.action = [&] {
      removal.remove();
      second.action = [&] { deletedWhenSecondHeard = census.deleted; };
    };
    EXPECT_EQ(Broadcast("clip"), (Log{"first", "second"}));
    EXPECT_EQ(deletedWhenSecondHeard, 0);
    EXPECT_EQ(census.deleted, 1);
    EXPECT_FALSE(first.HasBroadcaster(clip));
    EXPECT_EQ(registry::FindStation("clip"), nullptr);
    EXPECT_TRUE(Broadcast("clip").empty());
  }
}

// A thread remembers the stations it addressed by name lately: what it
// remembers must follow the registry, never outlive it.
TEST_F(StationUtils, ANameAddressesTheStationItNamesNow) {
  // Names alike in their last bytes and length share a place in the cache.
  registry::RegisterStation("take/clip", MakeCounted);
  registry::RegisterStation("tape/clip", MakeCounted);
  utils::AddListener("take/clip", &first);
  utils::AddListener("tape/clip", &second);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Broadcast("take/clip"), (Log{"first"}));
    EXPECT_EQ(Broadcast("tape/clip"), (Log{"second"}));
  }

  // A station disposed and registered again is a new station.
  utils::AddListener("clip", &first);
  EXPECT_EQ(Broadcast("clip"), (Log{"first"}));
  registry::DisposeStation("clip");
  EXPECT_TRUE(Broadcast("clip").empty());
  registry::RegisterStation("clip", MakeCounted);
  utils::AddListener("clip", &second);
  EXPECT_EQ(Broadcast("clip"), (Log{"second"}));
  EXPECT_EQ(census.made, 4);
  EXPECT_EQ(census.deleted, 1);
}

// Names of 5 to 7 bytes whose first 4 bytes agree, and which share a place
// in the thread's cache: each name reaches its own station, also when the
// cache holds the other one, whose bytes differ only at the end.
TEST_F(StationUtils, ShortNamesAlikeInTheirFirstBytesReachTheirOwnStations) {
  using ZOR::StationRegistry::detail::CacheSlot;
  std::vector<std::unique_ptr<Scripted>> listeners;
  for (size_t length = 5; length <= 7; ++length) {
    // Two names of this length in one cache place, differing in the last byte.
    std::map<size_t, UTF8String> bySlot;
    UTF8String pair[2];
    for (char last = 'a'; last <= 'z' && pair[1].empty(); ++last) {
      const UTF8String name = "clip" + UTF8String(length - 5, 'x') + last;
      auto [at, fresh] = bySlot.emplace(CacheSlot(name), name);
      if (!fresh) {
        pair[0] = at->second;
        pair[1] = name;
      }
    }
    ASSERT_FALSE(pair[1].empty()) << length;
    for (const UTF8String& name : pair) {
      registry::RegisterStation(name, MakeCounted);
      listeners.push_back(std::make_unique<Scripted>(name, log));
      utils::AddListener(name, listeners.back().get());
    }
    for (int round = 0; round < 2; ++round) {
      for (const UTF8String& name : pair) EXPECT_EQ(Broadcast(name), (Log{name}));
    }
    // Of another length, the same first bytes.
    EXPECT_TRUE(Broadcast("clip" + UTF8String(length - 4, 'x')).empty());
  }
}

// A hold that had no slot left (the thread holds 16 other stations) is the
// last hold of a station disposed under it: the station goes when that hold
// ends, not when the outer holds end.
TEST_F(StationUtils, AStationDisposedUnderAPinnedHoldGoesWhenThatHoldEnds) {
  constexpr int kSlots = static_cast<int>(ZOR::StationRegistry::detail::ThreadStations::kSlots);
  std::vector<std::unique_ptr<Scripted>> relays;
  for (int i = 0; i < kSlots; ++i) {
    const UTF8String name = "relay" + std::to_string(i);
    registry::RegisterStation(name, MakeCounted);
    relays.push_back(std::make_unique<Scripted>(name, log));
    utils::AddListener(name, relays.back().get());
  }
  Scripted pinnedListener{"pinned", log};
  registry::RegisterStation("pinned", MakeCounted);
  utils::AddListener("pinned", &pinnedListener);

  int deletedDuring = -1;
  int deletedAfter = -1;
  for (int i = 0; i + 1 < kSlots; ++i) {
    relays[i]->action = [i] {
      utils::BroadcastMessage("relay" + std::to_string(i + 1), ZOR::Message(3));
    };
  }
  relays[kSlots - 1]->action = [&] {
    census.deletedNames.clear();
    utils::BroadcastMessage("pinned", ZOR::Message(3));  // every slot is taken: a pin
    deletedAfter = static_cast<int>(census.deletedNames.size());
  };
  pinnedListener.action = [&] {
    registry::DisposeStation("pinned");
    deletedDuring = census.deleted;
  };
  const int before = census.deleted;
  utils::BroadcastMessage("relay0", ZOR::Message(3));
  EXPECT_EQ(deletedDuring, before) << "deleted while held";
  EXPECT_EQ(deletedAfter, 1) << "still there after its last hold";
  EXPECT_EQ(census.deletedNames, (Log{"pinned"}));
  EXPECT_EQ(registry::FindStation("pinned"), nullptr);
}

// Broadcasts by name nested deeper than a thread's hold slots: the deeper
// holds are counted under the registry's region instead. The station,
// disposed at the deepest level, lives until the outermost broadcast ends.
TEST_F(StationUtils, DeeplyNestedBroadcastsByNameHoldTheStationToTheEnd) {
  constexpr int kDepth = 40;
  int depth = 0;
  int deletedAtTheDeepest = -1;
  std::function<void()> again = [&] {
    first.action = again;
    if (++depth < kDepth) {
      utils::BroadcastMessage("clip", ZOR::Message(3));
    } else {
      registry::DisposeStation("clip");
      deletedAtTheDeepest = census.deleted;
    }
    first.action = nullptr;
  };
  first.action = again;
  utils::AddListener("clip", &first);
  utils::BroadcastMessage("clip", ZOR::Message(3));
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(deletedAtTheDeepest, 0);
  EXPECT_EQ(census.deleted, 1);
  EXPECT_EQ(registry::FindStation("clip"), nullptr);
}

}  // namespace

namespace {

// The example at the top of Messaging.h.
constexpr ZOR::MessageID kProgress = ZOR::HashMessageTypeNameToMessageID("Progress");

struct ProgressView : ZOR::Listener {
  int updates = 0;
  void ListenToMessage(const ZOR::Message& message) override {
    if (message.Type() == kProgress) ++updates;
  }
};

TEST_F(StationUtils, TheHeaderExampleRuns) {
  ZOR::StationRegistry::RegisterStation("encoder/progress", nullptr);  // default factory
  ProgressView view;
  ZOR::StationUtils::AddListener("encoder/progress", &view);
  ZOR::StationUtils::BroadcastMessage("encoder/progress", ZOR::Message(kProgress));
  EXPECT_EQ(view.updates, 1);
  ZOR::StationUtils::RemoveListener("encoder/progress", &view);
  ZOR::StationRegistry::DisposeStation("encoder/progress");  // deleted: count is 0
  EXPECT_EQ(ZOR::StationRegistry::FindStation("encoder/progress"), nullptr);
}

}  // namespace
