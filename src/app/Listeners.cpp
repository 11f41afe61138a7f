// Subscriptions: a listener that calls a callable, owned by the
// subscription; and the setter of the listener-exception hook.
#include <zorfoundation/app/Listeners.h>

#include "messaging/ListenerExceptions.h"

namespace zorfoundation {
namespace {

class CallableListener final : public ZOR::Listener {
 public:
  explicit CallableListener(Subscription::Callback callback)
      : callback_(std::make_shared<Subscription::Callback>(std::move(callback))) {}

 protected:
  // The callable may reset its own subscription, which destroys this
  // listener: it runs from a reference of its own, and `this` is not
  // touched afterwards.
  void ListenToMessage(const ZOR::Message& message) override {
    const std::shared_ptr<Subscription::Callback> callback = callback_;
    (*callback)(message);
  }

 private:
  std::shared_ptr<Subscription::Callback> callback_;
};

}  // namespace

Subscription::Subscription() noexcept = default;
Subscription::Subscription(std::unique_ptr<ZOR::Listener> listener) noexcept
    : listener_(std::move(listener)) {}
Subscription::Subscription(Subscription&& other) noexcept = default;
Subscription& Subscription::operator=(Subscription&& other) noexcept = default;
Subscription::~Subscription() = default;

void Subscription::Reset() noexcept { listener_.reset(); }

Subscription Subscription::To(ZOR::Broadcaster& broadcaster, Callback callback) {
  auto listener = std::make_unique<CallableListener>(std::move(callback));
  broadcaster.AddListener(listener.get());
  return Subscription(std::move(listener));
}

Subscription Subscription::To(std::string_view stationName, Callback callback,
                              std::error_code& error) {
  const UTF8String name(stationName);
  auto listener = std::make_unique<CallableListener>(std::move(callback));
  // The utility holds the station while it attaches; an unknown name (or a
  // station disposed meanwhile) leaves the listener attached to nothing.
  ZOR::StationUtils::AddListener(name, listener.get());
  const ZOR::Station* station = ZOR::StationRegistry::FindStation(name);
  if (station == nullptr || !listener->HasBroadcaster(station)) {
    error = MakeErrorCode(ZOR::kResultNotFound);
    return {};
  }
  error.clear();
  return Subscription(std::move(listener));
}

void SetListenerExceptionHook(ListenerExceptionHook hook) {
  std::error_code error;
  SetListenerExceptionHook(hook, error);
  if (error) throw std::system_error(error, "cannot set the listener-exception hook");
}

void SetListenerExceptionHook(ListenerExceptionHook hook, std::error_code& error) noexcept {
  if (hook == nullptr) {
    error = std::make_error_code(std::errc::invalid_argument);
    return;
  }
  ListenerExceptionHook none = nullptr;
  if (!ZORFoundation::messaging::gListenerExceptionHook.compare_exchange_strong(
          none, hook, std::memory_order_acq_rel)) {
    error = std::make_error_code(std::errc::operation_not_permitted);
    return;
  }
  error.clear();
}

}  // namespace zorfoundation
