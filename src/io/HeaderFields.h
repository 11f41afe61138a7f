// Writes the fields of a little-endian file header through a write stream, in
// order, keeping the first failure: once a field fails, later ones are skipped.
// The stream's lock is held once for all the fields.
//
//   HeaderFields fields(stream);
//   fields.Tag("RIFF").U32(size).U16(1);
//   return fields.Result();
#pragma once

#include <zorfoundation/IO.h>

#include <cstdint>

namespace ZORFoundation::io {

class HeaderFields {
 public:
  explicit HeaderFields(Korvanta::CWriteStream& stream) : stream_(stream) {}
  HeaderFields(const HeaderFields&) = delete;
  HeaderFields& operator=(const HeaderFields&) = delete;

  HeaderFields& U16(uint16_t value) {
    if (result_ == 0) result_ = stream_.PutShort(static_cast<int16_t>(value));
    return *this;
  }
  HeaderFields& U32(uint32_t value) {
    if (result_ == 0) result_ = stream_.PutInt(static_cast<int32_t>(value));
    return *this;
  }
  // Low 32 bits first, as RF64's 64-bit sizes are stored.
  HeaderFields& U64(uint64_t value) {
    return U32(static_cast<uint32_t>(value)).U32(static_cast<uint32_t>(value >> 32));
  }
  // A four-character code such as "RIFF", without its terminator.
  HeaderFields& Tag(const char (&code)[5]) { return Bytes(code, 4); }
  HeaderFields& Bytes(const void* data, uint32_t count) {
    if (result_ == 0) result_ = stream_.Write(count, data);
    return *this;
  }
  HeaderFields& Zeros(int32_t count) {
    if (result_ == 0) result_ = stream_.PutZeroPadding(count);
    return *this;
  }
  uint32_t Result() const { return result_; }

 private:
  zorfoundation::WriteStreamLock stream_;
  uint32_t result_ = 0;
};

}  // namespace ZORFoundation::io
