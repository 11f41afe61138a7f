/*
 * Checks the order in which a broadcaster reaches its listeners, and that the links between them
 * hold up when a listener adds, removes, throws or destroys in the middle of a broadcast. A World
 * owns one broadcaster and its named listeners, which append their names to one shared log;
 * Broadcast clears that log, sends a message and returns the names heard. The table-driven test
 * gives "second" a one-shot action and broadcasts twice: the first log shows the running
 * broadcast, the second what lasted.
 */
#include "messaging/MessagingTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using zortest::Log;
using zortest::Scripted;

// A broadcaster with the listeners "first", "second" and "third", attached
// so that they hear messages in that order.
struct World {
  // The names go in backwards because the newest listener hears a message first.
  World() {
    for (const char* name : {"third", "second", "first"}) Attach(name);
  }
  void Attach(const std::string& name) {
    listeners[name] = std::make_unique<Scripted>(name, log);
    broadcaster->AddListener(listeners[name].get());
  }
  Log Broadcast() {
    log.clear();
    // A case may have destroyed the broadcaster; the log then stays empty.
    if (broadcaster) broadcaster->BroadcastMessage(ZOR::Message(7));
    return log;
  }
  // at() throws for a name that was erased or never attached, where operator[] would insert a null
  // pointer.
  Scripted& operator[](const std::string& name) { return *listeners.at(name); }

  // Declared first so that it is destroyed last, since each listener holds a reference to it. The
  // listeners, declared last, go before the broadcaster and so detach from a live one.
  Log log;
  std::unique_ptr<ZOR::Broadcaster> broadcaster = std::make_unique<ZOR::Broadcaster>();
  std::map<std::string, std::unique_ptr<Scripted>> listeners;
};

struct ReentrancyCase {
  const char* what;
  std::function<void(World&)> secondDoes;  // run by "second" when it hears the first broadcast
  Log firstBroadcast;
  Log secondBroadcast;
};

// A listener removed or destroyed before its turn is skipped, and one added meanwhile waits for
// the next broadcast. Exceptions neither reach the caller nor stop later listeners. In the nested
// case the log reads first, second, then first and third from the inner message, then third from
// the outer one. Stopping the broadcaster lets the running broadcast finish; destroying it ends
// the broadcast after the current listener.
const ReentrancyCase kReentrancyCases[] = {
    {"removes itself", [](World& w) { w.broadcaster->RemoveListener(&w["second"]); },
     {"first", "second", "third"}, {"first", "third"}},
    {"removes a listener not reached yet", [](World& w) { w.broadcaster->RemoveListener(&w["third"]); },
     {"first", "second"}, {"first", "second"}},
    {"removes a listener already reached", [](World& w) { w.broadcaster->RemoveListener(&w["first"]); },
     {"first", "second", "third"}, {"second", "third"}},
    {"adds a listener", [](World& w) { w.Attach("late"); },
     {"first", "second", "third"}, {"late", "first", "second", "third"}},
    {"destroys itself", [](World& w) { w.listeners.erase("second"); },
     {"first", "second", "third"}, {"first", "third"}},
    {"destroys a listener not reached yet", [](World& w) { w.listeners.erase("third"); },
     {"first", "second"}, {"first", "second"}},
    {"removes itself, then broadcasts again",
     [](World& w) {
       w.broadcaster->RemoveListener(&w["second"]);
       w.broadcaster->BroadcastMessage(ZOR::Message(8));
     },
     {"first", "second", "first", "third", "third"}, {"first", "third"}},
    {"throws a standard exception", [](World&) { throw std::runtime_error("listener failed"); },
     {"first", "second", "third"}, {"first", "second", "third"}},
    {"throws something else", [](World&) { throw 42; },
     {"first", "second", "third"}, {"first", "second", "third"}},
    {"stops the broadcaster", [](World& w) { w.broadcaster->StopBroadcasting(); },
     {"first", "second", "third"}, {}},
    {"destroys the broadcaster", [](World& w) { w.broadcaster.reset(); },
     {"first", "second"}, {}},
};

