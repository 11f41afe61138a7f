// Subscriptions from lambdas on broadcasters and named stations, whichever
// side goes first, and the hook that sees what listeners throw.
#include <zorfoundation/app/Listeners.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using zorfoundation::Subscribe;
using zorfoundation::Subscription;

// Message type that the tests broadcast. The listeners are lambdas whose effects land in local
// variables, and a Subscription's lifetime decides whether its lambda is still called. The tests
// end that lifetime by scope, move, Reset, loss of the broadcaster or station, and from inside the
// callback itself. The last test installs a process-wide exception hook, which cannot be replaced
// afterwards.
constexpr ZOR::MessageID kStep = ZOR::HashMessageTypeNameToMessageID("ListenersTest.Step");

TEST(ListenersTest, ASubscriptionHearsUntilItGoesWhicheverSideGoesFirst) {
  std::vector<std::string> heard;
  const auto note = [&](const char* who) {
    // `who` is captured by value because the parameter is gone once `note` returns; `heard`
    // outlives the subscriptions and is captured by reference.
    return [&heard, who](const ZOR::Message& m) {
      if (m.Type() == kStep) heard.push_back(who);
    };
  };
  auto broadcaster = std::make_unique<ZOR::Broadcaster>();
  Subscription first = Subscribe(*broadcaster, note("first"));
  {
    Subscription second = Subscribe(*broadcaster, note("second"));
    broadcaster->BroadcastMessage(ZOR::Message(kStep));
  }
  broadcaster->BroadcastMessage(ZOR::Message(kStep));
  // The newest subscription is called first, so the first broadcast gives "second", "first"; the
  // next one finds only "first" left.
  EXPECT_EQ(heard, (std::vector<std::string>{"second", "first", "first"}));

  Subscription moved = std::move(first);
  EXPECT_FALSE(first);
  EXPECT_TRUE(moved);
  broadcaster.reset();  // the broadcaster goes first
  // Reset runs after the broadcaster is destroyed, so it must cope with having nothing left to
  // unsubscribe from.
  moved.Reset();
  EXPECT_FALSE(moved);
}

TEST(ListenersTest, AStationIsSubscribedByNameAndAnUnknownNameIsRefused) {
  const UTF8String name = ZOR::StationRegistry::RegisterUniqueStation();
  int heard = 0;
  {
    Subscription subscription = Subscribe(name, [&](const ZOR::Message&) { ++heard; });
    ZOR::StationUtils::BroadcastMessage(name, ZOR::Message(kStep));
  }
  ZOR::StationUtils::BroadcastMessage(name, ZOR::Message(kStep));
  EXPECT_EQ(heard, 1);

  // The station disposed (deleted) while subscribed: the subscription then
  // goes quietly.
  Subscription kept = Subscribe(name, [&](const ZOR::Message&) { ++heard; });
  ZOR::StationRegistry::DisposeStation(name);
  kept.Reset();

  std::error_code error;
  EXPECT_FALSE(Subscribe(name, [](const ZOR::Message&) {}, error));
  EXPECT_EQ(error, zorfoundation::MakeErrorCode(ZOR::kResultNotFound));
  EXPECT_THROW(Subscribe("ListenersTest.nowhere", [](const ZOR::Message&) {}), std::system_error);
}

TEST(ListenersTest, ACallableMayEndItsOwnSubscription) {
  ZOR::Broadcaster broadcaster;
  Subscription self;
  auto counted = std::make_shared<int>(0);
  // `counted` is captured by value, so the callable holds its own share; `self` has to be a
  // reference, since it is assigned only after the lambda is made.
  self = Subscribe(broadcaster, [&self, counted](const ZOR::Message&) {
    self.Reset();  // destroys the listener that is calling
    ++*counted;    // its captures are still there
  });
  broadcaster.BroadcastMessage(ZOR::Message(kStep));
  broadcaster.BroadcastMessage(ZOR::Message(kStep));
  EXPECT_EQ(*counted, 1);
  // Back to one owner: the callable and its captures were released once the call had returned.
  EXPECT_EQ(counted.use_count(), 1);
}

// A global, because the hook is a plain function and can capture nothing.
std::vector<std::string> gSeen;
void RecordHook(std::exception_ptr error, const ZOR::Message& message) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    // The comparison prints as 1 or 0, so " at 1" means the hook was given the message being
    // delivered.
    gSeen.push_back(std::string(e.what()) + " at " + std::to_string(message.Type() == kStep));
  } catch (...) {
    gSeen.push_back("something at " + std::to_string(message.Type() == kStep));
  }
  // Thrown on each call, so the test below passes only if this exception does not escape from
  // BroadcastMessage.
  throw std::logic_error("the hook's own exception is dropped");
}

TEST(ListenersTest, TheHookSeesWhatListenersThrowAndIsSetOncePerProcess) {
  ZOR::Broadcaster broadcaster;
  int after = 0;
  Subscription counting = Subscribe(broadcaster, [&](const ZOR::Message&) { ++after; });
  Subscription throwing =
      Subscribe(broadcaster, [](const ZOR::Message&) { throw std::runtime_error("bad frame"); });
  Subscription other = Subscribe(broadcaster, [](const ZOR::Message&) { throw 42; });

  broadcaster.BroadcastMessage(ZOR::Message(kStep));  // no hook yet: dropped
  EXPECT_TRUE(gSeen.empty());
  // No other test in this process may install a hook earlier, or this call would throw.
  zorfoundation::SetListenerExceptionHook(RecordHook);
  broadcaster.BroadcastMessage(ZOR::Message(kStep));
  // Delivery runs newest first: the thrown 42 is not a std::exception and gives "something", then
  // comes "bad frame". The counting listener is last, so it runs only if both throws were
  // contained.
  EXPECT_EQ(gSeen, (std::vector<std::string>{"something at 1", "bad frame at 1"}));
  EXPECT_EQ(after, 2) << "delivery stopped at a throwing listener";

  std::error_code error;
  zorfoundation::SetListenerExceptionHook(RecordHook, error);
  EXPECT_EQ(error, std::errc::operation_not_permitted);
  zorfoundation::SetListenerExceptionHook(nullptr, error);
  // Null is reported as a bad argument even though a hook is already installed.
  EXPECT_EQ(error, std::errc::invalid_argument);
  EXPECT_THROW(zorfoundation::SetListenerExceptionHook(RecordHook), std::system_error);
}

}  // namespace
