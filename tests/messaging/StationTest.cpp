#include "messaging/MessagingTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace registry = ZOR::StationRegistry;
using zortest::census;
using zortest::CountedStation;
using zortest::Log;
using zortest::MakeCounted;
using zortest::Scripted;

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    registry::Terminate();
    census = {};
  }
  void TearDown() override { registry::Terminate(); }
};

CountedStation* FindCounted(const UTF8String& name) {
  return dynamic_cast<CountedStation*>(registry::FindStation(name));
}

int sOtherFactoryCalls = 0;
ZOR::Station* MakeOther(const UTF8String& name) {
  ++sOtherFactoryCalls;
  return new ZOR::Station(name);
}

TEST_F(Registry, KeepsTheFirstFactoryAndCallsItOnce) {
  sOtherFactoryCalls = 0;
  registry::RegisterStation("clip", MakeCounted);
  registry::RegisterStation("clip", MakeOther);
  ZOR::Station* station = registry::FindStation("clip");
  EXPECT_NE(station, nullptr);
  EXPECT_EQ(registry::FindStation("clip"), station);
  EXPECT_EQ(registry::FindStation("clip"), station);
  EXPECT_EQ(census.made, 1);
  EXPECT_EQ(sOtherFactoryCalls, 0);
  EXPECT_EQ(station->Name(), "clip");
}

TEST_F(Registry, ANullFactoryMakesAPlainStation) {
  registry::RegisterStation("plain", nullptr);
  ZOR::Station* station = registry::FindStation("plain");
  ASSERT_NE(station, nullptr);
  EXPECT_EQ(station->Name(), "plain");
  EXPECT_EQ(dynamic_cast<CountedStation*>(station), nullptr);
}

TEST_F(Registry, UnknownNamesChangeNothing) {
  EXPECT_EQ(registry::FindStation("nowhere"), nullptr);
  registry::RetainStation("nowhere");  // not counted for a later registration
  registry::ReleaseStation("nowhere");
  registry::DisposeStation("nowhere");
  registry::RegisterStation("nowhere", MakeCounted);
  registry::FindStation("nowhere");
  registry::DisposeStation("nowhere");
  EXPECT_EQ(census.deleted, 1);
}

TEST_F(Registry, TakesAReadyMadeStationOnlyUnderANewName) {
  auto* readyMade = new CountedStation("ready");
  EXPECT_TRUE(registry::RegisterStation(readyMade));
  EXPECT_EQ(registry::FindStation("ready"), readyMade);

  CountedStation duplicate("ready");
  EXPECT_FALSE(registry::RegisterStation(&duplicate));  // still ours to delete
  EXPECT_FALSE(registry::RegisterStation(nullptr));
  EXPECT_EQ(registry::FindStation("ready"), readyMade);
  EXPECT_EQ(census.made, 2);
}

enum class Op { kFind, kRetain, kRelease, kDispose, kTerminate };

struct LifecycleCase {
  const char* what;
  std::vector<Op> ops;
  std::vector<int> deletedAfterEach;
};

const LifecycleCase kLifecycleCases[] = {
    {"retain, dispose, release: deleted at the release",
     {Op::kFind, Op::kRetain, Op::kDispose, Op::kRelease}, {0, 0, 0, 1}},
    {"dispose at count 0 deletes at once; a second dispose does nothing",
     {Op::kFind, Op::kDispose, Op::kDispose, Op::kFind}, {0, 1, 1, 1}},
    {"a station never created is not disposed",
     {Op::kDispose, Op::kFind, Op::kDispose}, {0, 0, 1}},
    {"a release before creation is lost, the retain is not",
     {Op::kRetain, Op::kRelease, Op::kFind, Op::kDispose, Op::kRelease}, {0, 0, 0, 0, 1}},
    {"two retains need two releases",
     {Op::kFind, Op::kRetain, Op::kRetain, Op::kDispose, Op::kRelease, Op::kRelease},
     {0, 0, 0, 0, 0, 1}},
    {"a release at 0 wraps the count, so only Terminate deletes",
     {Op::kFind, Op::kRelease, Op::kDispose, Op::kTerminate}, {0, 0, 0, 1}},
    {"Terminate deletes whatever the count, and the name is gone",
     {Op::kFind, Op::kRetain, Op::kRetain, Op::kTerminate, Op::kFind}, {0, 0, 0, 1, 1}},
};

