// A port over a growable byte vector that records what the streams ask of it.
#pragma once

#include <zorfoundation/IO.h>

#include <cstring>
#include <vector>

namespace iotest {

// One request as it reached the port. It is logged before any check, so refused reads and writes
// appear too.
struct PortCall {
  bool write;
  uint64_t offset;
  int32_t count;
};

class VectorPort : public Korvanta::CPort {
 public:
  explicit VectorPort(std::vector<unsigned char> bytes = {}, bool sequential = false)
      : CPort(Korvanta::kAccessReadWrite, 0), bytes(std::move(bytes)), sequential_(sequential) {}

  uint32_t Size() const override { return static_cast<uint32_t>(bytes.size()); }
  uint32_t Size(uint32_t newSize) override {
    bytes.resize(newSize);
    return 0;
  }
  uint32_t Close() override {
    ++closes;
    return 0;
  }
  uint32_t Read(uint32_t offset, int32_t count, void* buffer) const override {
    calls.push_back({false, offset, count});
    // All or nothing: a read past the end copies no bytes. With 10 bytes stored, offset 8 and
    // count 3 fail because 3 > 2. The offset is compared before the unsigned subtraction, which
    // could otherwise wrap, and count < 1 comes first so that the cast never sees a negative
    // value.
    if (count < 1 || offset > bytes.size() || static_cast<size_t>(count) > bytes.size() - offset) {
      return ZOR::kResultReadFailed;
    }
    std::memcpy(buffer, bytes.data() + offset, static_cast<size_t>(count));
    return 0;
  }
  uint32_t Write(uint32_t offset, int32_t count, const void* data) override {
    calls.push_back({true, offset, count});
    if (failWrites) return ZOR::kResultWriteFailed;
    // A write past the end grows the vector and leaves zeros in the gap: 1 byte at offset 10 of a
    // 4-byte port gives 11 bytes, with 4 to 9 zero.
    if (bytes.size() < offset + static_cast<size_t>(count)) bytes.resize(offset + static_cast<size_t>(count));
    std::memcpy(bytes.data() + offset, data, static_cast<size_t>(count));
    return 0;
  }
  uint32_t Flush() override {
    ++flushes;
    return 0;
  }
  bool IsSequential() const override { return sequential_; }

  size_t Writes() const {
    size_t n = 0;
    for (const PortCall& call : calls) n += call.write ? 1 : 0;
    return n;
  }

  std::vector<unsigned char> bytes;
  // Mutable because Read is const and still has to log.
  mutable std::vector<PortCall> calls;
  bool failWrites = false;
  int closes = 0;
  int flushes = 0;

 private:
  bool sequential_;
};

// 0, 1, 2, ... 255, 0, 1, ...
inline std::vector<unsigned char> Pattern(size_t size) {
  std::vector<unsigned char> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i);
  return bytes;
}

}  // namespace iotest
