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
// Why. A failing port records its cause for ZOR::LastSystemError()
// (Foundation.h). A file port's Open records the errno of the open, or of the
// look-up that found no file (ENOENT, ENOTDIR, EACCES, ...), EISDIR for a
// folder, ELOOP for a symbolic link, and 0 for a null path or another item
// that is no plain file (a FIFO, a device); Read, Write, Size(n) and Close
// record the errno of the call that failed (ENOSPC for a full disk), and 0
// at the end of the file, for a bad argument or on a closed port. A memory
// port's refusals record 0; Size() const records nothing. A stream whose port
// fails answers the port's code and leaves its cause in place.
//
// Threading. A port is not locked: use one from one thread at a time (a
// stream does this for the port it holds). Each stream has its own recursive
// lock held for the whole of every operation, so one stream may be shared
// between threads; different streams share nothing. A run of many reads or
// writes can take the lock once instead, as stdio's flockfile does with
// getc_unlocked: `zorfoundation::ReadStreamLock` and `WriteStreamLock` hold a
// stream's lock for their lifetime and read or write values straight from
// and into its buffer, calling the stream only to refill or write it out.
//
//   zorfoundation::ReadStreamLock locked(stream);  // the lock, taken once
//   int32_t value;
//   while (locked.ReadInt(&value) == 0) sum += value;
#pragma once

#include <zorfoundation/Foundation.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

namespace zorfoundation {
class ReadStreamLock;
class WriteStreamLock;
}  // namespace zorfoundation

// The byte order of the multi-byte values in a stream. The host is
// little-endian: every value other than kKorvLittleEndian swaps bytes.
enum KorvByteOrdering : int32_t {
  kKorvBigEndian = 0,
  kKorvLittleEndian = 1,
};

