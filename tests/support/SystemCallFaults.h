// Faults planted in the library's table of system calls
// (src/foundation/os/SystemCalls.h), so that the failing paths of the
// writers, the property-list files and the cache run in every test run, with
// or without root:
//
// - FailingCall: call number N of one entry, and every later one, fails with
//   a chosen errno (the third write with EIO, the first rename with EXDEV);
//   Planted makes such a fault an entry of a table of cases.
// - NoRoomAfter: the library's writes get ENOSPC once a number of bytes has
//   been written, as on a disk that fills up.
// - SmallDisk: a folder on a small disk that a test can fill up: a real tmpfs
//   as root, NoRoomAfter otherwise.
// - ReadOnlyFolder: a folder nobody may write into, root included.
// - PowerCut: what a power cut loses, as LevelDB's fault-injection Env
//   models it: every file the library wrote since its last fsync loses what
//   was written since.
//
// The table's entries take no context, so each entry's fault is one global:
// plant one fault per entry at a time, from the test's own thread.
//
//   namespace os = ZORFoundation::os;
//   zortest::FailingCall<&os::SystemCallTable::fsync> failing({.failAt = 2, .error = EIO});
//   EXPECT_THROW(SavePropList(path, list), std::runtime_error);   // its second fsync fails
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <tuple>
#include <type_traits>

#include "foundation/os/SystemCalls.h"
#include "support/TempFolder.h"

namespace zortest {

// What a planted fault does. Calls before number `failAt` (counting from 1)
// reach the real function; call `failAt` and every later one fail with
// `error` and return -1 (null where the entry returns a pointer). A failing
// close, fclose or closedir still releases what it was given, as Linux does.
// Reads and writes that reach the real function move at most `maxTransfer`
// bytes a call (0: no limit), so that one large transfer takes several calls.
struct Fault {
  int failAt = 1;
  int error = EIO;
  size_t maxTransfer = 0;
};

namespace detail {

using Table = ZORFoundation::os::SystemCallTable;

template <auto A, auto B>
constexpr bool SameEntry() {
  if constexpr (std::is_same_v<decltype(A), decltype(B)>) {
    return A == B;
  } else {
    return false;
  }
}

template <auto Entry>
struct FaultState {
  static inline Fault fault;
  static inline std::atomic<int> calls{0};
};

template <class EntryPointer>
struct Faulty;

template <class R, class... Args>
struct Faulty<R (*Table::*)(Args...)> {
  template <auto Entry>
  static R Call(Args... args) {
    using State = FaultState<Entry>;
    const auto real = ZORFoundation::os::DefaultSystemCalls().*Entry;
    constexpr bool kReleases = SameEntry<Entry, &Table::close>() ||
                               SameEntry<Entry, &Table::fclose>() ||
                               SameEntry<Entry, &Table::closedir>();
    constexpr bool kTransfers = SameEntry<Entry, &Table::read>() ||
                                SameEntry<Entry, &Table::write>() ||
                                SameEntry<Entry, &Table::pread>() ||
                                SameEntry<Entry, &Table::pwrite>();
    if (++State::calls >= State::fault.failAt) {
      if constexpr (kReleases) real(args...);
      errno = State::fault.error;
      if constexpr (std::is_pointer_v<R>) {
        return nullptr;
      } else {
        return R(-1);
      }
    }
    std::tuple<Args...> arguments(args...);
    if constexpr (kTransfers) {
      size_t& count = std::get<2>(arguments);
      if (State::fault.maxTransfer != 0 && count > State::fault.maxTransfer) {
        count = State::fault.maxTransfer;
      }
    }
    return std::apply(real, arguments);
  }
};

}  // namespace detail

// Plants `fault` in the table's entry `Entry` for the lifetime of the object;
// the entry's earlier value comes back afterwards.
template <auto Entry>
class FailingCall {
  using Function = std::remove_reference_t<decltype(std::declval<detail::Table&>().*Entry)>;
  using State = detail::FaultState<Entry>;

 public:
  explicit FailingCall(Fault fault) : scoped_(Entry, Prepare(fault)) {}
  FailingCall(const FailingCall&) = delete;
  FailingCall& operator=(const FailingCall&) = delete;

  // The calls of the entry so far, the failed ones included.
  int Calls() const { return State::calls.load(); }

 private:
  static Function Prepare(Fault fault) {
    State::fault = fault;
    State::calls = 0;
    return &detail::Faulty<decltype(Entry)>::template Call<Entry>;
  }