TEST_F(Registry, DeletesAStationWhenItsDisposalAndItsLastReleaseHaveCome) {
  for (const LifecycleCase& c : kLifecycleCases) {
    SCOPED_TRACE(c.what);
    registry::Terminate();
    census = {};
    registry::RegisterStation("clip", MakeCounted);
    for (size_t step = 0; step < c.ops.size(); ++step) {
      switch (c.ops[step]) {
        case Op::kFind: registry::FindStation("clip"); break;
        case Op::kRetain: registry::RetainStation("clip"); break;
        case Op::kRelease: registry::ReleaseStation("clip"); break;
        case Op::kDispose: registry::DisposeStation("clip"); break;
        case Op::kTerminate: registry::Terminate(); break;
      }
      EXPECT_EQ(census.deleted, c.deletedAfterEach[step]) << "after step " << step;
    }
    EXPECT_EQ(census.made, 1);
  }
}

TEST_F(Registry, ANameCanBeRegisteredAgainOnceItsStationIsDeleted) {
  sOtherFactoryCalls = 0;
  registry::RegisterStation("clip", MakeCounted);
  registry::FindStation("clip");
  registry::DisposeStation("clip");
  registry::RegisterStation("clip", MakeOther);
  EXPECT_NE(registry::FindStation("clip"), nullptr);
  EXPECT_EQ(sOtherFactoryCalls, 1);
}

TEST_F(Registry, TerminateDeletesInNameOrderAndEmptiesTheTable) {
  for (const char* name : {"b", "a", "c"}) {
    registry::RegisterStation(name, MakeCounted);
    registry::FindStation(name);
    registry::RetainStation(name);
  }
  registry::RegisterStation("never made", MakeCounted);
  registry::Terminate();
  EXPECT_EQ(census.deletedNames, (Log{"a", "b", "c"}));
  for (const char* name : {"a", "b", "c", "never made"}) EXPECT_EQ(registry::FindStation(name), nullptr);
}

TEST_F(Registry, UniqueNamesCountUpAndSkipNamesTakenByHand) {
  auto number = [](const UTF8String& name) {
    EXPECT_EQ(name.rfind("Station #", 0), 0u) << name;
    return std::stoul(name.substr(9));
  };
  const unsigned long first = number(registry::UniqueStationID());
  EXPECT_EQ(number(registry::UniqueStationID()), first + 1);

  const UTF8String taken = "Station #" + std::to_string(first + 2);
  registry::RegisterStation(taken, MakeCounted);
  const UTF8String made = registry::RegisterUniqueStation();
  EXPECT_EQ(made, "Station #" + std::to_string(first + 3));
  EXPECT_NE(registry::FindStation(made), nullptr);
  EXPECT_EQ(census.made, 0);
  EXPECT_NE(FindCounted(taken), nullptr);
}

// A station whose destructor registers, finds and disposes stations: the
// registry's region must let the deleting thread back in.
TEST_F(Registry, AStationDestructorMayCallTheRegistryOnEveryDeletionPath) {
  const struct {
    const char* what;
    void (*deleteHost)();
  } paths[] = {
      {"dispose at count 0", [] { registry::DisposeStation("host"); }},
      {"last release after a dispose",
       [] {
         registry::RetainStation("host");
         registry::DisposeStation("host");
         registry::ReleaseStation("host");
       }},
      {"Terminate", [] { registry::Terminate(); }},
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path.what);
    registry::Terminate();
    census = {};
    registry::RegisterStation("host", MakeCounted);
    FindCounted("host")->onDelete = [] {
      registry::RegisterStation("echo", MakeCounted);
      registry::FindStation("echo");
      registry::RetainStation("echo");
      registry::DisposeStation("host");  // its record is gone already
    };
    path.deleteHost();
    EXPECT_EQ(census.deletedNames, (Log{"host"}));
    EXPECT_NE(FindCounted("echo"), nullptr);
    EXPECT_EQ(registry::FindStation("host"), nullptr);
  }
}

