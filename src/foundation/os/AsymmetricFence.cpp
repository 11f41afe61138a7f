// The heavy side of the asymmetric fence: Linux membarrier.
#include "foundation/os/AsymmetricFence.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ZORFoundation::os {
namespace {

bool Membarrier(int command) { return syscall(__NR_membarrier, command, 0, 0) == 0; }

}  // namespace

bool PrepareAsymmetricFence() {
  static const bool ready = Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED);
  return ready;
}

void HeavyFence() {
  // Should the expedited command ever fail, the global one (no registration
  // needed) orders every thread too, only more slowly.
  if (!Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED)) Membarrier(MEMBARRIER_CMD_GLOBAL);
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

}  // namespace ZORFoundation::os
