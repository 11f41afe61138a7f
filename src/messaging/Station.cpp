// Stations and the station registry.
//
// The table and its region are process-wide and built on first use, never
// destroyed: a plug-in's static destructors may still reach the registry
// while the library unloads, and the table must not delete stations then.
//
// Each record owns its station through a shared pointer. The registry drops
// its share when it removes a record (under the region, except in
// Terminate); a station utility running on some thread holds a share of its
// own, so a station disposed under it is deleted when that utility returns
// rather than in the middle of its broadcast.
#include "messaging/StationHold.h"

#include <atomic>
#include <map>
#include <string>

namespace ZOR {

Station::~Station() = default;

void Station::ListenToMessage(const Message& message) {
  if (!IsBroadcastingMessage(message)) Broadcaster::BroadcastMessage(message);
}

Station* DefaultStationFactory(const UTF8String& name) { return new Station(name); }

namespace {

struct StationRecord {
  explicit StationRecord(StationFactory factory) : factory(factory) {}
  explicit StationRecord(Station* readyMade) : station(readyMade) {}

  StationFactory factory = nullptr;   // null for a station registered ready-made
  std::shared_ptr<Station> station;   // null until created
  uint32_t retainCount = 0;
  bool disposePending = false;
};

// Ordered by the bytes of the names, so Terminate deletes in name order.
using StationTable = std::map<UTF8String, StationRecord>;

// sStationDatabaseLock: re-entrant, because deleting a station under it runs
// the station's destructor, which may call back into the registry.
CriticalRegion& StationDatabaseLock() {
  static auto* const region = new CriticalRegion;
  return *region;
}

// Guarded by StationDatabaseLock.
StationTable& Stations() {
  static auto* const table = new StationTable;
  return *table;
}

// Under the lock: the record's station, made by its factory when missing;
// null for an unknown name. The factory runs under the lock and may call
// back into the registry, so the record is looked up again afterwards.
std::shared_ptr<Station> CreatedStation(const UTF8String& name) {
  auto record = Stations().find(name);
  if (record == Stations().end()) return nullptr;
  if (record->second.station) return record->second.station;

  std::shared_ptr<Station> made(record->second.factory(name));
  record = Stations().find(name);
  if (record == Stations().end()) return nullptr;
  if (!record->second.station) record->second.station = std::move(made);
  return record->second.station;
}

// Under the lock: removes the record, then drops the registry's share of its
// station (deleting it unless a station utility still holds it).
void RemoveRecord(StationTable::iterator record) {
  std::shared_ptr<Station> station = std::move(record->second.station);
  Stations().erase(record);
  station.reset();
}

// Under the lock: the record of a created station, or end().
StationTable::iterator CreatedRecord(const UTF8String& name) {
  auto record = Stations().find(name);
  if (record != Stations().end() && !record->second.station) return Stations().end();
  return record;
}

}  // namespace

namespace StationRegistry {

bool RegisterStation(Station* station) {
  if (station == nullptr) return false;
  CriticalRegionGuard guard(StationDatabaseLock());
  if (Stations().count(station->Name()) != 0) return false;
  Stations().try_emplace(station->Name(), station);
  return true;
}

void RegisterStation(const UTF8String& name, StationFactory factory) {
  CriticalRegionGuard guard(StationDatabaseLock());
  Stations().try_emplace(name, factory ? factory : DefaultStationFactory);
}

Station* FindStation(const UTF8String& name) {
  CriticalRegionGuard guard(StationDatabaseLock());
  return CreatedStation(name).get();
}

void RetainStation(const UTF8String& name) {
  CriticalRegionGuard guard(StationDatabaseLock());
  auto record = Stations().find(name);
  if (record != Stations().end()) ++record->second.retainCount;
}

void ReleaseStation(const UTF8String& name) {
  CriticalRegionGuard guard(StationDatabaseLock());
  auto record = CreatedRecord(name);
  if (record == Stations().end()) return;
  if (--record->second.retainCount == 0 && record->second.disposePending) RemoveRecord(record);
}

void DisposeStation(const UTF8String& name) {
  CriticalRegionGuard guard(StationDatabaseLock());
  auto record = CreatedRecord(name);
  if (record == Stations().end()) return;
  if (record->second.retainCount == 0) {
    RemoveRecord(record);
  } else {
    record->second.disposePending = true;
  }
}

void Terminate() {
  StationTable taken;
  {
    CriticalRegionGuard guard(StationDatabaseLock());
    taken.swap(Stations());
  }
  for (auto& [name, record] : taken) record.station.reset();
}

UTF8String UniqueStationID() {
  static constinit std::atomic<uint32_t> counter{0};
  return "Station #" + std::to_string(counter.fetch_add(1, std::memory_order_relaxed) + 1);
}

UTF8String RegisterUniqueStation() {
  CriticalRegionGuard guard(StationDatabaseLock());
  for (;;) {
    UTF8String name = UniqueStationID();
    if (Stations().try_emplace(name, DefaultStationFactory).second) return name;
  }
}

namespace detail {

std::shared_ptr<Station> HoldStation(const UTF8String& name) {
  CriticalRegionGuard guard(StationDatabaseLock());
  return CreatedStation(name);
}

}  // namespace detail
}  // namespace StationRegistry
}  // namespace ZOR
