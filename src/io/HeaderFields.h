// Writes the fields of a little-endian file header through a write stream, in
// order, keeping the first failure: once a field fails, later ones are skipped.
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

  HeaderFields& U16(uint16_t value) {
    if (result_ == 0) result_ = stream_.PutShort(static_cast<int16_t>(value));
    return *this;
  }
  HeaderFields& U32(uint32_t value) {
    if (result_ == 0) result_ = stream_.PutInt(static_cast<int32_t>(value));
    return *this;
  }
  // A four-character code such as "RIFF", without its terminator.
  HeaderFields& Tag(const char (&code)[5]) {
    if (result_ == 0) result_ = stream_.Write(4, code);
    return *this;
  }
  uint32_t Result() const { return result_; }

 private:
  Korvanta::CWriteStream& stream_;
  uint32_t result_ = 0;
};

}  // namespace ZORFoundation::io