namespace Korvanta {

// The byte order also answers to Korvanta::.
using ::KorvByteOrdering;
using ::kKorvBigEndian;
using ::kKorvLittleEndian;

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
//     truncates an existing one. A relative path, a bare name included, is
//     taken against the working folder: u"tone.wav" is ./tone.wav;
//   - Open(const char*) takes the path's bytes, UTF-8 or not, as the file's
//     name (PathUtilities::ZORPathFromBytes) and returns kResultMinusOne
//     (0xFFFFFFFF) when they cannot be converted (memory ran out).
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

// ---- Byte order ----------------------------------------------------------------

// 0x0102 => 0x0201
constexpr uint16_t FlipShortBytes(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
// 0x01020304 => 0x04030201
constexpr uint32_t FlipIntBytes(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
// FlipIntBytes of the bit pattern: 0x000000FF => -16777216 (0xFF000000)
constexpr int32_t FlipInteger(int32_t v) {
  return static_cast<int32_t>(FlipIntBytes(static_cast<uint32_t>(v)));
}
// FlipShortBytes of the bit pattern: 0x0080 => -32768 (0x8000)
constexpr int16_t FlipShort(int16_t v) {
  return static_cast<int16_t>(FlipShortBytes(static_cast<uint16_t>(v)));
}
// Reverses the `n` bytes at `data` in place; nothing for n below 2.
ZORFOUNDATION_EXPORT void Flip(void* data, int32_t n);
// Exchanges the two bytes of every code unit of `s` in place; returns s.data().
ZORFOUNDATION_EXPORT char16_t* FlipString(UTF16String& s);

// ---- Read stream -------------------------------------------------------------------

// A buffered reader of typed values. The read operations are const but
// advance the stream.
class ZORFOUNDATION_EXPORT IVReadStream : public IVUnknown {
 public:
  virtual uint32_t GetPos(uint32_t* pos) const = 0;
  virtual uint32_t SetPos(uint32_t pos) = 0;
  virtual uint32_t ReadBool(unsigned char* out) const = 0;
  virtual uint32_t ReadByte(unsigned char* out) const = 0;
  virtual uint32_t ReadShort(int16_t* out) const = 0;
  virtual uint32_t ReadInt(int32_t* out) const = 0;
  virtual uint32_t ReadFloat(float* out) const = 0;
  virtual uint32_t ReadDouble(double* out) const = 0;
  virtual uint32_t GetSize(uint32_t* size) const = 0;
  virtual uint32_t Read(uint32_t count, void* buffer) const = 0;
  virtual uint32_t Skip(uint32_t count) = 0;
  virtual uint32_t PutBackByte(unsigned char b) = 0;
  virtual uint32_t PeekByte(unsigned char* out) = 0;

 protected:
  ~IVReadStream() = default;
};

// Reads a CPort through a buffer of `bufferSize` bytes (at least 8), from
// `startOffset` on. Built over a CPort* it owns the port (a null port acts as
// an empty one); over a CPort& the caller keeps it. `closePortWhenDestroyed`
// closes the port at destruction. The port's size is taken once, at
// construction.
//
// Results: every operation returns 0 or a code. A null out-pointer gives
// kResultInvalidArgument. A read that the port cannot satisfy returns the
// port's code (kResultReadFailed for a file at its end), hands out no byte,
// and on a random-access port leaves the position where it was. SetPos beyond
// the size gives kResultReadFailed; backwards outside the buffer on a
// sequential port, kResultBackwardSeekSequential. Positions are 32-bit: a
// Read or Skip that would pass 2^32 fails with kResultReadFailed.
//
// Ownership: one owner; Release() destroys the stream whatever the count.
class ZORFOUNDATION_EXPORT CReadStream : public IVReadStream {
 public:
  CReadStream(CPort* port, KorvByteOrdering order, uint32_t bufferSize, uint32_t startOffset,
              unsigned char closePortWhenDestroyed);
  CReadStream(CPort& port, KorvByteOrdering order, uint32_t bufferSize, uint32_t startOffset,
              unsigned char closePortWhenDestroyed);

  // Always kResultNoInterface; *out is left as it is.
  uint32_t QueryInterface(const _VGUID& iid, void** out) override;
  int32_t AddRef() override;
  // Destroys the stream and returns the count it would have had.
  int32_t Release() override;

  uint32_t GetPos(uint32_t* pos) const override;
  // Moves inside the buffered window without touching the port.
  uint32_t SetPos(uint32_t pos) override;
  // Stores 1 for a non-zero byte, else 0 (also 0 when the read failed).
  uint32_t ReadBool(unsigned char* out) const override;
  // One value of 1, 2, 4, 4 or 8 bytes in the stream's byte order; *out is
  // left as it was when the read fails.
  uint32_t ReadByte(unsigned char* out) const override;
  uint32_t ReadShort(int16_t* out) const override;
  uint32_t ReadInt(int32_t* out) const override;
  uint32_t ReadFloat(float* out) const override;
  uint32_t ReadDouble(double* out) const override;
  // The port's size, asked anew.
  uint32_t GetSize(uint32_t* size) const override;
  // Exactly `count` bytes into `buffer`. A remainder of more than half the
  // buffer goes from the port straight into `buffer`.
  uint32_t Read(uint32_t count, void* buffer) const override;
  uint32_t Skip(uint32_t count) override;
  // Steps back one byte and stores `b` there; nothing at the buffer's start.
  // Always 0.
  uint32_t PutBackByte(unsigned char b) override;
  // The next byte without consuming it; *out is 0 when the read failed.
  uint32_t PeekByte(unsigned char* out) override;
  virtual ~CReadStream();

  // True when multi-byte values are swapped (the order is not little-endian).
  bool FlipBytes() const;

 private:
  friend class zorfoundation::ReadStreamLock;
  struct State;
  std::unique_ptr<State> state_;
};

// Reads a stream string: 16-bit units in the stream's order, up to a 0 unit or
// `maxUnits` units, whichever comes first; `out` gets the units before the 0.
// 0; kResultInvalidArgument for a limit of 0; a failed read stops at once and
// returns its code, `out` holding the units read before it.
ZORFOUNDATION_EXPORT uint32_t VUtilsReadStringFromStream(CReadStream& stream, UTF16String& out,
                                                         uint32_t maxUnits);

// ---- Write stream --------------------------------------------------------------------

class ZORFOUNDATION_EXPORT IVWriteStream : public IVUnknown {
 public:
  virtual uint32_t GetPos(uint32_t* pos) const = 0;
  virtual uint32_t SetPos(uint32_t pos) = 0;
  virtual uint32_t PutBool(unsigned char b) = 0;
  virtual uint32_t PutByte(unsigned char b) = 0;
  virtual uint32_t PutShort(int16_t v) = 0;
  virtual uint32_t PutInt(int32_t v) = 0;
  virtual uint32_t PutFloat(float v) = 0;
  virtual uint32_t PutDouble(double v) = 0;
  virtual uint32_t PutZeroPadding(int32_t count) = 0;
  virtual uint32_t Write(uint32_t count, const void* data) = 0;
  virtual uint32_t Flush(unsigned char flushPort) = 0;

 protected:
  ~IVWriteStream() = default;
};

// IVWriteStream with 64-bit positions.
class ZORFOUNDATION_EXPORT IVWriteStream2 : public IVWriteStream {
 public:
  virtual uint32_t GetPosW(uint64_t* pos) const = 0;
  virtual uint32_t SetPosW(uint64_t pos) = 0;

 protected:
  ~IVWriteStream2() = default;
};

// Writes a CPort or a CPortEx through a buffer of `bufferSize` bytes (at least
// 8), from `startOffset` on. Built over a pointer it owns the port (a null
// port refuses every write); over a reference the caller keeps it.
//
// Results: every operation returns 0 or a code. A failed port write is
// reported by the operation that made it (a full disk is kResultWriteFailed);
// the bytes buffered before it stay buffered for a later Flush, and a Write
// or a Put of one value that fails takes none of its own bytes, so that it
// can simply be made again. A 32-bit port refuses bytes beyond 4 GiB with
// kResultWriteFailed rather than wrap. Null out-pointers give
// kResultNullPointer. Destruction flushes the buffer (not the port); call
// Flush(true) first to learn whether the last bytes reached the port.
//
// Ownership: one owner; the count starts at 0, and Release() destroys the
// stream whatever the count.
class ZORFOUNDATION_EXPORT CWriteStream : public IVWriteStream2 {
 public:
  CWriteStream(CPort* port, KorvByteOrdering order, uint32_t bufferSize, uint32_t startOffset,
               unsigned char closePortWhenDestroyed);
  CWriteStream(CPort& port, KorvByteOrdering order, uint32_t bufferSize, uint32_t startOffset,
               unsigned char closePortWhenDestroyed);
  CWriteStream(CPortEx* port, KorvByteOrdering order, uint32_t bufferSize, uint32_t startOffset,
               unsigned char closePortWhenDestroyed);
  CWriteStream(CPortEx& port, KorvByteOrdering order, uint32_t bufferSize, uint32_t startOffset,
               unsigned char closePortWhenDestroyed);

  // As for CReadStream (but see Ownership above).
  uint32_t QueryInterface(const _VGUID& iid, void** out) override;
  int32_t AddRef() override;
  int32_t Release() override;

  // The low 32 bits of the position.
  uint32_t GetPos(uint32_t* pos) const override;
  // Flushes (port included) and moves, unless `pos` is the position already.
  // Positions beyond the end are allowed.
  uint32_t SetPos(uint32_t pos) override;
  // The byte as given (not reduced to 0 or 1).
  uint32_t PutBool(unsigned char b) override;
  // One value of 1, 2, 4, 4 or 8 bytes in the stream's byte order.
  uint32_t PutByte(unsigned char b) override;
  uint32_t PutShort(int16_t v) override;
  uint32_t PutInt(int32_t v) override;
  uint32_t PutFloat(float v) override;
  uint32_t PutDouble(double v) override;
  // `count` zero bytes (none for a count below 1); stops at and returns the
  // first failure.
  uint32_t PutZeroPadding(int32_t count) override;
  // Bytes that do not fit are preceded by a write-out of the buffer; then
  // more than half a buffer goes straight to the port, less into the buffer.
  uint32_t Write(uint32_t count, const void* data) override;
  // Writes the buffer to the port and, with `flushPort`, flushes the port.
  // An empty buffer returns 0 at once.
  uint32_t Flush(unsigned char flushPort) override;
  // GetPos and SetPos with the full 64-bit position.
  uint32_t GetPosW(uint64_t* pos) const override;
  uint32_t SetPosW(uint64_t pos) override;
  virtual ~CWriteStream();

  // True when multi-byte values are swapped (the order is not little-endian).
  bool FlipBytes() const;

 private:
  friend class zorfoundation::WriteStreamLock;
  struct State;
  std::unique_ptr<State> state_;
};

// Writes a stream string: the units of `s` in the stream's byte order, no
// length, and a 0 unit when `terminate` is set. 0, or the first failure.
//   (u"ab", true) => 6 bytes;  (u"ab", false) => 4 bytes;  (u"", true) => 00 00
ZORFOUNDATION_EXPORT uint32_t VUtilsWriteStringToStream(CWriteStream& stream, const UTF16String& s,
                                                        unsigned char terminate);

// Writes `elementCount` elements of `elementSize` bytes, each swapped whole
// when the stream swaps. kResultInvalidArgument for null data, a null stream,
// nothing to write or a total beyond 32 bits; kResultAllocationFailed when
// the swapped copy cannot be made; otherwise the stream's Write result.
ZORFOUNDATION_EXPORT uint32_t WriteBufferToStream(const void* data, uint32_t elementSize,
                                                  uint32_t elementCount, CWriteStream* stream);

}  // namespace Korvanta

// ---- Many values under one lock ------------------------------------------------

namespace zorfoundation {

namespace detail {
// The value with its bytes in reverse order (the streams' swap).
template <class T>
T Swapped(T value) {
  if constexpr (sizeof(T) == 1) {
    return value;
  } else if constexpr (sizeof(T) == 2) {
    return std::bit_cast<T>(__builtin_bswap16(std::bit_cast<uint16_t>(value)));
  } else if constexpr (sizeof(T) == 4) {
    return std::bit_cast<T>(__builtin_bswap32(std::bit_cast<uint32_t>(value)));
  } else {
    static_assert(sizeof(T) == 8);
    return std::bit_cast<T>(__builtin_bswap64(std::bit_cast<uint64_t>(value)));
  }
}
}  // namespace detail

// Holds a read stream's lock from construction to destruction, and reads
// values as the stream's own ReadByte ... ReadDouble do (same results, same
// position), without taking the lock again for each. Other threads that use
// the stream wait meanwhile; this thread may still call the stream itself,
// which sees every value read here. The stream must outlive the lock; one
// lock object is used by the thread that made it.
class ZORFOUNDATION_EXPORT ReadStreamLock {
 public:
  explicit ReadStreamLock(const Korvanta::CReadStream& stream);
  ~ReadStreamLock();
  ReadStreamLock(const ReadStreamLock&) = delete;
  ReadStreamLock& operator=(const ReadStreamLock&) = delete;

  uint32_t ReadByte(unsigned char* out) { return Value(out); }
  uint32_t ReadShort(int16_t* out) { return Value(out); }
  uint32_t ReadInt(int32_t* out) { return Value(out); }
  uint32_t ReadFloat(float* out) { return Value(out); }
  uint32_t ReadDouble(double* out) { return Value(out); }
  uint32_t Read(uint32_t count, void* buffer) { return stream_.Read(count, buffer); }

 private:
  // A value inside the buffer is copied out here; anything else (a refill,
  // a null pointer, a failure) is the stream's own call.
  template <class T>
  uint32_t Value(T* out) {
    if (out != nullptr && static_cast<uint64_t>(*end_ - *cursor_) >= sizeof(T)) {
      T value;
      std::memcpy(&value, *cursor_, sizeof value);
      *cursor_ += sizeof value;
      *out = swap_ ? detail::Swapped(value) : value;
      return 0;
    }
    return Slow(out);
  }
  uint32_t Slow(unsigned char* out) { return stream_.ReadByte(out); }
  uint32_t Slow(int16_t* out) { return stream_.ReadShort(out); }
  uint32_t Slow(int32_t* out) { return stream_.ReadInt(out); }
  uint32_t Slow(float* out) { return stream_.ReadFloat(out); }
  uint32_t Slow(double* out) { return stream_.ReadDouble(out); }

  const Korvanta::CReadStream& stream_;
  uint8_t** const cursor_;       // the stream's next byte to hand out
  uint8_t* const* const end_;    // the end of its buffered bytes
  const bool swap_;
};

// Holds a write stream's lock from construction to destruction, and writes
// values as the stream's own PutByte ... PutDouble do (same results, same
// bytes), without taking the lock again for each; as ReadStreamLock
// otherwise.
class ZORFOUNDATION_EXPORT WriteStreamLock {
 public:
  explicit WriteStreamLock(Korvanta::CWriteStream& stream);
  ~WriteStreamLock();
  WriteStreamLock(const WriteStreamLock&) = delete;
  WriteStreamLock& operator=(const WriteStreamLock&) = delete;

  uint32_t PutByte(unsigned char v) { return Value(v); }
  uint32_t PutShort(int16_t v) { return Value(v); }
  uint32_t PutInt(int32_t v) { return Value(v); }
  uint32_t PutFloat(float v) { return Value(v); }
  uint32_t PutDouble(double v) { return Value(v); }
  uint32_t PutZeroPadding(int32_t count) { return stream_.PutZeroPadding(count); }
  uint32_t Write(uint32_t count, const void* data) { return stream_.Write(count, data); }

 private:
  // A value that fits the buffer is copied in here; otherwise the stream
  // writes its buffer out first, in its own call.
  template <class T>
  uint32_t Value(T value) {
    if (static_cast<uint64_t>(end_ - *cursor_) >= sizeof(T)) {
      if (swap_) value = detail::Swapped(value);
      std::memcpy(*cursor_, &value, sizeof value);
      *cursor_ += sizeof value;
      return 0;
    }
    return Slow(value);
  }
  uint32_t Slow(unsigned char v) { return stream_.PutByte(v); }
  uint32_t Slow(int16_t v) { return stream_.PutShort(v); }
  uint32_t Slow(int32_t v) { return stream_.PutInt(v); }
  uint32_t Slow(float v) { return stream_.PutFloat(v); }
  uint32_t Slow(double v) { return stream_.PutDouble(v); }

  Korvanta::CWriteStream& stream_;
  uint8_t** const cursor_;  // where the stream's next byte goes
  uint8_t* const end_;      // the end of its buffer
  const bool swap_;
};

}  // namespace zorfoundation
