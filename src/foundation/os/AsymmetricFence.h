// A fence split in two, for a handshake between a fast path that runs often
// and a slow path that runs rarely (hazard pointers, a Dekker-style flag):
// the fast side stores then loads with only `LightFence()` between, the slow
// side stores then loads with `HeavyFence()` between, and then either the
// slow side sees the fast side's store or the fast side sees the slow side's.
//
// `HeavyFence()` makes every running thread of the process pass a full
// memory barrier (Linux `membarrier`, private expedited), so the light side
// is a mere compiler barrier. Both are valid only once
// `PrepareAsymmetricFence()` has answered true; where the system refuses
// `membarrier` (an old kernel, a sandbox, valgrind) it answers false and the
// caller keeps to its locked path.
#pragma once

#include <atomic>

namespace ZORFoundation::os {

// Registers the process for `HeavyFence()` on the first call; true when the
// pair of fences can be used. Thread-safe; later calls give the same answer.
bool PrepareAsymmetricFence();

// Keeps the compiler from moving memory accesses across it; the heavy side
// supplies the processor's barrier.
inline void LightFence() { std::atomic_signal_fence(std::memory_order_seq_cst); }

// A full barrier on every running thread of the process, and on this one.
void HeavyFence();

}  // namespace ZORFoundation::os
