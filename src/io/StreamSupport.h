// What the read and write streams share: buffer limits, the stand-in for a
// missing port, and byte swapping of typed values.
#pragma once

#include <zorfoundation/IO.h>

#include <cstdint>

namespace Korvanta::stream {

// The smallest buffer a stream uses, so that every typed value fits and a
// peeked byte can always be put back.
inline constexpr uint32_t kMinimumBufferSize = 8;

// The largest transfer handed to a port in one call (its counts are int32_t).
inline constexpr uint32_t kMaxPortTransfer = 1u << 30;

// What a stream built over a null port uses instead: an empty read-only
// memory port, which refuses every read and write.
inline CPort* NewEmptyPort() { return new CStaticRamFilePort(nullptr, 0, kAccessRead, 0); }

// The value with its bytes in reverse order: 0x0102 => 0x0201 (the same
// swap that the inline paths of the stream locks make).
using zorfoundation::detail::Swapped;

}  // namespace Korvanta::stream
