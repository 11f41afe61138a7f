// Broadcasts against a plain loop of virtual calls over the same listeners,
// registry lookups against a plain locked map lookup, and broadcasts by name
// against the same broadcasts through station pointers held beforehand.
#include <zorfoundation/Messaging.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace registry = ZOR::StationRegistry;

class Tally : public ZOR::Listener {
 public:
  uint64_t heard = 0;

 protected:
  void ListenToMessage(const ZOR::Message&) override { ++heard; }
};

// `count` listeners attached to one broadcaster, and the same listeners as
// plain pointers in the order the broadcaster delivers to them.
struct Audience {
  explicit Audience(int64_t count) : listeners(static_cast<size_t>(count)) {
    for (Tally& listener : listeners) broadcaster.AddListener(&listener);
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) inDeliveryOrder.push_back(&*it);
  }
  std::vector<Tally> listeners;
  std::vector<ZOR::Listener*> inDeliveryOrder;
  ZOR::Broadcaster broadcaster;
};

void BM_BroadcastMessage(benchmark::State& state) {
  Audience audience(state.range(0));
  const ZOR::Message message(1);
  for (auto _ : state) audience.broadcaster.BroadcastMessage(message);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BroadcastMessage)->Arg(1)->Arg(10)->Arg(100);

// Baseline: the same per-listener call, from a loop over a vector.
void BM_VirtualCallLoop(benchmark::State& state) {
  Audience audience(state.range(0));
  const ZOR::Message message(1);
  for (auto _ : state) {
    for (ZOR::Listener* listener : audience.inDeliveryOrder) listener->ProcessMessage(message);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VirtualCallLoop)->Arg(1)->Arg(10)->Arg(100);

constexpr int kStations = 1000;

std::vector<UTF8String> StationNames() {
  std::vector<UTF8String> names;
  char name[32];
  for (int i = 0; i < kStations; ++i) {
    std::snprintf(name, sizeof name, "encoder/station %04d", i);
    names.emplace_back(name);
  }
  return names;
}

// The registry holding kStations created stations.
const std::vector<UTF8String>& RegisteredStations() {
  static const std::vector<UTF8String> names = [] {
    std::vector<UTF8String> made = StationNames();
    for (const UTF8String& name : made) {
      registry::RegisterStation(name, nullptr);
      registry::FindStation(name);
    }
    return made;
  }();
  return names;
}

void BM_FindStation(benchmark::State& state) {
  const std::vector<UTF8String>& names = RegisteredStations();
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(registry::FindStation(names[next]));
    next = (next + 7) % names.size();
  }
}
BENCHMARK(BM_FindStation);

// Baseline: a map of the same names looked up under a re-entrant mutex.
void BM_LockedMapFind(benchmark::State& state) {
  const std::vector<UTF8String> names = StationNames();
  std::map<UTF8String, ZOR::Station*> table;
  for (const UTF8String& name : names) table.emplace(name, nullptr);
  std::recursive_mutex mutex;
  size_t next = 0;
  for (auto _ : state) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    benchmark::DoNotOptimize(table.find(names[next]));
    next = (next + 7) % names.size();
  }
}
BENCHMARK(BM_LockedMapFind);

// A broadcast by name to a station with `count` listeners, among kStations.
void BM_StationUtilsBroadcastMessage(benchmark::State& state) {
  const UTF8String& name = RegisteredStations()[kStations / 2];
  std::vector<Tally> listeners(static_cast<size_t>(state.range(0)));
  for (Tally& listener : listeners) ZOR::StationUtils::AddListener(name, &listener);
  const ZOR::Message message(1);
  for (auto _ : state) ZOR::StationUtils::BroadcastMessage(name, message);
  for (Tally& listener : listeners) ZOR::StationUtils::RemoveListener(name, &listener);
}
BENCHMARK(BM_StationUtilsBroadcastMessage)->Arg(1)->Arg(10);

// Baseline: the same station's broadcast through a pointer found beforehand.
void BM_StationPointerBroadcastMessage(benchmark::State& state) {
  ZOR::Station* station = registry::FindStation(RegisteredStations()[kStations / 2]);
  std::vector<Tally> listeners(static_cast<size_t>(state.range(0)));
  for (Tally& listener : listeners) station->AddListener(&listener);
  const ZOR::Message message(1);
  for (auto _ : state) station->BroadcastMessage(message);
  for (Tally& listener : listeners) station->RemoveListener(&listener);
}
BENCHMARK(BM_StationPointerBroadcastMessage)->Arg(1)->Arg(10);

// By name over all kStations names in turn, so that a thread's cache of
// recently used stations rarely has the name: the registry's own lookup.
void BM_StationUtilsBroadcastMessage_AllNames(benchmark::State& state) {
  const std::vector<UTF8String>& names = RegisteredStations();
  const ZOR::Message message(1);
  size_t next = 0;
  for (auto _ : state) {
    ZOR::StationUtils::BroadcastMessage(names[next], message);
    next = (next + 7) % names.size();
  }
}
BENCHMARK(BM_StationUtilsBroadcastMessage_AllNames);

// Baseline: the same stations' broadcasts through pointers found beforehand.
void BM_StationPointerBroadcastMessage_AllNames(benchmark::State& state) {
  std::vector<ZOR::Station*> stations;
  for (const UTF8String& name : RegisteredStations()) stations.push_back(registry::FindStation(name));
  const ZOR::Message message(1);
  size_t next = 0;
  for (auto _ : state) {
    stations[next]->BroadcastMessage(message);
    next = (next + 7) % stations.size();
  }
}
BENCHMARK(BM_StationPointerBroadcastMessage_AllNames);

// ---- The same in a host process -------------------------------------------------
//
// A host application runs many threads, and once a process has had a second
// thread the standard library's reference counts become atomic operations.
// These rows start one thread first, so they must run after the rows above
// (as registered, without random interleaving).

void BM_HostThreads_StationUtilsBroadcastMessage(benchmark::State& state) {
  std::thread([] {}).join();
  BM_StationUtilsBroadcastMessage(state);
}
BENCHMARK(BM_HostThreads_StationUtilsBroadcastMessage)->Arg(1);

void BM_HostThreads_StationPointerBroadcastMessage(benchmark::State& state) {
  BM_StationPointerBroadcastMessage(state);
}
BENCHMARK(BM_HostThreads_StationPointerBroadcastMessage)->Arg(1);

}  // namespace
