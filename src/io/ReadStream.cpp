// The read stream: a buffered, byte-order-aware reader over a 32-bit port.
#include <zorfoundation/IO.h>

#include <algorithm>
#include <cstring>

#include "io/StreamSupport.h"

namespace Korvanta {

using ZOR::kResultInvalidArgument;
using ZOR::kResultReadFailed;
using ZOR::kResultSuccess;

// Everything a read stream holds. All fields are guarded by `lock`; the
// helpers below expect it held.
//
// The buffer holds the port bytes [windowStart, portPosition) in
// [buffer, dataEnd); the next byte to hand out is at `cursor`.
struct CReadStream::State {
  // Parameters share their names with the fields, hence this->bufferSize for the allocation: the
  // plain name would be the unclamped argument. The buffer starts empty, so the first read goes to
  // the port at startOffset.
  State(CPort* port, bool ownsPort, KorvByteOrdering order, uint32_t bufferSize,
        uint32_t startOffset, bool closePort)
      : bufferSize(std::max(bufferSize, stream::kMinimumBufferSize)),
        buffer(new uint8_t[this->bufferSize]),
        cursor(buffer.get()),
        dataEnd(buffer.get()),
        order(order),
        port(port),
        portPosition(startOffset),
        portSize(port->Size()),
        closePort(closePort),
        ownsPort(ownsPort) {}

  // An owned port is closed and deleted here; a borrowed one is closed only if closePort asks for
  // it, and must still be alive at this point.
  ~State() {
    if (closePort) port->Close();
    if (ownsPort) {
      port->Close();
      delete port;
    }
  }

  uint32_t Buffered() const { return static_cast<uint32_t>(dataEnd - cursor); }
  // Example: with portPosition 164 and 64 bytes in the buffer, the window starts at 100. If 44 of
  // those bytes are unread, Position() is 120.
  uint32_t WindowStart() const {
    return portPosition - static_cast<uint32_t>(dataEnd - buffer.get());
  }
  uint32_t Position() const { return portPosition - Buffered(); }
  // Must not be used alone to drop unread bytes that still matter: Position() jumps forward to
  // portPosition.
  void Empty() { cursor = dataEnd = buffer.get(); }

  // Moves the stream to `position` of a random-access port, dropping the buffer.
  void Restart(uint32_t position) {
    portPosition = position;
    Empty();
  }

  // Reads exactly count bytes or returns an error. A null destination is accepted only for a count
  // of zero.
  uint32_t ReadBytes(void* destination, uint32_t count) {
    if (destination == nullptr) return count == 0 ? kResultSuccess : kResultInvalidArgument;
    if (count <= Buffered()) {  // the common case: a copy from the buffer
      std::memcpy(destination, cursor, count);
      cursor += count;
      return kResultSuccess;
    }
    // Saved before the port is touched, because ReadThroughPort moves both the cursor and
    // portPosition.
    const uint32_t start = Position();
    const uint32_t result = ReadThroughPort(static_cast<uint8_t*>(destination), count);
    // A failed read on a random-access port leaves the stream where it was, although the
    // destination may be partly overwritten. A sequential port cannot go back, so bytes already
    // taken from it stay consumed.
    if (result != kResultSuccess && !port->IsSequential()) Restart(start);
    return result;
  }

  // Hands out the buffered bytes, then either reads a large remainder
  // straight into the destination or refills the buffer, until done.
  uint32_t ReadThroughPort(uint8_t* destination, uint32_t count) {
    // It loops because one refill may deliver less than asked when a sequential port returns a
    // short read.
    for (;;) {
      const uint32_t taken = std::min(count, Buffered());
      std::memcpy(destination, cursor, taken);
      cursor += taken;
      destination += taken;
      count -= taken;
      if (count == 0) return kResultSuccess;
      // With a 64-byte buffer, a remainder of 33 bytes goes straight to the destination and one of
      // 32 goes through Refill. This also keeps the count given to Refill within the buffer size.
      if (count > bufferSize / 2) return ReadDirect(destination, count);
      const uint32_t result = Refill(count);
      if (result != kResultSuccess) return result;
    }
  }

