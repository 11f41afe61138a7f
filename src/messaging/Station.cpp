// Stations, the station registry, and the holds of the station utilities.
//
//   1. Stations and the default factory.
//   2. The registry's state: the table of records under one re-entrant
//      region, built on first use and never destroyed (a plug-in's static
//      destructors may still reach the registry while the library unloads,
//      and the table must not delete stations then).
//   3. Holds (StationHold.h tells how a station utility holds a station):
//      each thread's block of slots, the pins of holds that have no slot,
//      and the retired list of stations out of the table but still held.
//   4. Records: lazy creation and removal.
//   5. The slow paths of StationHold.
//   6. The registry operations.
#include "messaging/StationHold.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/os/AsymmetricFence.h"

namespace ZOR {

// ---- 1. Stations ------------------------------------------------------------

Station::~Station() = default;

void Station::ListenToMessage(const Message& message) {
  if (!IsBroadcastingMessage(message)) Broadcaster::BroadcastMessage(message);
}

Station* DefaultStationFactory(const UTF8String& name) { return new Station(name); }

namespace {

namespace os = ZORFoundation::os;
using StationRegistry::detail::gGeneration;
using StationRegistry::detail::gRetiredCount;
using StationRegistry::detail::ThreadStations;
using StationRegistry::detail::tStations;

// ---- 2. The registry's state ------------------------------------------------

struct StationRecord {
  explicit StationRecord(StationFactory factory) : factory(factory) {}
  explicit StationRecord(Station* readyMade) : station(readyMade) {}

  StationFactory factory = nullptr;  // null for a station registered ready-made
  Station* station = nullptr;        // owned; null until created
  uint32_t retainCount = 0;
  bool disposePending = false;
};

struct Registry {
  // sStationDatabaseLock: re-entrant, because deleting a station under it
  // runs the station's destructor, which may call back into the registry.
  CriticalRegion region;
  // Hashed by name; Terminate sorts the names for its order of deletion.
  std::unordered_map<UTF8String, StationRecord> table;  // guarded by region
  // Stations out of the table that a hold still names; owned.
  std::vector<Station*> retired;  // guarded by region
  // Holds that have no slot: counts per station, guarded by region.
  std::unordered_map<const Station*, uint32_t> pins;
  ThreadStations* threads = nullptr;  // every live thread's block; guarded by region
};

Registry& TheRegistry() {
  static auto* const registry = new Registry;
  return *registry;
}

// ---- 3. Holds -----------------------------------------------------------------

// Set as the thread exits: a hold taken after that (from another
// thread-local destructor) is pinned instead.
thread_local bool tExited = false;

// Owns this thread's block and unlinks it as the thread exits.
class ThreadStationsOwner {
 public:
  void Adopt(ThreadStations* block) { block_ = block; }
  ~ThreadStationsOwner() {
    tExited = true;
    tStations = nullptr;
    if (block_ == nullptr) return;
    Registry& registry = TheRegistry();
    {
      CriticalRegionGuard guard(registry.region);
      ThreadStations** link = &registry.threads;
      while (*link != block_) link = &(*link)->next;
      *link = block_->next;
    }
    delete block_;
  }

