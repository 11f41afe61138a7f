// The write stream: a buffered, byte-order-aware writer over a 32- or 64-bit
// port.
#include <zorfoundation/IO.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "io/StreamSupport.h"

namespace Korvanta {

using ZOR::kResultInvalidArgument;
using ZOR::kResultSuccess;
using ZOR::kResultWriteFailed;

// Everything a write stream holds. All fields are guarded by `lock`; the
// helpers below expect it held. The buffer [buffer, cursor) holds the bytes
// that belong at portPosition and have not reached the port yet.
struct CWriteStream::State {
  State(CPort* port, CPortEx* port64, bool ownsPort, KorvByteOrdering order, uint32_t bufferSize,
        uint32_t startOffset, bool closePort)
      : bufferSize(std::max(bufferSize, stream::kMinimumBufferSize)),
        buffer(new uint8_t[this->bufferSize]),
        cursor(buffer.get()),
        order(order),
        port(port),
        port64(port64),
        portPosition(startOffset),
        closePort(closePort),
        ownsPort(ownsPort) {}

  ~State() {
    FlushBuffer();
    if (closePort) ClosePort();
    if (ownsPort) {
      ClosePort();
      delete port;
      delete port64;
    }
  }

  uint32_t Buffered() const { return static_cast<uint32_t>(cursor - buffer.get()); }
  uint32_t Room() const { return bufferSize - Buffered(); }
  uint64_t Position() const { return portPosition + Buffered(); }

  void ClosePort() {
    if (port != nullptr) port->Close();
    if (port64 != nullptr) port64->Close();
  }

  // Takes all `count` bytes or, on failure, none of them: the buffer is
  // written out as it is (not topped up with the first new bytes), so that a
  // refused port write never leaves part of the data taken.
  uint32_t WriteBytes(const void* data, uint32_t count) {
    if (data == nullptr) return count == 0 ? kResultSuccess : kResultInvalidArgument;
    const auto* source = static_cast<const uint8_t*>(data);
    if (count > Room()) {
      const uint32_t result = FlushBuffer();
      if (result != kResultSuccess) return result;
      if (count > bufferSize / 2) return WriteToPort(source, count);
    }
    std::memcpy(cursor, source, count);  // the common case: a copy into the buffer
    cursor += count;
    return kResultSuccess;
  }

  // Writes `count` bytes at the port position and advances it, only when all
  // were written. A 32-bit port ends at 4 GiB: bytes beyond are refused
  // rather than wrapped to the start.
  uint32_t WriteToPort(const uint8_t* data, uint64_t count) {
    const uint64_t limit = port != nullptr ? (uint64_t{1} << 32) : UINT64_MAX;
    if (portPosition > limit || count > limit - portPosition) return kResultWriteFailed;
    uint64_t offset = portPosition;
    while (count > 0) {
      const auto chunk = static_cast<int32_t>(std::min<uint64_t>(count, stream::kMaxPortTransfer));
      const uint32_t result = port != nullptr
                                  ? port->Write(static_cast<uint32_t>(offset), chunk, data)
                                  : port64->Write(offset, chunk, data);
      if (result != kResultSuccess) return result;
      offset += static_cast<uint64_t>(chunk);
      data += chunk;
      count -= static_cast<uint64_t>(chunk);
    }
    portPosition = offset;
    return kResultSuccess;
  }

  // Writes the buffer out; on failure the bytes stay buffered.
  uint32_t FlushBuffer() {
    if (Buffered() == 0) return kResultSuccess;
    const uint32_t result = WriteToPort(buffer.get(), Buffered());
    if (result == kResultSuccess) cursor = buffer.get();
    return result;
  }

  uint32_t Flush(bool flushPort) {
    if (Buffered() == 0) return kResultSuccess;
    const uint32_t result = FlushBuffer();
    if (result != kResultSuccess || !flushPort) return result;
    return port != nullptr ? port->Flush() : port64->Flush();
  }

  uint32_t SetPosition(uint64_t position) {
    if (position == Position()) return kResultSuccess;
    const uint32_t result = Flush(true);
    if (result != kResultSuccess) return result;
    portPosition = position;
    return kResultSuccess;
  }

