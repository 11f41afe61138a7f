// How a station utility holds the station it addresses by name.
//
// The station stays alive until the utility lets go, even when a listener or
// another thread disposes it meanwhile: the deletion is deferred to the
// release of the last hold. Each thread publishes the stations it holds in
// slots of its own, which the registry reads before it deletes a station; a
// station that leaves the table while a slot names it waits in the
// registry's retired list until the last hold lets go.
//
// The fast path. Each thread caches the stations it looked up lately; an
// entry is current while the registry's generation, raised whenever a
// station leaves the table, is unchanged. A cached name is held with no lock
// and no atomic read-modify-write: the thread stores the station in its
// slot, then reads the generation; a removal raises the generation, then
// reads the slots. An asymmetric fence between each store and load makes
// sure that one side sees the other's store: either the removal sees the
// slot and defers the deletion, or the thread sees the new generation and
// takes the registry's region instead. Letting go is the same handshake the
// other way round (the slot, then the retired count).
#pragma once

#include <zorfoundation/Messaging.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "foundation/os/AsymmetricFence.h"

namespace ZOR::StationRegistry::detail {

// One thread's cache of stations and its hold slots.
struct ThreadStations {
  static constexpr size_t kCached = 8;  // a power of two: see CacheSlot
  static constexpr size_t kSlots = 16;  // holds nested deeper than this are pinned

  struct Cached {
    UTF8String name;
    Station* station = nullptr;  // null: empty entry
    uint64_t generation = 0;     // the registry's generation when it was filled
  };

  Cached cache[kCached];                     // the owning thread's only
  std::atomic<Station*> slots[kSlots] = {};  // written by the owner, read by the registry
  std::atomic<Station*>* top = slots;        // the first free slot; the owner's only
  ThreadStations* next = nullptr;            // guarded by the registry's region
};

// This thread's block: null before its first hold under the registry's
// region, where the system offers no asymmetric fence, and again once the
// thread has begun to exit. Initial-exec TLS, so the fast path reads it with
// one load from the thread pointer.
extern constinit thread_local ThreadStations* tStations __attribute__((tls_model("initial-exec")));
// Raised under the registry's region whenever a station leaves the table.
extern constinit std::atomic<uint64_t> gGeneration;
// The length of the registry's retired list, stored under its region.
extern constinit std::atomic<size_t> gRetiredCount;

// Deletes the retired stations that no hold names any more.
void CollectRetired();

// The cache entry for a name: its last eight bytes and its length, hashed.
// Names that differ only early share an entry and take turns.
inline size_t CacheSlot(const UTF8String& name) {
  uint64_t key = name.size();
  if (name.size() >= sizeof key) {
    uint64_t last;
    std::memcpy(&last, name.data() + name.size() - sizeof last, sizeof last);
    key ^= last;
  } else {
    for (const char c : name) key = (key << 8) ^ static_cast<unsigned char>(c);
  }
  static_assert(ThreadStations::kCached == 8);
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 61);
}

// a == b, inline and a word at a time: station names are short, and a
// library call would cost more than the comparison.
inline bool SameName(const UTF8String& a, const UTF8String& b) {
  const size_t size = a.size();
  if (b.size() != size) return false;
  const char* const x = a.data();
  const char* const y = b.data();
  if (size < sizeof(uint64_t)) return std::memcmp(x, y, size) == 0;
  auto differ = [&](size_t at) {
    uint64_t u, v;
    std::memcpy(&u, x + at, sizeof u);
    std::memcpy(&v, y + at, sizeof v);
    return u ^ v;
  };
  // Words from the start, and one that ends with the last byte.
  uint64_t difference = differ(0) | differ(size - sizeof(uint64_t));
  for (size_t at = sizeof(uint64_t); at < size - sizeof(uint64_t); at += sizeof(uint64_t)) {
    difference |= differ(at);
  }
  return difference == 0;
}

// Clears a hold slot, then picks up any deletion deferred to it.
inline void LetGo(std::atomic<Station*>& slot) {
  slot.store(nullptr, std::memory_order_release);
  ZORFoundation::os::LightFence();  // the slot, then the retired count
  if (gRetiredCount.load(std::memory_order_relaxed) != 0) CollectRetired();
}

// A hold on one station for the lifetime of the object, taken by one of the
// two Hold calls; used by one thread, on its stack.
class StationHold {
 public:
  StationHold() = default;
  ~StationHold() {
    if (slot_ != nullptr) {
      tStations->top = slot_;  // a thread cannot exit inside a hold
      LetGo(*slot_);
    } else if (station_ != nullptr) {
      Unpin();
    }
  }
  StationHold(const StationHold&) = delete;
  StationHold& operator=(const StationHold&) = delete;

  // The fast path: holds the named station when this thread's cache has it
  // and it is current; false (nothing held) otherwise. Inlined into each
  // utility: the by-name path costs a few nanoseconds.
  [[gnu::always_inline]] bool HoldCached(const UTF8String& name) {
    ThreadStations* const mine = tStations;
    if (mine == nullptr) return false;
    std::atomic<Station*>* const slot = mine->top;
    if (slot == std::end(mine->slots)) return false;
    const ThreadStations::Cached& cached = mine->cache[CacheSlot(name)];
    if (cached.station == nullptr || !SameName(cached.name, name)) return false;
    slot->store(cached.station, std::memory_order_relaxed);
    ZORFoundation::os::LightFence();  // the slot, then the generation
    if (gGeneration.load(std::memory_order_relaxed) != cached.generation) {
      LetGo(*slot);  // stale: a station has left the table since
      return false;
    }
    mine->top = slot + 1;
    station_ = cached.station;
    slot_ = slot;
    return true;
  }
  // The slow path: the station as `FindStation` gives it (created now if
  // need be), held through a slot, and cached, or where no slot is free
  // through a pin. Nothing is held for an unknown name.
  void HoldUnderRegion(const UTF8String& name);

  // The held station; null when nothing is held.
  Station* get() const { return station_; }

 private:
  void Unpin();

  Station* station_ = nullptr;
  std::atomic<Station*>* slot_ = nullptr;  // the slot holding station_; null when pinned
};

}  // namespace ZOR::StationRegistry::detail
