// zorfoundation — listeners from callables, unsubscribed by their owner's
// destruction, and a hook for the exceptions that listeners throw.
//
// `Subscribe` attaches a callable to a `ZOR::Broadcaster` or to a named
// station (Messaging.h) and returns a `Subscription`; the callable hears
// every message until the subscription is destroyed or reset. Either side
// may go first: a broadcaster or station destroyed before the subscription
// leaves it attached to nothing.
//
//   constexpr ZOR::MessageID kProgress = ZOR::HashMessageTypeNameToMessageID("Progress");
//   ZOR::Broadcaster encoder;
//   int updates = 0;
//   {
//     zorfoundation::Subscription view = zorfoundation::Subscribe(encoder,
//         [&](const ZOR::Message& message) { if (message.Type() == kProgress) ++updates; });
//     encoder.BroadcastMessage(ZOR::Message(kProgress));  // updates == 1
//   }
//   encoder.BroadcastMessage(ZOR::Message(kProgress));    // updates is still 1
//
// An exception that a listener throws stops at the broadcaster, which goes
// on delivering to the others; `SetListenerExceptionHook` lets a program see
// each one.
//
// Errors. Subscribing to a station by a name that is not registered throws
// std::system_error with kResultNotFound in result_category(), or sets that
// code in the overload ending in std::error_code& (which then returns an
// empty subscription). A second SetListenerExceptionHook, or a null hook,
// is refused the same way, with std::errc::operation_not_permitted or
// std::errc::invalid_argument.
//
// Threading. As for every listener: a subscription and what it is attached
// to are used from one thread at a time (its callable runs on the thread
// that broadcasts). The hook may be set from any thread and runs on the
// broadcasting thread.
#pragma once

#include <zorfoundation/app/Errors.h>
#include <zorfoundation/Messaging.h>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace zorfoundation {

// Owns one listener made from a callable; destroying or resetting it
// detaches the listener from wherever it is attached. Move-only.
class ZORFOUNDATION_EXPORT Subscription {
 public:
  // Subscribed to nothing.
  Subscription() noexcept;
  Subscription(Subscription&& other) noexcept;
  Subscription& operator=(Subscription&& other) noexcept;
  ~Subscription();

  // Detaches now; afterwards the subscription is empty.
  void Reset() noexcept;
  // True until Reset (or a move) empties it.
  explicit operator bool() const noexcept { return listener_ != nullptr; }

  // The subscriptions below make these.
  using Callback = std::function<void(const ZOR::Message&)>;
  static Subscription To(ZOR::Broadcaster& broadcaster, Callback callback);
  static Subscription To(std::string_view stationName, Callback callback, std::error_code& error);

 private:
  explicit Subscription(std::unique_ptr<ZOR::Listener> listener) noexcept;

  std::unique_ptr<ZOR::Listener> listener_;
};

// `callable(message)` for every message `broadcaster` sends, until the
// subscription goes.
template <class Callable>
  requires std::invocable<Callable&, const ZOR::Message&>
Subscription Subscribe(ZOR::Broadcaster& broadcaster, Callable&& callable) {
  return Subscription::To(broadcaster, std::forward<Callable>(callable));
}

// The same for the station registered as `stationName` (created now when it
// was registered with a factory and not made yet).
template <class Callable>
  requires std::invocable<Callable&, const ZOR::Message&>
Subscription Subscribe(std::string_view stationName, Callable&& callable, std::error_code& error) {
  return Subscription::To(stationName, std::forward<Callable>(callable), error);
}
template <class Callable>
  requires std::invocable<Callable&, const ZOR::Message&>
Subscription Subscribe(std::string_view stationName, Callable&& callable) {
  std::error_code error;
  Subscription subscription = Subscription::To(stationName, std::forward<Callable>(callable), error);
  if (error) {
    throw std::system_error(error,
                            "cannot subscribe to station '" + std::string(stationName) + "'");
  }
  return subscription;
}

// Sees each exception that a listener throws, with the message it was
// handling, on the broadcasting thread. What the hook itself throws is
// dropped. Settable once per process.
using ListenerExceptionHook = void (*)(std::exception_ptr error, const ZOR::Message& message);
ZORFOUNDATION_EXPORT void SetListenerExceptionHook(ListenerExceptionHook hook);
ZORFOUNDATION_EXPORT void SetListenerExceptionHook(ListenerExceptionHook hook,
                                                   std::error_code& error) noexcept;

}  // namespace zorfoundation