  // Reads past the buffer, which is consumed and left empty, so that the
  // buffered window still ends at the port position.
  uint32_t ReadDirect(uint8_t* destination, uint32_t count) {
    Empty();
    // Refused before any transfer, so that portPosition cannot wrap to the start of the port.
    if (count > UINT32_MAX - portPosition) return kResultReadFailed;  // past 4 GiB
    while (count > 0) {
      const uint32_t chunk = std::min(count, stream::kMaxPortTransfer);
      const uint32_t result = port->Read(portPosition, static_cast<int32_t>(chunk), destination);
      if (result != kResultSuccess) return result;
      // Advanced after each chunk; if a later chunk fails, ReadBytes winds a random-access port
      // back.
      portPosition += chunk;
      destination += chunk;
      count -= chunk;
    }
    return kResultSuccess;
  }

  // Fills the buffer from the port position: as much as the buffer holds and
  // the port has, but at least `needed` bytes, or an error.
  uint32_t Refill(uint32_t needed) {
    // Emptied first so that a failed refill leaves a consistent state: no buffered bytes and
    // portPosition unchanged.
    Empty();
    const uint32_t available = portPosition < portSize ? portSize - portPosition : 0;
    // Example: port size 100, position 90, 4 bytes needed and a 64-byte buffer give a length of
    // 10. At position 98 only 2 are available, so the length becomes 4 and the port itself decides
    // whether to refuse. Reading just the 2 bytes would hide the shortage.
    uint32_t length = std::min(std::max(available, needed), bufferSize);
    length = std::min(length, UINT32_MAX - portPosition);
    if (length == 0) return kResultReadFailed;
    uint32_t result;
    if (port->IsSequential()) {
      int32_t actual = 0;
      result = port->ReadSequential(portPosition, static_cast<int32_t>(length), actual,
                                    buffer.get());
      // The port's count is not taken at face value: a negative one becomes 0, and one above the
      // request is cut to it, so dataEnd stays inside the buffer.
      length = std::min(length, static_cast<uint32_t>(std::max(actual, 0)));
      // Success with no bytes has to become an error, or ReadThroughPort would loop for ever.
      if (result == kResultSuccess && length == 0) result = kResultReadFailed;
    } else {
      result = port->Read(portPosition, static_cast<int32_t>(length), buffer.get());
    }
    if (result != kResultSuccess) return result;
    // dataEnd and portPosition move together, which keeps the window ending at the port position.
    dataEnd = buffer.get() + length;
    portPosition += length;
    return kResultSuccess;
  }

  uint32_t SetPosition(uint32_t position) {
    // Inside the window a seek only moves the cursor, in either direction and on sequential ports
    // too. With a window from 100 to 164, position 120 puts the cursor 20 bytes in; 164 itself is
    // allowed and leaves nothing buffered.
    if (position >= WindowStart() && position <= portPosition) {
      cursor = buffer.get() + (position - WindowStart());
      return kResultSuccess;
    }
    if (!port->IsSequential()) {
      // A seek exactly to the end is allowed; the next read is what fails.
      if (position > portSize) return kResultReadFailed;
      Restart(position);
      return kResultSuccess;
    }
    if (position < portPosition) return ZOR::kResultBackwardSeekSequential;
    const uint32_t result = SkipSequential(position);
    // Needed on failure as well: SkipSequential used the buffer as scratch space, so its contents
    // no longer match the window. After an error the stream stands where the skipping stopped.
    Empty();
    return result;
  }

  // A sequential port reaches `position` by reading up to it.
  uint32_t SkipSequential(uint32_t position) {
    while (portPosition < position) {
      const uint32_t chunk = std::min(bufferSize, position - portPosition);
      int32_t actual = 0;
      const uint32_t result =
          port->ReadSequential(portPosition, static_cast<int32_t>(chunk), actual, buffer.get());
      if (result != kResultSuccess) return result;
      if (actual <= 0) return kResultReadFailed;
      // A short read just means another round; the offset counts only bytes really delivered.
      portPosition += std::min(chunk, static_cast<uint32_t>(actual));
    }
    return kResultSuccess;
  }