TEST(Broadcaster, SurvivesWhatAListenerDoesDuringABroadcast) {
  for (const ReentrancyCase& c : kReentrancyCases) {
    SCOPED_TRACE(c.what);
    World world;
    // Scripted clears the action before running it, so the second broadcast runs without it. The
    // captured references stay valid because world and the table outlive both calls.
    world["second"].action = [&world, &c] { c.secondDoes(world); };
    EXPECT_EQ(world.Broadcast(), c.firstBroadcast);
    EXPECT_EQ(world.Broadcast(), c.secondBroadcast);
  }  // the remaining listeners and broadcaster detach without touching freed memory
}

TEST(Broadcaster, DeliversNewestFirstAndSkipsListenersThatDoNotListen) {
  World world;
  world["second"].StopListening();
  EXPECT_EQ(world.Broadcast(), (Log{"first", "third"}));
  // Not listening only mutes delivery; the link stays, so StartListening restores the old place in
  // the order.
  EXPECT_TRUE(world.broadcaster->HasListener(&world["second"]));
  world["second"].StartListening();
  EXPECT_EQ(world.Broadcast(), (Log{"first", "second", "third"}));
}

TEST(Broadcaster, AddsAListenerOnceAndLinksBothWays) {
  World world;
  Scripted& first = world["first"];
  // A duplicate entry would show up as "first" twice in the log below.
  world.broadcaster->AddListener(&first);
  world.broadcaster->AddListener(nullptr);
  EXPECT_EQ(world.Broadcast(), (Log{"first", "second", "third"}));
  EXPECT_TRUE(world.broadcaster->HasListener(&first));
  EXPECT_TRUE(first.HasBroadcaster(world.broadcaster.get()));
  EXPECT_FALSE(world.broadcaster->HasListener(nullptr));
}

TEST(Broadcaster, RemoveListenerTellsTheListenerOnlyWhenAsked) {
  World world;
  ZOR::Broadcaster* broadcaster = world.broadcaster.get();
  // With false only the broadcaster's side is cut, so the listener still reports the link.
  broadcaster->RemoveListener(&world["first"], false);
  EXPECT_FALSE(broadcaster->HasListener(&world["first"]));
  EXPECT_TRUE(world["first"].HasBroadcaster(broadcaster));
  broadcaster->RemoveListener(&world["second"], true);
  EXPECT_FALSE(world["second"].HasBroadcaster(broadcaster));
  broadcaster->RemoveListener(nullptr, true);
  EXPECT_EQ(world.Broadcast(), (Log{"third"}));
}

TEST(Broadcaster, ARelinkedListenerForgetsBothLinksWhenTheBroadcasterGoes) {
  Log log;
  Scripted listener("listener", log);
  auto broadcaster = std::make_unique<ZOR::Broadcaster>();
  const ZOR::Broadcaster* gone = broadcaster.get();
  broadcaster->AddListener(&listener);
  broadcaster->RemoveListener(&listener, false);
  broadcaster->AddListener(&listener);  // the listener now links to it twice
  broadcaster->BroadcastMessage(ZOR::Message());
  EXPECT_EQ(log, (Log{"listener"}));
  // Both of the listener's links have to go here; one left over would point to freed memory.
  broadcaster.reset();
  EXPECT_FALSE(listener.HasBroadcaster(gone));
}  // the listener's destructor must not reach the freed broadcaster

TEST(Broadcaster, AListenerDestroyedFirstLeavesTheBroadcaster) {
  World world;
  // Kept as an address to compare; it is not dereferenced after the erase.
  const Scripted* gone = &world["second"];
  world.listeners.erase("second");
  EXPECT_FALSE(world.broadcaster->HasListener(gone));
  EXPECT_EQ(world.Broadcast(), (Log{"first", "third"}));
}

TEST(Broadcaster, ACopyTakesTheFlagsButNoLinks) {
  World world;
  world.broadcaster->StopBroadcasting();
  world["first"].StopListening();
  ZOR::Broadcaster broadcasterCopy(*world.broadcaster);
  Scripted listenerCopy(world["first"]);
  EXPECT_FALSE(broadcasterCopy.IsBroadcasting());
  EXPECT_FALSE(broadcasterCopy.HasListener(&world["first"]));
  EXPECT_FALSE(listenerCopy.IsListening());
  EXPECT_FALSE(listenerCopy.HasBroadcaster(world.broadcaster.get()));
  // The original is still stopped, so none of its listeners hear anything.
  EXPECT_TRUE(world.Broadcast().empty());
}

}  // namespace
