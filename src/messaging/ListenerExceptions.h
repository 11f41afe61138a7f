// Where the exceptions that listeners throw go: the broadcaster catches each
// one and hands it to the process's hook, when one is set.
#pragma once

#include <zorfoundation/app/Listeners.h>

#include <atomic>

namespace ZORFoundation::messaging {

using zorfoundation::ListenerExceptionHook;

// Set once per process (zorfoundation::SetListenerExceptionHook); null until then.
extern constinit std::atomic<ListenerExceptionHook> gListenerExceptionHook;

}  // namespace ZORFoundation::messaging