  // Changes only the buffered copy, never the port. It does nothing when the cursor is at the
  // start of the buffer, for instance straight after a seek that emptied it.
  void PutBack(unsigned char byte) {
    if (cursor == buffer.get()) return;
    *--cursor = byte;
  }

  // Reads one value of type T in the stream's byte order into *out. A value
  // inside the buffer is a fixed-size copy; anything else takes ReadBytes.
  template <class T>
  uint32_t ReadValue(T* out) {
    // On any failure *out is left untouched, since the value is assembled in a local first.
    if (out == nullptr) return kResultInvalidArgument;
    T value{};
    if (sizeof value <= Buffered()) {
      std::memcpy(&value, cursor, sizeof value);
      cursor += sizeof value;
    } else {
      const uint32_t result = ReadBytes(&value, sizeof value);
      if (result != kResultSuccess) return result;
    }
    *out = order != kKorvLittleEndian ? stream::Swapped(value) : value;
    return kResultSuccess;
  }

  int32_t referenceCount = 1;
  // Must stay declared before buffer, and buffer before cursor and dataEnd: fields are initialized
  // in declaration order and each of these uses an earlier one.
  const uint32_t bufferSize;
  const std::unique_ptr<uint8_t[]> buffer;
  uint8_t* cursor;
  uint8_t* dataEnd;
  const KorvByteOrdering order;
  CPort* const port;
  uint32_t portPosition;  // the port offset of dataEnd
  // Read once at construction; Refill and SetPosition use this value even if the port grows later.
  const uint32_t portSize;
  const bool closePort;
  const bool ownsPort;
  ZOR::CriticalRegion lock;
};

namespace {

using Guard = ZOR::CriticalRegionGuard;

}  // namespace

CReadStream::CReadStream(CPort* port, KorvByteOrdering order, uint32_t bufferSize,
                         uint32_t startOffset, unsigned char closePortWhenDestroyed) {
  // Holds the port until State is complete. If building State throws, ~State does not run, and
  // this pointer deletes the port instead.
  std::unique_ptr<CPort> owned(port != nullptr ? port : stream::NewEmptyPort());
  state_ = std::make_unique<State>(owned.get(), true, order, bufferSize, startOffset,
                                   closePortWhenDestroyed != 0);
  // From here on State owns the port; without the release it would be deleted twice.
  owned.release();
}

// The caller keeps ownership of this port, which must outlive the stream.
CReadStream::CReadStream(CPort& port, KorvByteOrdering order, uint32_t bufferSize,
                         uint32_t startOffset, unsigned char closePortWhenDestroyed)
    : state_(std::make_unique<State>(&port, false, order, bufferSize, startOffset,
                                     closePortWhenDestroyed != 0)) {}

CReadStream::~CReadStream() = default;

uint32_t CReadStream::QueryInterface(const _VGUID& /*iid*/, void** /*out*/) {
  return ZOR::kResultNoInterface;
}

int32_t CReadStream::AddRef() {
  Guard guard(state_->lock);
  return ++state_->referenceCount;
}

int32_t CReadStream::Release() {
  int32_t count;
  {
    Guard guard(state_->lock);
    count = --state_->referenceCount;
  }
  delete this;
  return count;
}

// Needs no lock, because order is const.
bool CReadStream::FlipBytes() const { return state_->order != kKorvLittleEndian; }

uint32_t CReadStream::GetPos(uint32_t* pos) const {
  if (pos == nullptr) return kResultInvalidArgument;
  Guard guard(state_->lock);
  *pos = state_->Position();
  return kResultSuccess;
}

uint32_t CReadStream::SetPos(uint32_t pos) {
  Guard guard(state_->lock);
  return state_->SetPosition(pos);
}

// Any nonzero byte reads as 1. Unlike the typed reads below, a failure stores 0 in *out.
uint32_t CReadStream::ReadBool(unsigned char* out) const {
  if (out == nullptr) return kResultInvalidArgument;
  Guard guard(state_->lock);
  unsigned char byte = 0;
  const uint32_t result = state_->ReadBytes(&byte, 1);
  *out = byte != 0 ? 1 : 0;
  return result;
}

uint32_t CReadStream::ReadByte(unsigned char* out) const {
  Guard guard(state_->lock);
  return state_->ReadValue(out);
}

uint32_t CReadStream::ReadShort(int16_t* out) const {
  Guard guard(state_->lock);
  return state_->ReadValue(out);
}

uint32_t CReadStream::ReadInt(int32_t* out) const {
  Guard guard(state_->lock);
  return state_->ReadValue(out);
}

uint32_t CReadStream::ReadFloat(float* out) const {
  Guard guard(state_->lock);
  return state_->ReadValue(out);
}

uint32_t CReadStream::ReadDouble(double* out) const {
  Guard guard(state_->lock);
  return state_->ReadValue(out);
}

// Asks the port afresh, so the answer can differ from the portSize that bounds seeks.
uint32_t CReadStream::GetSize(uint32_t* size) const {
  if (size == nullptr) return kResultInvalidArgument;
  Guard guard(state_->lock);
  *size = state_->port->Size();
  return kResultSuccess;
}

uint32_t CReadStream::Read(uint32_t count, void* buffer) const {
  Guard guard(state_->lock);
  return state_->ReadBytes(buffer, count);
}

uint32_t CReadStream::Skip(uint32_t count) {
  Guard guard(state_->lock);
  State& s = *state_;
  if (count <= s.Buffered()) {
    s.cursor += count;
    return kResultSuccess;
  }
  const uint32_t position = s.Position();
  // Near 4 GiB the sum would wrap: position 4294967290 plus 10 would become 4, a seek backward.
  if (count > UINT32_MAX - position) return kResultReadFailed;
  return s.SetPosition(position + count);
}

uint32_t CReadStream::PutBackByte(unsigned char b) {
  Guard guard(state_->lock);
  state_->PutBack(b);
  return kResultSuccess;
}

uint32_t CReadStream::PeekByte(unsigned char* out) {
  if (out == nullptr) return kResultInvalidArgument;
  Guard guard(state_->lock);
  unsigned char byte = 0;
  const uint32_t result = state_->ReadBytes(&byte, 1);
  // The put-back always finds room, because a successful one-byte read leaves the cursor at least
  // one past the buffer's start, even after a refill.
  if (result == kResultSuccess) state_->PutBack(byte);
  *out = byte;
  return result;
}

// Reads up to a zero unit, which is consumed but not stored, or until maxUnits units are in.
// Reaching the limit without a zero is still success, and whatever follows stays unread.
uint32_t VUtilsReadStringFromStream(CReadStream& stream, UTF16String& out, uint32_t maxUnits) {
  if (maxUnits == 0) return kResultInvalidArgument;
  UTF16String units;
  uint32_t result = kResultSuccess;
  zorfoundation::ReadStreamLock locked(stream);  // once for all the units
  for (uint32_t i = 0; i < maxUnits; ++i) {
    int16_t unit = 0;
    result = locked.ReadShort(&unit);
    if (result != kResultSuccess || unit == 0) break;
    units.push_back(static_cast<char16_t>(unit));
  }
  // Done on errors too: out then holds the units read before the failure.
  out = std::move(units);
  return result;
}

}  // namespace Korvanta

namespace zorfoundation {

// Keeps the addresses of the stream's cursor and dataEnd, not their values, so refills made while
// the lock is held stay visible. Only addresses and the constant order are read before Enter. The
// stream must outlive this object.
ReadStreamLock::ReadStreamLock(const Korvanta::CReadStream& stream)
    : stream_(stream),
      cursor_(&stream.state_->cursor),
      end_(&stream.state_->dataEnd),
      swap_(stream.state_->order != kKorvLittleEndian) {
  stream.state_->lock.Enter();
}

ReadStreamLock::~ReadStreamLock() { stream_.state_->lock.Exit(); }

}  // namespace zorfoundation
