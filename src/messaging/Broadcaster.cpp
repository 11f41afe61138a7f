// Broadcasters and listeners: the two-way links between them and the
// broadcast walk.
//
// The walk has to survive whatever a listener does while it handles a
// message. Removing or destroying a listener only turns its entry into a
// tombstone (null), so the node the walk stands on never goes away; only the
// outermost of nested walks erases tombstones, so a broadcast started from
// inside a listener cannot erase a node an outer walk stands on; and the
// broadcaster's destructor marks every running walk, so that a walk whose
// broadcaster was destroyed under it returns without touching it again.
#include <zorfoundation/Messaging.h>

#include <cxxabi.h>

#include <algorithm>
#include <iterator>

#include "messaging/ListenerExceptions.h"

namespace ZORFoundation::messaging {
constinit std::atomic<ListenerExceptionHook> gListenerExceptionHook{nullptr};
}  // namespace ZORFoundation::messaging

namespace ZOR {

Message::~Message() = default;

// ---- Broadcaster ----------------------------------------------------------

// One BroadcastMessage running over a broadcaster, on the caller's stack.
// The broadcaster links to it only while it runs: the destructor unlinks it
// on every path on which the broadcaster still exists (GCC cannot see that).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
struct Broadcaster::Walk {
  Walk(Broadcaster& owner, const Message& message)
      : owner(owner), message(message), outer(owner.walks_) {
    owner.walks_ = this;
  }
  ~Walk() {
    if (!ownerGone) owner.walks_ = outer;
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  bool Outermost() const { return outer == nullptr; }

  Broadcaster& owner;
  const Message& message;
  Walk* const outer;       // the walk this one runs inside, if any
  bool ownerGone = false;  // set by the broadcaster's destructor
};
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

// Hands the message to one listener; what it throws goes to the hook, if
// one is set, and no further. What the hook throws is dropped.
void Deliver(Listener& listener, const Message& message) {
  try {
    listener.ProcessMessage(message);
  } catch (const abi::__forced_unwind&) {
    throw;  // a cancelled thread must go on unwinding
  } catch (...) {
    const auto hook =
        ZORFoundation::messaging::gListenerExceptionHook.load(std::memory_order_acquire);
    if (hook == nullptr) return;
    try {
      hook(std::current_exception(), message);
    } catch (const abi::__forced_unwind&) {
      throw;
    } catch (...) {
    }
  }
}

}  // namespace

Broadcaster::~Broadcaster() {
  for (Walk* walk = walks_; walk != nullptr; walk = walk->outer) walk->ownerGone = true;
  for (Listener* listener : listeners_) {
    if (listener != nullptr) listener->RemoveBroadcaster(this);
  }
}

void Broadcaster::BroadcastMessage(const Message& message) {
  if (!broadcasting_ || listeners_.empty()) return;
  Walk walk(*this, message);
  for (auto node = listeners_.begin(); node != listeners_.end();) {
    Listener* listener = *node;
    if (listener == nullptr) {
      node = walk.Outermost() ? listeners_.erase(node) : std::next(node);
      continue;
    }
    if (listener->IsListening()) {
      Deliver(*listener, message);
      if (walk.ownerGone) return;
    }
    ++node;
  }
}

void Broadcaster::AddListener(Listener* listener) {
  if (listener == nullptr || HasListener(listener)) return;
  listeners_.push_front(listener);
  listener->AddBroadcaster(this);
}

void Broadcaster::RemoveListener(Listener* listener, bool tellListener) {
  if (listener == nullptr) return;
  auto entry = std::find(listeners_.begin(), listeners_.end(), listener);
  if (entry != listeners_.end()) *entry = nullptr;
  if (tellListener) listener->RemoveBroadcaster(this);
}

bool Broadcaster::HasListener(const Listener* listener) const {
  return listener != nullptr &&
         std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

void Broadcaster::CleanListeners(std::list<Listener*>&) {}

bool Broadcaster::IsBroadcastingMessage(const Message& message) const {
  for (const Walk* walk = walks_; walk != nullptr; walk = walk->outer) {
    if (&walk->message == &message) return true;
  }
  return false;
}

// ---- Listener -------------------------------------------------------------

Listener::~Listener() {
  for (Broadcaster* broadcaster : broadcasters_) broadcaster->RemoveListener(this, false);
}

void Listener::AddBroadcaster(Broadcaster* broadcaster) {
  if (broadcaster != nullptr) broadcasters_.push_back(broadcaster);
}

void Listener::RemoveBroadcaster(Broadcaster* broadcaster) { broadcasters_.remove(broadcaster); }

bool Listener::HasBroadcaster(const Broadcaster* broadcaster) const {
  return std::find(broadcasters_.begin(), broadcasters_.end(), broadcaster) != broadcasters_.end();
}

void Listener::MessageDispatch(const Message& message) { ListenToMessage(message); }

}  // namespace ZOR