 private:
  ThreadStations* block_ = nullptr;
};
thread_local ThreadStationsOwner tOwner;

// Under the region: this thread's block, made and linked on first use; null
// for a thread that is exiting, or where the system offers no asymmetric
// fence (every hold is then a pin).
ThreadStations* ThisThreadsStations(Registry& registry) {
  if (tStations != nullptr || tExited || !os::PrepareAsymmetricFence()) return tStations;
  auto block = std::make_unique<ThreadStations>();
  block->next = registry.threads;
  tOwner.Adopt(block.get());
  registry.threads = block.get();
  return tStations = block.release();
}

// Under the region: every station that a hold names now, sorted.
std::vector<const Station*> HeldStations(const Registry& registry) {
  std::vector<const Station*> held;
  for (const auto& pin : registry.pins) held.push_back(pin.first);
  for (const ThreadStations* thread = registry.threads; thread; thread = thread->next) {
    for (const std::atomic<Station*>& slot : thread->slots) {
      if (const Station* station = slot.load(std::memory_order_acquire)) held.push_back(station);
    }
  }
  std::sort(held.begin(), held.end());
  return held;
}

// Under the region: takes the retired stations that no hold names any more
// out of the retired list, for the caller to delete.
std::vector<Station*> TakeUnheldRetired(Registry& registry) {
  std::vector<Station*>& retired = registry.retired;
  if (retired.empty()) return {};
  const std::vector<const Station*> held = HeldStations(registry);
  const auto stillHeld = std::stable_partition(retired.begin(), retired.end(), [&](Station* s) {
    return !std::binary_search(held.begin(), held.end(), s);
  });
  std::vector<Station*> unheld(retired.begin(), stillHeld);
  retired.erase(retired.begin(), stillHeld);
  gRetiredCount.store(retired.size(), std::memory_order_relaxed);
  return unheld;
}

// Under the region, for stations just taken out of the table: returns those
// that no hold names, for the caller to delete (in the order given); the
// others wait in the retired list for their last hold.
std::vector<Station*> Unhold(Registry& registry, std::vector<Station*> leaving) {
  gGeneration.fetch_add(1, std::memory_order_relaxed);
  if (registry.threads == nullptr && registry.pins.empty()) return leaving;  // nothing is held
  registry.retired.insert(registry.retired.end(), leaving.begin(), leaving.end());
  gRetiredCount.store(registry.retired.size(), std::memory_order_relaxed);
  // The generation and the retired count, then the slots. Threads have
  // slots only where the fence is available; pins are read under the region.
  if (registry.threads != nullptr) os::HeavyFence();
  return TakeUnheldRetired(registry);
}

void DeleteAll(const std::vector<Station*>& stations) {
  for (Station* station : stations) delete station;
}

// ---- 4. Records ---------------------------------------------------------------

using RecordIterator = std::unordered_map<UTF8String, StationRecord>::iterator;

// Under the region: the record's station, made by its factory when missing;
// null for an unknown name. The factory runs under the region and may call
// back into the registry, so the record is looked up again afterwards.
Station* CreatedStation(Registry& registry, const UTF8String& name) {
  auto record = registry.table.find(name);
  if (record == registry.table.end()) return nullptr;
  if (record->second.station != nullptr) return record->second.station;

  std::unique_ptr<Station> made(record->second.factory(name));
  record = registry.table.find(name);
  if (record == registry.table.end()) return nullptr;
  if (record->second.station == nullptr) record->second.station = made.release();
  return record->second.station;
}

// Under the region: the record of a created station, or end().
RecordIterator CreatedRecord(Registry& registry, const UTF8String& name) {
  auto record = registry.table.find(name);
  if (record != registry.table.end() && record->second.station == nullptr) {
    return registry.table.end();
  }
  return record;
}

// Under the region: removes the record and deletes its station, unless a
// station utility still holds it (then its last hold does).
void RemoveRecord(Registry& registry, RecordIterator record) {
  Station* station = record->second.station;
  registry.table.erase(record);
  DeleteAll(Unhold(registry, {station}));
}

}  // namespace

// ---- 5. The slow paths of StationHold ----------------------------------------------

namespace StationRegistry::detail {

constinit thread_local ThreadStations* tStations = nullptr;
constinit std::atomic<uint64_t> gGeneration{0};
constinit std::atomic<size_t> gRetiredCount{0};

void CollectRetired() {
  Registry& registry = TheRegistry();
  std::vector<Station*> unheld;
  {
    CriticalRegionGuard guard(registry.region);
    unheld = TakeUnheldRetired(registry);
  }
  DeleteAll(unheld);
}

StationHold::StationHold(const UTF8String& name) {
  Registry& registry = TheRegistry();
  CriticalRegionGuard guard(registry.region);
  Station* const station = CreatedStation(registry, name);
  if (station == nullptr) return;
  ThreadStations* const mine = ThisThreadsStations(registry);
  if (mine == nullptr || mine->top == std::end(mine->slots)) {
    ++registry.pins[station];
  } else {
    ThreadStations::Cached& cached = mine->cache[CacheSlot(name)];
    cached.name = name;
    cached.station = station;
    cached.generation = gGeneration.load(std::memory_order_relaxed);
    // Under the region, which every removal takes: no fence needed.
    slot_ = mine->top++;
    slot_->store(station, std::memory_order_relaxed);
  }
  station_ = station;
}

StationHold::~StationHold() {
  if (slot_ != nullptr) {
    LetGoOfTopSlot(slot_);
  } else if (station_ != nullptr) {
    {
      Registry& registry = TheRegistry();
      CriticalRegionGuard guard(registry.region);
      auto pin = registry.pins.find(station_);
      if (--pin->second == 0) registry.pins.erase(pin);
    }
    CollectRetired();
  }
}

}  // namespace StationRegistry::detail

// ---- 6. The registry operations -------------------------------------------------

namespace StationRegistry {

bool RegisterStation(Station* station) {
  if (station == nullptr) return false;
  Registry& registry = TheRegistry();
  CriticalRegionGuard guard(registry.region);
  return registry.table.try_emplace(station->Name(), station).second;
}

void RegisterStation(const UTF8String& name, StationFactory factory) {
  Registry& registry = TheRegistry();
  CriticalRegionGuard guard(registry.region);
  registry.table.try_emplace(name, factory ? factory : DefaultStationFactory);
}

Station* FindStation(const UTF8String& name) {
  Registry& registry = TheRegistry();
  CriticalRegionGuard guard(registry.region);
  return CreatedStation(registry, name);
}

void RetainStation(const UTF8String& name) {
  Registry& registry = TheRegistry();
  CriticalRegionGuard guard(registry.region);
  auto record = registry.table.find(name);
  if (record != registry.table.end()) ++record->second.retainCount;
}

void ReleaseStation(const UTF8String& name) {
  Registry& registry = TheRegistry();
  CriticalRegionGuard guard(registry.region);
  auto record = CreatedRecord(registry, name);
  if (record == registry.table.end()) return;
  if (--record->second.retainCount == 0 && record->second.disposePending) {
    RemoveRecord(registry, record);
  }
}

void DisposeStation(const UTF8String& name) {
  Registry& registry = TheRegistry();
  CriticalRegionGuard guard(registry.region);
  auto record = CreatedRecord(registry, name);
  if (record == registry.table.end()) return;
  if (record->second.retainCount == 0) {
    RemoveRecord(registry, record);
  } else {
    record->second.disposePending = true;
  }
}

void Terminate() {
  Registry& registry = TheRegistry();
  std::vector<Station*> unheld;
  {
    CriticalRegionGuard guard(registry.region);
    std::vector<std::pair<const UTF8String*, Station*>> created;
    for (const auto& [name, record] : registry.table) {
      if (record.station != nullptr) created.emplace_back(&name, record.station);
    }
    std::sort(created.begin(), created.end(),
              [](const auto& a, const auto& b) { return *a.first < *b.first; });
    std::vector<Station*> leaving;
    for (const auto& entry : created) leaving.push_back(entry.second);
    registry.table.clear();
    unheld = Unhold(registry, std::move(leaving));
  }
  DeleteAll(unheld);  // in name order, outside the region
}

UTF8String UniqueStationID() {
  static constinit std::atomic<uint32_t> counter{0};
  return "Station #" + std::to_string(counter.fetch_add(1, std::memory_order_relaxed) + 1);
}

UTF8String RegisterUniqueStation() {
  Registry& registry = TheRegistry();
  CriticalRegionGuard guard(registry.region);
  for (;;) {
    UTF8String name = UniqueStationID();
    if (registry.table.try_emplace(name, DefaultStationFactory).second) return name;
  }
}

}  // namespace StationRegistry
}  // namespace ZOR