  ZORFoundation::os::ScopedSystemCall<Function> scoped_;
};

// A fault to plant around a piece of work, for tables of cases:
//   const zortest::PlantedFault faults[] = {
//       zortest::Planted<&os::SystemCallTable::write>({.failAt = 3, .maxTransfer = 4096}),
//       zortest::Planted<&os::SystemCallTable::rename>({.error = EXDEV})};
//   for (const auto& fault : faults) fault([&] { EXPECT_THROW(Save(), std::runtime_error); });
using PlantedFault = std::function<void(const std::function<void()>& work)>;

template <auto Entry>
PlantedFault Planted(Fault fault) {
  return [fault](const std::function<void()>& work) {
    FailingCall<Entry> failing(fault);
    work();
  };
}

// For its lifetime, the library's writes (write and pwrite, to any file)
// fail with ENOSPC once `bytes` have been written through the table; the
// write that crosses the limit is cut short first, as on a real disk.
// Removing a file gives no room back.
class NoRoomAfter {
 public:
  explicit NoRoomAfter(size_t bytes);

  // Sets the bytes that may still be written.
  void SetRoom(size_t bytes);

 private:
  using Write = ssize_t (*)(int, const void*, size_t);
  using PositionedWrite = ssize_t (*)(int, const void*, size_t, off_t);
  ZORFoundation::os::ScopedSystemCall<Write> write_;
  ZORFoundation::os::ScopedSystemCall<PositionedWrite> pwrite_;
};

// A folder on a disk with room for `bytes`, for the full-disk paths. As root
// it is a tmpfs of that size mounted for the test; otherwise a plain folder,
// and NoRoomAfter(bytes) stands in for the disk (for the library's writes in
// this process only: a child process sees a plain folder).
class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& where, size_t bytes);
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  const std::filesystem::path& Path() const { return tmpfs_.Path(); }
  // True when the disk is a real tmpfs.
  bool IsTmpfs() const { return tmpfs_.Mounted(); }
  // Leaves no room: fills the tmpfs with the file "filler", or sets the room
  // to nothing.
  void FillUp();
  // Gives the room back: removes "filler", or sets the room to `bytes` again.
  void Free();

 private:
  SmallTmpfs tmpfs_;
  size_t bytes_;
  std::optional<NoRoomAfter> noRoom_;
};

// A folder that nobody may write into once MakeReadOnly() has been called
// (until then a test may put files in it). As root it is a tmpfs remounted
// read-only, for root passes permission checks; otherwise a folder without
// write permission, which gets it back when the object goes.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::filesystem::path& where);
  ~ReadOnlyFolder();
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  const std::filesystem::path& Path() const { return tmpfs_.Path(); }
  // True on success.
  bool MakeReadOnly();

 private:
  SmallTmpfs tmpfs_;
};

// For its lifetime, follows the files the library writes through the table
// (open, openat and mkstemps for writing, write, pwrite, fsync, rename);
// Cut() then does to the disk what a power cut may do: each file written
// since its last fsync is cut back to its size at that fsync, and a file
// made since and never synced to nothing (its name stays, as after a
// rename that reached the journal before the data). Files written before
// the object was made count as synced. Renames are kept: the model loses
// data, never a name. One at a time, from the test's own thread.
class PowerCut {
 public:
  PowerCut();
  ~PowerCut();
  PowerCut(const PowerCut&) = delete;
  PowerCut& operator=(const PowerCut&) = delete;

  // Drops the unsynced data of every followed file; returns how many files
  // lost data. The files are still followed afterwards.
  int Cut();

 private:
  using Open = int (*)(const char*, int, mode_t);
  using OpenAt = int (*)(int, const char*, int, mode_t);
  using MakeTemporary = int (*)(char*, int);
  using Write = ssize_t (*)(int, const void*, size_t);
  using PositionedWrite = ssize_t (*)(int, const void*, size_t, off_t);
  using Sync = int (*)(int);
  using Rename = int (*)(const char*, const char*);
  using Link = int (*)(int, const char*, int, const char*, int);
  using Close = int (*)(int);
  ZORFoundation::os::ScopedSystemCall<Open> open_;
  ZORFoundation::os::ScopedSystemCall<OpenAt> openat_;
  ZORFoundation::os::ScopedSystemCall<MakeTemporary> mkstemps_;
  ZORFoundation::os::ScopedSystemCall<Write> write_;
  ZORFoundation::os::ScopedSystemCall<PositionedWrite> pwrite_;
  ZORFoundation::os::ScopedSystemCall<Sync> fsync_;
  ZORFoundation::os::ScopedSystemCall<Rename> rename_;
  ZORFoundation::os::ScopedSystemCall<Link> linkat_;
  ZORFoundation::os::ScopedSystemCall<Close> close_;
};

}  // namespace zortest
