// A read-only port over one file whose size is the one the file had when it
// was opened: for one quick look at a file, such as a header read, where
// asking the size again (an fstat) would cost as much as the read itself.
#pragma once

#include <zorfoundation/IO.h>

#include <cstdint>

namespace ZORFoundation::io {

class FileSnapshotPort final : public Korvanta::CPortEx {
 public:
  FileSnapshotPort();
  ~FileSnapshotPort() override;

  // Opens `path` as CFilePortEx::Open does in kAccessRead (same refusals,
  // same results, the same cause for ZOR::LastSystemError).
  uint32_t Open(const char16_t* path);

  // The size found when the file was opened, 0 while closed. A file that
  // shrinks since makes reads past its new end fail.
  uint64_t Size() const override { return size_; }
  uint32_t Size(uint64_t newSize) override;  // kResultSizeNotSet
  uint32_t Close() override;
  uint32_t Read(uint64_t offset, int32_t count, void* buffer) const override;
  uint32_t Write(uint64_t offset, int32_t count, const void* data) override;  // kResultWriteFailed

 private:
  int descriptor_ = -1;  // -1 while closed
  uint64_t size_ = 0;
};

}  // namespace ZORFoundation::io
