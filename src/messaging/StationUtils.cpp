// Station utilities: one call each on a station addressed by name. The
// station is held until the call returns, so a disposal from a listener or
// another thread cannot delete it while it is in use here; the registry's
// region is taken only when the name is not in this thread's cache.
#include "messaging/StationHold.h"

namespace ZOR::StationUtils {
namespace {

// Out of line, so that the fast path below keeps few registers.
template <class Use>
[[gnu::noinline]] void WithStationUnderRegion(const UTF8String& name, Use use) {
  const StationRegistry::detail::StationHold hold(name);
  if (Station* station = hold.get()) use(*station);
}

template <class Use>
void WithStation(const UTF8String& name, Use use) {
  std::atomic<Station*>* const slot = StationRegistry::detail::HoldCached(name);
  if (slot == nullptr) return WithStationUnderRegion(name, use);
  const StationRegistry::detail::CachedHold hold(slot);
  use(*slot->load(std::memory_order_relaxed));  // this thread's own store
}

}  // namespace

void StartBroadcasting(const UTF8String& name) {
  WithStation(name, [](Station& station) { station.StartBroadcasting(); });
}

void StopBroadcasting(const UTF8String& name) {
  WithStation(name, [](Station& station) { station.StopBroadcasting(); });
}

void BroadcastMessage(const UTF8String& name, const Message& message) {
  WithStation(name, [&](Station& station) { station.BroadcastMessage(message); });
}

void AddListener(const UTF8String& name, Listener* listener) {
  WithStation(name, [&](Station& station) { station.AddListener(listener); });
}

void RemoveListener(const UTF8String& name, Listener* listener) {
  if (listener == nullptr) return;
  WithStation(name, [&](Station& station) { station.RemoveListener(listener, true); });
}

void RetainStation(const UTF8String& name) { StationRegistry::RetainStation(name); }

void ReleaseStation(const UTF8String& name) { StationRegistry::ReleaseStation(name); }

void PostMessageToUIThread(const UTF8String& name, const Message&) {
  StationRegistry::RetainStation(name);
}

void SwitchStation(const UTF8String& from, const UTF8String& to, Listener* listener) {
  if (from.empty() || to.empty() || listener == nullptr) return;
  RemoveListener(from, listener);
  AddListener(to, listener);
}

}  // namespace ZOR::StationUtils
