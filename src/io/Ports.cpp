// The port bases, their factories, and the memory port.
#include <zorfoundation/IO.h>

#include <cstring>
#include <new>

#include "foundation/os/SystemCalls.h"

namespace Korvanta {
namespace {

// Makes a file port and opens it; any failure, thrown or returned, gives an
// empty handle.
template <class Port, class Char>
std::unique_ptr<Port> OpenedFilePort(const Char* path, AccessMode mode) {
  // make_unique can throw as well as Open, so both stay inside the try. A port whose Open failed
  // is destroyed by the unique_ptr on the way out.
  try {
    auto port = std::make_unique<Port>(mode, 0);
    if (port->Open(path) != ZOR::kResultSuccess) return nullptr;  // Open recorded why
    return port;
  } catch (...) {
    // Whatever was thrown is reported as ENOMEM; the exception never leaves this function.
    return ZORFoundation::os::Failed(nullptr, ENOMEM);
  }
}

// The port keeps the pointer and copies nothing, so the block must outlive the handle. The nothrow
// new turns a failed allocation into an empty handle instead of an exception.
PortHandle RamPort(void* base, uint32_t size, AccessMode mode) {
  return PortHandle(new (std::nothrow) CStaticRamFilePort(base, size, mode, 0));
}

}  // namespace

// ---- CPort -------------------------------------------------------------------

CPort::CPort(AccessMode mode, unsigned char deleteWhenDestroyed)
    : accessMode_(mode), deleteWhenDestroyed_(deleteWhenDestroyed) {}

CPort::~CPort() = default;

uint32_t CPort::Flush() { return ZOR::kResultSuccess; }

// Ports are random access unless a subclass says otherwise. The read stream relies on this answer
// to decide whether it may seek by simply changing its offset.
bool CPort::IsSequential() const { return false; }

// The fallback for ports without partial reads: it is all or nothing. A request for 100 bytes sets
// actualCount to 100 on success and to 0 on any error, even if Read had already touched the
// buffer.
uint32_t CPort::ReadSequential(uint32_t offset, int32_t count, int32_t& actualCount,
                               void* buffer) const {
  const uint32_t result = Read(offset, count, buffer);
  actualCount = result == ZOR::kResultSuccess ? count : 0;
  return result;
}

PortHandle CPort::FilePort(const char* path, AccessMode mode) {
  return OpenedFilePort<CFilePort>(path, mode);
}

PortHandle CPort::FilePort(const char16_t* path, AccessMode mode) {
  return OpenedFilePort<CFilePort>(path, mode);
}

// Neither argument is checked here. A null base still gives a port, but one whose reads and writes
// are all refused by InBlock.
PortHandle CPort::StaticRamPort(void* base, uint32_t size) {
  return RamPort(base, size, kAccessReadWrite);
}

PortHandle CPort::ReadOnlyRamPort(const void* base, uint32_t size) {
  // The block stays constant: the port refuses every Write in kAccessRead.
  return RamPort(const_cast<void*>(base), size, kAccessRead);
}

// ---- CPortEx -----------------------------------------------------------------

CPortEx::CPortEx(AccessMode mode, unsigned char deleteWhenDestroyed)
    : accessMode_(mode), deleteWhenDestroyed_(deleteWhenDestroyed) {}

CPortEx::~CPortEx() = default;

uint32_t CPortEx::Flush() { return ZOR::kResultSuccess; }

bool CPortEx::IsSequential() const { return false; }

// Same all-or-nothing rule as in CPort, with a 64-bit offset and a 64-bit actual count.
uint32_t CPortEx::ReadSequential(uint64_t offset, int32_t count, uint64_t& actualCount,
                                 void* buffer) const {
  const uint32_t result = Read(offset, count, buffer);
  actualCount = result == ZOR::kResultSuccess ? static_cast<uint64_t>(count) : 0;
  return result;
}

PortExHandle CPortEx::FilePort(const char* path, AccessMode mode) {
  return OpenedFilePort<CFilePortEx>(path, mode);
}

PortExHandle CPortEx::FilePort(const char16_t* path, AccessMode mode) {
  return OpenedFilePort<CFilePortEx>(path, mode);
}

// ---- CStaticRamFilePort --------------------------------------------------------

CStaticRamFilePort::CStaticRamFilePort(void* base, uint32_t size, AccessMode mode,
                                       unsigned char deleteWhenDestroyed)
    : CPort(mode, deleteWhenDestroyed), base_(base), size_(size) {}

// Leaves the block alone, since the port only borrowed it.
CStaticRamFilePort::~CStaticRamFilePort() = default;

uint32_t CStaticRamFilePort::Size() const { return size_; }

// The block cannot grow or shrink: the new size is ignored, size_ stays as it was, and the call
// still succeeds.
uint32_t CStaticRamFilePort::Size(uint32_t /*newSize*/) { return ZOR::kResultSuccess; }

// There is nothing to release, so the port stays readable after Close.
uint32_t CStaticRamFilePort::Close() { return ZOR::kResultSuccess; }

// Tests the range without adding offset and count, which could wrap. With size_ 100 and offset 90,
// a count of 10 passes and 11 fails. The check offset <= size_ must come before the subtraction,
// or size_ - offset would wrap to a huge number. Counts of zero or less are refused.
bool CStaticRamFilePort::InBlock(uint32_t offset, int32_t count) const {
  return base_ != nullptr && count >= 1 && offset <= size_ &&
         static_cast<uint32_t>(count) <= size_ - offset;
}

uint32_t CStaticRamFilePort::Read(uint32_t offset, int32_t count, void* buffer) const {
  if (buffer == nullptr || !InBlock(offset, count)) {
    return ZORFoundation::os::Failed(ZOR::kResultInvalidArgument, 0);
  }
  // memmove, because the caller's buffer may overlap the block itself.
  std::memmove(buffer, static_cast<const char*>(base_) + offset, static_cast<size_t>(count));
  return ZOR::kResultSuccess;
}

uint32_t CStaticRamFilePort::Write(uint32_t offset, int32_t count, const void* data) {
  // All checks come before the copy, so a refused write changes no byte of the block.
  if (data == nullptr || GetAccessMode() == kAccessRead || !InBlock(offset, count)) {
    return ZORFoundation::os::Failed(ZOR::kResultInvalidArgument, 0);
  }
  std::memmove(static_cast<char*>(base_) + offset, data, static_cast<size_t>(count));
  return ZOR::kResultSuccess;
}

}  // namespace Korvanta
