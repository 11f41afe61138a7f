// zorfoundation — ports over files and memory, buffered byte-order-aware streams.
//
// A port reads and writes byte ranges at absolute offsets and keeps no
// position of its own: `CPort` has 32-bit offsets and sizes, `CPortEx` 64-bit
// ones. `CFilePort`/`CFilePortEx` work on one file through a file descriptor;
// `CStaticRamFilePort` on a block of memory that the caller owns. Streams put
// a buffer and a byte order on top: `CReadStream` reads a `CPort`,
// `CWriteStream` writes a `CPort` or a `CPortEx`.
//
//   Korvanta::PortHandle port = Korvanta::CPort::FilePort(u"/tmp/a.bin", Korvanta::kAccessWrite);
//   if (!port) return;                                  // could not open or create
//   auto* out = new Korvanta::CWriteStream(port.release(), Korvanta::kKorvBigEndian,
//                                          4096, 0, false);  // owns the port
//   out->PutInt(0x01020304);                            // bytes 01 02 03 04
//   uint32_t result = out->Flush(true);                 // 0, or why the disk refused
//   out->Release();                                     // flushes again, closes, frees
//
// Error contract. Every port and stream operation returns a 32-bit result
// code: 0 on success, otherwise one of the `ZOR::kResult...` codes its
// comment names (0x400D0004 from every QueryInterface). A transfer is whole
// or failed: a port never reports a partial read or write as success, and an
// out-parameter is written only on success unless its comment says otherwise.
// `Size() const` reports failure as size 0.
//
// Threading. A port is not locked: use one from one thread at a time (a
// stream does this for the port it holds). Each stream has its own recursive
// lock held for the whole of every operation, so one stream may be shared
// between threads; different streams share nothing.
#pragma once

#include <zorfoundation/Foundation.h>

#include <cstdint>
#include <memory>

namespace Korvanta {

// How a file port opens its file (memory ports use it as read-only or not).
enum AccessMode : int32_t {
  kAccessRead = 0,       // an existing file, read only
  kAccessWrite = 1,      // created if missing, truncated if present, write only
  kAccessReadWrite = 2,  // created if missing, contents kept, read and write
  // Any other value opens an existing file with the widest access it allows.
};

class CPort;
class CPortEx;
// What the port factories return: empty when the port could not be made.
using PortHandle = std::unique_ptr<CPort>;
using PortExHandle = std::unique_ptr<CPortEx>;

// ---- Ports with 32-bit offsets ---------------------------------------------

class ZORFOUNDATION_EXPORT CPort {
 public:
  CPort(AccessMode mode, unsigned char deleteWhenDestroyed);
  virtual ~CPort();
  CPort(const CPort&) = delete;
  CPort& operator=(const CPort&) = delete;

  // The current size in bytes; 0 when it cannot be read.
  virtual uint32_t Size() const = 0;
  // Sets the size: 0, or kResultSizeNotSet.
  virtual uint32_t Size(uint32_t newSize) = 0;
  // 0, or kResultCloseFailed.
  virtual uint32_t Close() = 0;
  // Reads exactly `count` bytes at `offset`: 0; kResultInvalidArgument for a
  // count below 1 or a null buffer; kResultReadFailed when fewer bytes exist.
  virtual uint32_t Read(uint32_t offset, int32_t count, void* buffer) const = 0;
  // Writes exactly `count` bytes at `offset`: 0; kResultInvalidArgument for a
  // count below 1 or null data; kResultWriteFailed when not all were written.
  virtual uint32_t Write(uint32_t offset, int32_t count, const void* data) = 0;
  // Pushes pending bytes to the medium. The base does nothing and returns 0.
  virtual uint32_t Flush();
  // Whether only forward reads are possible. The base returns false.
  virtual bool IsSequential() const;
  // Read() for sequential ports: the base reads `count` bytes and reports in
  // `actualCount` the bytes delivered (`count`, or 0 when Read failed).
  virtual uint32_t ReadSequential(uint32_t offset, int32_t count, int32_t& actualCount,
                                  void* buffer) const;

  AccessMode GetAccessMode() const { return accessMode_; }
  bool DeletesWhenDestroyed() const { return deleteWhenDestroyed_ != 0; }

  // A CFilePort opened on `path` (UTF-8 or UTF-16) with `mode`, never deleting
  // its file; empty when the file cannot be opened.
  static PortHandle FilePort(const char* path, AccessMode mode);
  static PortHandle FilePort(const char16_t* path, AccessMode mode);
  // A port over `size` bytes at `base` that the caller keeps alive and frees.
  static PortHandle StaticRamPort(void* base, uint32_t size);
  // The same for constant memory: every Write is refused.
  static PortHandle ReadOnlyRamPort(const void* base, uint32_t size);

 private:
  AccessMode accessMode_;
  unsigned char deleteWhenDestroyed_;
};

// ---- Ports with 64-bit offsets ---------------------------------------------

// CPort with 64-bit offsets and sizes; the operations mean the same.
class ZORFOUNDATION_EXPORT CPortEx {
 public:
  CPortEx(AccessMode mode, unsigned char deleteWhenDestroyed);
  virtual ~CPortEx();
  CPortEx(const CPortEx&) = delete;
  CPortEx& operator=(const CPortEx&) = delete;