ZOR::Station* MakeAfterTerminate(const UTF8String& name) {
  registry::Terminate();
  return MakeCounted(name);
}

ZOR::Station* MakeWithNeighbour(const UTF8String& name) {
  registry::RegisterStation("neighbour", MakeCounted);
  registry::FindStation("neighbour");
  return MakeCounted(name);
}

TEST_F(Registry, AFactoryMayCallBackIntoTheRegistry) {
  registry::RegisterStation("self", MakeWithNeighbour);
  EXPECT_NE(FindCounted("self"), nullptr);
  EXPECT_NE(FindCounted("neighbour"), nullptr);
  EXPECT_EQ(census.made, 2);

  registry::RegisterStation("doomed", MakeAfterTerminate);  // its record goes while it is made
  EXPECT_EQ(registry::FindStation("doomed"), nullptr);
  EXPECT_EQ(census.deleted, census.made);
}

int sThrowsLeft = 0;
ZOR::Station* MakeAfterThrowing(const UTF8String& name) {
  if (sThrowsLeft > 0) {
    --sThrowsLeft;
    throw std::runtime_error("factory failed");
  }
  return MakeCounted(name);
}

TEST_F(Registry, AThrowingFactoryLeavesTheRegionAndTheRecord) {
  sThrowsLeft = 1;
  registry::RegisterStation("flaky", MakeAfterThrowing);
  EXPECT_THROW(registry::FindStation("flaky"), std::runtime_error);
  ZOR::Station* found = nullptr;
  std::thread other([&] { found = registry::FindStation("flaky"); });  // hangs if still locked
  other.join();
  EXPECT_NE(found, nullptr);
  EXPECT_EQ(census.made, 1);
}

// ---- Stations as relays -------------------------------------------------------

TEST_F(Registry, AStationRelaysWhatItHears) {
  Log log;
  Scripted listener("listener", log);
  registry::RegisterStation("source", nullptr);
  registry::RegisterStation("relay", nullptr);
  registry::FindStation("source")->AddListener(registry::FindStation("relay"));
  registry::FindStation("relay")->AddListener(&listener);
  registry::FindStation("source")->BroadcastMessage(ZOR::Message(1));
  EXPECT_EQ(log, (Log{"listener"}));

  registry::FindStation("relay")->StopListening();
  registry::FindStation("source")->BroadcastMessage(ZOR::Message(2));
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(Registry, ARingOfStationsDeliversOnceAround) {
  Log log;
  Scripted onA("on a", log), onB("on b", log);
  registry::RegisterStation("a", nullptr);
  registry::RegisterStation("b", nullptr);
  ZOR::Station* a = registry::FindStation("a");
  ZOR::Station* b = registry::FindStation("b");
  a->AddListener(&onA);
  a->AddListener(b);
  b->AddListener(&onB);
  b->AddListener(a);
  a->BroadcastMessage(ZOR::Message(1));
  EXPECT_EQ(log, (Log{"on b", "on a"}));
}

TEST_F(Registry, AStationDisposedByItsOwnListenerStopsItsBroadcast) {
  Log log;
  Scripted first("first", log), second("second", log);
  registry::RegisterStation("clip", MakeCounted);
  ZOR::Station* clip = registry::FindStation("clip");
  clip->AddListener(&second);
  clip->AddListener(&first);
  first.action = [] { registry::DisposeStation("clip"); };
  clip->BroadcastMessage(ZOR::Message(1));
  EXPECT_EQ(log, (Log{"first"}));
  EXPECT_EQ(census.deleted, 1);
  EXPECT_FALSE(second.HasBroadcaster(clip));
}

}  // namespace