  // Writes one value of type T in the stream's byte order.
  template <class T>
  uint32_t WriteValue(T value) {
    if (order != kKorvLittleEndian) value = stream::Swapped(value);
    if (sizeof value <= Room()) {  // a fixed-size copy into the buffer
      std::memcpy(cursor, &value, sizeof value);
      cursor += sizeof value;
      return kResultSuccess;
    }
    return WriteBytes(&value, sizeof value);
  }

  int32_t referenceCount = 0;
  const uint32_t bufferSize;
  const std::unique_ptr<uint8_t[]> buffer;
  uint8_t* cursor;
  const KorvByteOrdering order;
  CPort* const port;      // exactly one of port and port64 is set
  CPortEx* const port64;
  uint64_t portPosition;  // the port offset of the buffer's first byte
  const bool closePort;
  const bool ownsPort;
  ZOR::CriticalRegion lock;
};

namespace {

using Guard = ZOR::CriticalRegionGuard;

// Zero bytes for PutZeroPadding.
constexpr uint32_t kZeroBlockSize = 4096;
constexpr uint8_t kZeros[kZeroBlockSize] = {};

}  // namespace

CWriteStream::CWriteStream(CPort* port, KorvByteOrdering order, uint32_t bufferSize,
                           uint32_t startOffset, unsigned char closePortWhenDestroyed) {
  std::unique_ptr<CPort> owned(port != nullptr ? port : stream::NewEmptyPort());
  state_ = std::make_unique<State>(owned.get(), nullptr, true, order, bufferSize, startOffset,
                                   closePortWhenDestroyed != 0);
  owned.release();
}

CWriteStream::CWriteStream(CPort& port, KorvByteOrdering order, uint32_t bufferSize,
                           uint32_t startOffset, unsigned char closePortWhenDestroyed)
    : state_(std::make_unique<State>(&port, nullptr, false, order, bufferSize, startOffset,
                                     closePortWhenDestroyed != 0)) {}

CWriteStream::CWriteStream(CPortEx* port, KorvByteOrdering order, uint32_t bufferSize,
                           uint32_t startOffset, unsigned char closePortWhenDestroyed) {
  if (port == nullptr) {
    std::unique_ptr<CPort> empty(stream::NewEmptyPort());
    state_ = std::make_unique<State>(empty.get(), nullptr, true, order, bufferSize, startOffset,
                                     closePortWhenDestroyed != 0);
    empty.release();
    return;
  }
  std::unique_ptr<CPortEx> owned(port);
  state_ = std::make_unique<State>(nullptr, owned.get(), true, order, bufferSize, startOffset,
                                   closePortWhenDestroyed != 0);
  owned.release();
}

CWriteStream::CWriteStream(CPortEx& port, KorvByteOrdering order, uint32_t bufferSize,
                           uint32_t startOffset, unsigned char closePortWhenDestroyed)
    : state_(std::make_unique<State>(nullptr, &port, false, order, bufferSize, startOffset,
                                     closePortWhenDestroyed != 0)) {}

CWriteStream::~CWriteStream() = default;

uint32_t CWriteStream::QueryInterface(const _VGUID& /*iid*/, void** /*out*/) {
  return ZOR::kResultNoInterface;
}

int32_t CWriteStream::AddRef() {
  Guard guard(state_->lock);
  return ++state_->referenceCount;
}

int32_t CWriteStream::Release() {
  int32_t count;
  {
    Guard guard(state_->lock);
    count = --state_->referenceCount;
  }
  delete this;
  return count;
}

bool CWriteStream::FlipBytes() const { return state_->order != kKorvLittleEndian; }

uint32_t CWriteStream::GetPos(uint32_t* pos) const {
  if (pos == nullptr) return ZOR::kResultNullPointer;
  Guard guard(state_->lock);
  *pos = static_cast<uint32_t>(state_->Position());
  return kResultSuccess;
}

uint32_t CWriteStream::GetPosW(uint64_t* pos) const {
  if (pos == nullptr) return ZOR::kResultNullPointer;
  Guard guard(state_->lock);
  *pos = state_->Position();
  return kResultSuccess;
}

uint32_t CWriteStream::SetPos(uint32_t pos) {
  Guard guard(state_->lock);
  return state_->SetPosition(pos);
}

uint32_t CWriteStream::SetPosW(uint64_t pos) {
  Guard guard(state_->lock);
  return state_->SetPosition(pos);
}

uint32_t CWriteStream::PutBool(unsigned char b) { return PutByte(b); }

uint32_t CWriteStream::PutByte(unsigned char b) {
  Guard guard(state_->lock);
  return state_->WriteValue(b);
}

uint32_t CWriteStream::PutShort(int16_t v) {
  Guard guard(state_->lock);
  return state_->WriteValue(v);
}

uint32_t CWriteStream::PutInt(int32_t v) {
  Guard guard(state_->lock);
  return state_->WriteValue(v);
}

uint32_t CWriteStream::PutFloat(float v) {
  Guard guard(state_->lock);
  return state_->WriteValue(v);
}

uint32_t CWriteStream::PutDouble(double v) {
  Guard guard(state_->lock);
  return state_->WriteValue(v);
}

uint32_t CWriteStream::PutZeroPadding(int32_t count) {
  Guard guard(state_->lock);
  // Stops at the first failure: zeros that did not get in must not be
  // followed by a success that hides the gap.
  uint32_t result = kResultSuccess;
  for (uint32_t left = count > 0 ? static_cast<uint32_t>(count) : 0;
       left > 0 && result == kResultSuccess;) {
    const uint32_t chunk = std::min(left, kZeroBlockSize);
    result = state_->WriteBytes(kZeros, chunk);
    left -= chunk;
  }
  return result;
}

uint32_t CWriteStream::Write(uint32_t count, const void* data) {
  Guard guard(state_->lock);
  return state_->WriteBytes(data, count);
}

uint32_t CWriteStream::Flush(unsigned char flushPort) {
  Guard guard(state_->lock);
  return state_->Flush(flushPort != 0);
}

uint32_t VUtilsWriteStringToStream(CWriteStream& stream, const UTF16String& s,
                                   unsigned char terminate) {
  constexpr size_t kChunkUnits = 2048;
  char16_t swapped[kChunkUnits];
  for (size_t done = 0; done < s.size(); done += kChunkUnits) {
    const size_t units = std::min(kChunkUnits, s.size() - done);
    const char16_t* chunk = s.data() + done;
    if (stream.FlipBytes()) {
      std::transform(chunk, chunk + units, swapped, stream::Swapped<char16_t>);
      chunk = swapped;
    }
    const uint32_t result = stream.Write(static_cast<uint32_t>(units * 2), chunk);
    if (result != kResultSuccess) return result;
  }
  return terminate ? stream.PutShort(0) : kResultSuccess;
}

uint32_t WriteBufferToStream(const void* data, uint32_t elementSize, uint32_t elementCount,
                             CWriteStream* stream) {
  if (data == nullptr || stream == nullptr || elementSize == 0 || elementCount == 0 ||
      elementSize > UINT32_MAX / elementCount) {
    return kResultInvalidArgument;
  }
  const uint32_t total = elementSize * elementCount;
  if (!stream->FlipBytes() || elementSize == 1) return stream->Write(total, data);
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[total]);
  if (!scratch) return ZOR::kResultAllocationFailed;
  const auto* source = static_cast<const uint8_t*>(data);
  for (uint32_t offset = 0; offset < total; offset += elementSize) {
    std::reverse_copy(source + offset, source + offset + elementSize, scratch.get() + offset);
  }
  return stream->Write(total, scratch.get());
}

}  // namespace Korvanta

namespace zorfoundation {

WriteStreamLock::WriteStreamLock(Korvanta::CWriteStream& stream)
    : stream_(stream),
      cursor_(&stream.state_->cursor),
      end_(stream.state_->buffer.get() + stream.state_->bufferSize),
      swap_(stream.state_->order != kKorvLittleEndian) {
  stream.state_->lock.Enter();
}

WriteStreamLock::~WriteStreamLock() { stream_.state_->lock.Exit(); }

}  // namespace zorfoundation