  virtual uint64_t Size() const = 0;
  virtual uint32_t Size(uint64_t newSize) = 0;
  virtual uint32_t Close() = 0;
  virtual uint32_t Read(uint64_t offset, int32_t count, void* buffer) const = 0;
  virtual uint32_t Write(uint64_t offset, int32_t count, const void* data) = 0;
  virtual uint32_t Flush();
  virtual bool IsSequential() const;
  virtual uint32_t ReadSequential(uint64_t offset, int32_t count, uint64_t& actualCount,
                                  void* buffer) const;

  AccessMode GetAccessMode() const { return accessMode_; }
  bool DeletesWhenDestroyed() const { return deleteWhenDestroyed_ != 0; }

  // A CFilePortEx opened on `path` with `mode`; empty when it cannot be opened.
  static PortExHandle FilePort(const char* path, AccessMode mode);
  static PortExHandle FilePort(const char16_t* path, AccessMode mode);

 private:
  AccessMode accessMode_;
  unsigned char deleteWhenDestroyed_;
};

// ---- File ports --------------------------------------------------------------

namespace detail {

// The open file behind a file port, shared by the 32- and 64-bit ports.
class PortFile {
 public:
  PortFile() = default;
  ~PortFile();
  PortFile(const PortFile&) = delete;
  PortFile& operator=(const PortFile&) = delete;

  bool IsOpen() const { return descriptor_ >= 0; }
  uint32_t Open(const char16_t* path, AccessMode mode);
  uint32_t Close();
  uint32_t Read(uint64_t offset, int32_t count, void* buffer) const;
  uint32_t Write(uint64_t offset, int32_t count, const void* data);
  uint64_t Size() const;
  uint32_t SetSize(uint64_t size);
  // Closes the file if open and, when asked, removes the file last opened.
  void Release(bool deleteFile);

  int Descriptor() const { return descriptor_; }
  const char16_t* Path() const { return path_.get(); }

 private:
  std::unique_ptr<char16_t[]> path_;  // the UTF-16 path while open
  UTF8String resolved_;               // the file as the file system names it; empty before Open
  int descriptor_ = -1;               // -1 while closed
};

}  // namespace detail

// The contents of one file. Open(path):
//   - a null path: kResultNullPointer; an open port is closed first;
//   - an existing folder, alias (symbolic link) or non-regular file, a
//     missing file with kAccessRead, or any other failure: kResultOpenFailed;
//   - kAccessWrite and kAccessReadWrite create a missing file inside an
//     existing folder (it stays when a later step fails); kAccessWrite
//     truncates an existing one;
//   - Open(const char*) takes UTF-8 text and returns 0xFFFFFFFF when the text
//     cannot be converted.
// Size() is the file size modulo 2^32. The destructor closes the file and,
// when the port was made to, deletes it.
class ZORFOUNDATION_EXPORT CFilePort : public CPort {
 public:
  CFilePort(AccessMode mode, unsigned char deleteWhenDestroyed);
  ~CFilePort() override;

  uint32_t Size() const override;
  uint32_t Size(uint32_t newSize) override;
  uint32_t Close() override;
  uint32_t Read(uint32_t offset, int32_t count, void* buffer) const override;
  uint32_t Write(uint32_t offset, int32_t count, const void* data) override;
  virtual uint32_t Open(const char* path);
  virtual uint32_t Open(const char16_t* path);

  // The open file's path (null while closed) and descriptor (-1 while closed).
  const char16_t* Path() const { return file_.Path(); }
  int FileDescriptor() const { return file_.Descriptor(); }

 private:
  detail::PortFile file_;
};

// CFilePort with 64-bit offsets: Size() is the full size.
class ZORFOUNDATION_EXPORT CFilePortEx : public CPortEx {
 public:
  CFilePortEx(AccessMode mode, unsigned char deleteWhenDestroyed);
  ~CFilePortEx() override;

  uint64_t Size() const override;
  uint32_t Size(uint64_t newSize) override;
  uint32_t Close() override;
  uint32_t Read(uint64_t offset, int32_t count, void* buffer) const override;
  uint32_t Write(uint64_t offset, int32_t count, const void* data) override;
  virtual uint32_t Open(const char* path);
  virtual uint32_t Open(const char16_t* path);

  const char16_t* Path() const { return file_.Path(); }
  int FileDescriptor() const { return file_.Descriptor(); }

 private:
  detail::PortFile file_;
};

// ---- Memory port ---------------------------------------------------------------

// A port over a block of memory that the caller owns and frees. Size() is the
// block length; Size(n) and Close() change nothing and return 0. A range
// outside the block, a null block, and a Write to a kAccessRead port return
// kResultInvalidArgument.
class ZORFOUNDATION_EXPORT CStaticRamFilePort : public CPort {
 public:
  CStaticRamFilePort(void* base, uint32_t size, AccessMode mode, unsigned char deleteWhenDestroyed);
  ~CStaticRamFilePort() override;

  uint32_t Size() const override;
  uint32_t Size(uint32_t newSize) override;
  uint32_t Close() override;
  uint32_t Read(uint32_t offset, int32_t count, void* buffer) const override;
  uint32_t Write(uint32_t offset, int32_t count, const void* data) override;

 private:
  bool InBlock(uint32_t offset, int32_t count) const;

  void* base_;
  uint32_t size_;
};

}  // namespace Korvanta
