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

// The bits in which the `Piece`-sized bytes at a + at and b + at differ.
template <class Piece>
uint64_t Differ(const char* a, const char* b, size_t at) {
  Piece u, v;
  std::memcpy(&u, a + at, sizeof u);
  std::memcpy(&v, b + at, sizeof v);
  return u ^ v;
}

// Whether the `size` bytes at a and b differ, inline: station names are
// short, and a library call would cost more than the comparison. Compares
// pieces from the start and one that ends with the last byte, each of the
// widest size that fits.
inline bool BytesDiffer(const char* a, const char* b, size_t size) {
  if (size >= 8) {
    uint64_t difference = Differ<uint64_t>(a, b, size - 8);
    for (size_t at = 0; at < size - 8; at += 8) difference |= Differ<uint64_t>(a, b, at);
    return difference != 0;
  }
  if (size >= 4) return (Differ<uint32_t>(a, b, 0) | Differ<uint32_t>(a, b, size - 4)) != 0;
  if (size >= 2) return (Differ<uint16_t>(a, b, 0) | Differ<uint16_t>(a, b, size - 2)) != 0;
  return size == 1 && a[0] != b[0];
}

// One thread's cache of stations and its hold slots.
struct ThreadStations {
  static constexpr size_t kCached = 8;  // a power of two: see CacheSlot
  static constexpr size_t kSlots = 16;  // holds nested deeper than this are pinned

  // A station looked up lately.
  struct Cached {
    // Whether this entry is for `query` (a name of any length and bytes).
    bool Names(const UTF8String& query) const {
      return query.size() == name.size() && !BytesDiffer(name.data(), query.data(), name.size());
    }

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

// Clears a hold slot, then picks up any deletion deferred to it.
inline void LetGo(std::atomic<Station*>& slot) {
  slot.store(nullptr, std::memory_order_release);
  ZORFoundation::os::LightFence();  // the slot, then the retired count
  if (gRetiredCount.load(std::memory_order_relaxed) != 0) CollectRetired();
}

// The fast path: holds the named station when this thread's cache has it
// and it is current, and returns the slot that holds it; null (nothing held)
// otherwise. Inlined into each utility: the by-name path costs a few
// nanoseconds.
[[gnu::always_inline]] inline std::atomic<Station*>* HoldCached(const UTF8String& name) {
  ThreadStations* const mine = tStations;
  if (mine == nullptr) return nullptr;
  std::atomic<Station*>* const slot = mine->top;
  if (slot == std::end(mine->slots)) return nullptr;
  const ThreadStations::Cached& cached = mine->cache[CacheSlot(name)];
  Station* const station = cached.station;
  const uint64_t generation = cached.generation;
  if (station == nullptr || !cached.Names(name)) return nullptr;
  slot->store(station, std::memory_order_relaxed);
  ZORFoundation::os::LightFence();  // the slot, then the generation
  if (gGeneration.load(std::memory_order_relaxed) != generation) {
    LetGo(*slot);  // stale: a station has left the table since
    return nullptr;
  }
  mine->top = slot + 1;
  return slot;
}

// Frees this thread's top slot (a thread cannot exit inside a hold).
inline void LetGoOfTopSlot(std::atomic<Station*>* slot) {
  tStations->top = slot;
  LetGo(*slot);
}

// Lets go of a hold that HoldCached took, when the scope ends.
class CachedHold {
 public:
  explicit CachedHold(std::atomic<Station*>* slot) : slot_(slot) {}
  ~CachedHold() { LetGoOfTopSlot(slot_); }
  CachedHold(const CachedHold&) = delete;
  CachedHold& operator=(const CachedHold&) = delete;

 private:
  std::atomic<Station*>* const slot_;
};

// The slow path: a hold on the station as `FindStation` gives it (created
// now if need be) for the lifetime of the object, through a slot (and the
// name is cached) or, where no slot is free, through a pin. Nothing is held
// for an unknown name.
class StationHold {
 public:
  explicit StationHold(const UTF8String& name);
  ~StationHold();
  StationHold(const StationHold&) = delete;
  StationHold& operator=(const StationHold&) = delete;

  // The held station; null when nothing is held.
  Station* get() const { return station_; }

 private:
  Station* station_ = nullptr;
  std::atomic<Station*>* slot_ = nullptr;  // the slot holding station_; null when pinned
};

}  // namespace ZOR::StationRegistry::detail
