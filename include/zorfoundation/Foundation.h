// zorfoundation — library frame: lifecycle, host services, result codes,
// exceptions and the two synchronisation primitives every family uses.
//
// A host starts the library with its services manager and stops it last:
//
//   MyServicesManager manager;               // implements IVServicesManager
//   ZORFoundation::Initialize(&manager);     // always 0
//   UTF16String cache = ZOR::Paths::CacheFolder();   // empty without a host
//   ...
//   ZORFoundation::Terminate(&manager);
//
// Error contract. Operations of the I/O, file, cache and text families return
// a 32-bit result code: 0 is success, failures carry 0xC0 in the top byte and
// a category in the next (the `kResult...` names below). A few operations
// throw instead, always an exception derived from `ZOR::ZORException` with a
// fixed `what()` text: null string pointers, a refused dictionary service,
// unique files that cannot be created, and folders the folder registrar
// cannot register.
//
// Threading. Start-up, shut-down and the dictionary functions run on one
// thread while no other thread uses the library; the folder queries may run
// on any thread afterwards. `CriticalRegion` and `Event` are safe to share.
#pragma once

#include <zorfoundation/Export.h>  // ZORFOUNDATION_CXX20: C++20 or one #error
#if ZORFOUNDATION_CXX20

#include <zorfoundation/CoreLibrary.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>

namespace ZOR {

// ---- Result codes ---------------------------------------------------------

inline constexpr uint32_t kResultSuccess = 0;
inline constexpr uint32_t kResultNullPointer = 0xC0080001;      // null pointer argument
inline constexpr uint32_t kResultInvalidArgument = 0xC0080003;  // invalid argument
inline constexpr uint32_t kResultNoSuchValue = 0xC0010003;      // no such value
inline constexpr uint32_t kResultAllocationFailed = 0xC0010005; // allocation failed
inline constexpr uint32_t kResultOpenFailed = 0xC00C0001;       // open failed
inline constexpr uint32_t kResultReadFailed = 0xC00C0002;       // read failed or beyond size
inline constexpr uint32_t kResultWriteFailed = 0xC00C0003;      // write failed
inline constexpr uint32_t kResultSizeNotSet = 0xC00C0005;       // size could not be set
inline constexpr uint32_t kResultStreamStateInvalid = 0xC00C0006;   // stream read state invalid
inline constexpr uint32_t kResultBackwardSeekSequential = 0xC00C0007; // backward seek, sequential port
inline constexpr uint32_t kResultCloseFailed = 0xC00C0008;      // close failed
inline constexpr uint32_t kResultFolderPathFailed = 0xC00B0002; // a folder's path could not be built
inline constexpr uint32_t kResultNotFound = 0xC0140001;         // not registered or not found
inline constexpr uint32_t kResultRegistrationFailed = 0xC0140003;   // registration failed
inline constexpr uint32_t kResultLockFailed = 0xC0140004;      // a lock between processes was refused
inline constexpr uint32_t kResultCacheFolderUnsafe = 0xC0140005;  // cache folder not the user's own
inline constexpr uint32_t kResultCacheFolderBusy = 0xC0140006;    // cache folder's lock held too long
inline constexpr uint32_t kResultNoInterface = 0x400D0004;      // QueryInterface: not offered
// -1 as a result code: a file port's Open of UTF-8 text that could not be
// converted, and a writer's answer to misuse.
inline constexpr uint32_t kResultMinusOne = 0xFFFFFFFF;

// True for every failure code (0xC0 in the top byte).
constexpr bool IsFailure(uint32_t result) { return (result & 0xFF000000u) == 0xC0000000u; }

// Why the calling thread's most recent failed port or file operation failed:
// the errno of the system call that failed (ENOENT, EACCES, ENOSPC, ...), the
// errno the system gives for the same refusal where the library refuses
// before asking it (EISDIR for a folder where a file is to be, EEXIST for a
// name a move will not replace), or 0 when the failure has no system cause
// (a bad argument, the end of a file, a copy onto itself). Result codes stay
// as they are; this says why. A stream or writer that fails because its port
// failed answers the port's code and leaves the port's cause in place; its
// own refusals (a bad argument, misuse) record nothing. IO.h and Files.h say
// which operations record. A later failure on the same thread replaces the
// value and a success leaves it, so read it right after the failure it
// explains; other threads' failures never show.
//   if (!ZORCopyFile(from, to)) std::puts(std::strerror(ZOR::LastSystemError()));
ZORFOUNDATION_EXPORT int LastSystemError() noexcept;

// ---- Synchronisation --------------------------------------------------------

// A re-entrant lock that never fails: the holder may enter again, and each
// Enter is matched by one Exit. Guards the registries, caches and streams.
//
// Uncontended, the first Enter is one compare-and-swap and the last Exit one
// exchange, both inline; re-entry is a compare with the owner. A thread that
// finds the region held sleeps (a futex through std::atomic::wait) until the
// holder leaves, so a long hold costs the waiters no CPU.
class CriticalRegion {
 public:
  CriticalRegion() = default;
  CriticalRegion(const CriticalRegion&) = delete;
  CriticalRegion& operator=(const CriticalRegion&) = delete;

  void Enter() {
    const uintptr_t self = CurrentThread();
    // Only the holder stores its own id here, and it clears it before it
    // leaves, so a relaxed load that sees `self` is this thread's own store.
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return;
    }
    uint32_t expected = kFree;
    if (!state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire)) {
      WaitAndEnter();
    }
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
  }
  void Exit() {
    if (--depth_ != 0) return;
    owner_.store(0, std::memory_order_relaxed);
    if (state_.exchange(kFree, std::memory_order_release) == kWaitedFor) state_.notify_one();
  }
  // How often the calling thread, which must hold the region, has entered it.
  int Depth() const { return depth_; }

 private:
  enum : uint32_t { kFree, kHeld, kWaitedFor };

  // A number unique to each running thread: its thread pointer.
  static uintptr_t CurrentThread() {
    return reinterpret_cast<uintptr_t>(__builtin_thread_pointer());
  }

  // Marks the region as waited for, so that the holder's Exit wakes a
  // sleeper, and sleeps until an exchange finds it free. A woken thread
  // leaves the mark in place: other sleepers may still be waiting.
  void WaitAndEnter() {
    while (state_.exchange(kWaitedFor, std::memory_order_acquire) != kFree) {
      state_.wait(kWaitedFor, std::memory_order_relaxed);
    }
  }

  std::atomic<uint32_t> state_{kFree};
  std::atomic<uintptr_t> owner_{0};  // CurrentThread() of the holder, or 0
  int depth_ = 0;                    // guarded by the region
};

// Holds a CriticalRegion for the lifetime of a scope.
class CriticalRegionGuard {
 public:
  explicit CriticalRegionGuard(CriticalRegion& region) : region_(region) { region_.Enter(); }
  ~CriticalRegionGuard() { region_.Exit(); }
  CriticalRegionGuard(const CriticalRegionGuard&) = delete;
  CriticalRegionGuard& operator=(const CriticalRegionGuard&) = delete;

 private:
  CriticalRegion& region_;
};

// A one-shot signal between threads: Set raises the flag, and a Wait that
// sees it consumes it. Wait takes milliseconds, or kWaitForever.
class Event {
 public:
  static constexpr int32_t kWaitForever = -1;

  // Notifies under the lock: a waiter that wakes and destroys the event
  // cannot do so while Set is still inside it.
  void Set() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
    condition_.notify_one();
  }
  // True when the event was signalled within the timeout; false on time-out.
  bool Wait(int32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [this] { return signalled_; };
    if (timeoutMs < 0) {
      condition_.wait(lock, ready);
    } else if (!condition_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
      return false;
    }
    signalled_ = false;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  bool signalled_ = false;  // guarded by mutex_
};

// ---- Exceptions -------------------------------------------------------------

// The common base of every exception the library throws. Never thrown itself.
class ZORFOUNDATION_EXPORT ZORException : public std::exception {
 public:
  ~ZORException() override;
  const char* what() const noexcept override;  // "class ZOR::ZORException"
};

// A null string pointer reached a UTF-16 primitive; carries the result code.
class ZORFOUNDATION_EXPORT ZORVRException : public ZORException {
 public:
  explicit ZORVRException(uint32_t code = kResultNullPointer) : code_(code) {}
  ~ZORVRException() override;
  const char* what() const noexcept override;  // "class ZOR::ZORVRException"
  uint32_t Code() const { return code_; }

 private:
  uint32_t code_;
};

// The host's services manager could not supply the dictionary service.
class ZORFOUNDATION_EXPORT eLexelDictInitFail : public ZORException {
 public:
  ~eLexelDictInitFail() override;
  const char* what() const noexcept override;  // "Failed to initialize Lexel Dictionary"
};

}  // namespace ZOR

namespace Korvanta {

// ---- Host services contract ---------------------------------------------------

// A 16-byte interface or object identifier.
struct _VGUID {
  uint8_t bytes[16];
};

// The reference-counted interface root.
class IVUnknown {
 public:
  virtual uint32_t QueryInterface(const _VGUID& iid, void** out) = 0;
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;

 protected:
  ~IVUnknown() = default;
};

// The host's services manager. The library only calls it: it looks a service
// up by name and version and stores its pointer in *service (0 on success).
class IVServicesManager : public IVUnknown {
 public:
  virtual uint32_t AcquireService(const char* name, uint32_t version, void** service) = 0;
  virtual uint32_t ReleaseService(const char* name, uint32_t version, void** service) = 0;

 protected:
  ~IVServicesManager() = default;
};

// A smart interface pointer holding one interface pointer. The library reads
// the pointer and calls through it; it never calls AddRef or Release itself.
template <class Interface>
class CVSmartI {
 public:
  CVSmartI() = default;
  CVSmartI(Interface* pointer) : pointer_(pointer) {}  // NOLINT: implicit by design
  Interface* Get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

 private:
  Interface* pointer_ = nullptr;
};

namespace PathUtilities {

// Raised by the folder registrar when a folder cannot be registered.
class ZORFOUNDATION_EXPORT PathUtilsException : public ZOR::ZORException {
 public:
  ~PathUtilsException() override;
  const char* what() const noexcept override;  // "PathUtilsException : Unknown exception"
};

// A temporary, preferences or automatically named file or folder could not be made.
class ZORFOUNDATION_EXPORT UnableToCreateFile : public PathUtilsException {
 public:
  ~UnableToCreateFile() override;
  // "PathUtilsException: file / directory could not be created"
  const char* what() const noexcept override;
};

// The folder given for an automatic file name is not a valid folder path.
class ZORFOUNDATION_EXPORT NotAValidFolderPath : public PathUtilsException {
 public:
  ~NotAValidFolderPath() override;
  const char* what() const noexcept override;  // "PathUtilsException: Folder path is not valid"
};

}  // namespace PathUtilities
}  // namespace Korvanta

// ---- Lifecycle and host folders -------------------------------------------------

namespace ZORFoundation {

// Acquires the host service for the folder queries (a refusal is not an
// error: the queries then answer empty text) and prepares the folder
// registrar. Returns 0.
ZORFOUNDATION_EXPORT uint32_t Initialize(Korvanta::IVServicesManager* manager);

// Gives the host service back. The registries keep their own shut-down.
ZORFOUNDATION_EXPORT void Terminate(Korvanta::IVServicesManager* manager);

}  // namespace ZORFoundation

namespace ZOR {

// The well-known folders, answered by the host's "Korv Host Service"
// version 2. Every query returns empty text while no host service is held,
// when the host reports length 0, or when it reports a length beyond
// kMaxFolderTextLength; otherwise the text up to the first 0 code unit, never
// more than the length the host reported.
class ZORFOUNDATION_EXPORT Paths {
 public:
  // One entry of the host's service table: measure with a null buffer (the
  // entry stores the length without terminator), then fill a buffer whose
  // capacity is passed in *count.
  using FolderEntry = void (*)(char16_t* buffer, uint32_t* count);

  // The table entries that the folder queries call, numbered from 0.
  static constexpr uint32_t kWritersFolderEntry = 4;
  static constexpr uint32_t kCodecsFolderEntry = 5;
  static constexpr uint32_t kSystemPresetsFolderEntry = 6;
  static constexpr uint32_t kCacheFolderEntry = 14;
  static constexpr uint32_t kFiltersFolderEntry = 15;
  static constexpr uint32_t kPostEncoderCommandsFolderEntry = 16;
  static constexpr uint32_t kReadersFolderEntry = 19;

  // Longer folder texts (in code units) are refused as nonsense.
  static constexpr uint32_t kMaxFolderTextLength = 65535;

  // Acquires the host service unless it is held already; 0 or the manager's
  // code (kResultNullPointer for a null manager). A refusal leaves none held.
  static uint32_t Initialize(Korvanta::IVServicesManager* manager);
  // Releases the host service if held; afterwards none is held.
  static void Terminate(Korvanta::IVServicesManager* manager);

  static UTF16String WritersFolder();              // entry 4
  static UTF16String CodecsFolder();               // entry 5
  static UTF16String SystemPresetsFolder();        // entry 6
  static UTF16String CacheFolder();                // entry 14
  static UTF16String FiltersFolder();              // entry 15
  static UTF16String PostEncoderCommandsFolder();  // entry 16
  static UTF16String ReadersFolder();              // entry 19

  // The host service table (its first entry), null while not held.
  static FolderEntry* sHostService;
};

// The dictionary service pointer: stored and handed out, never called.
ZORFOUNDATION_EXPORT extern void* sLexelServicePtr;

// Acquires "ZOR Lexel Service" version 0 into sLexelServicePtr (each call
// acquires once more). Returns 0; throws eLexelDictInitFail when the manager
// refuses or is null, and then leaves sLexelServicePtr as it was.
ZORFOUNDATION_EXPORT uint32_t InitLexelDict(Korvanta::CVSmartI<Korvanta::IVServicesManager> manager);
// Releases the dictionary service; returns the manager's result
// (kResultNullPointer for a null manager). sLexelServicePtr keeps whatever
// the manager leaves in it.
ZORFOUNDATION_EXPORT uint32_t TerminateLexelDict(Korvanta::CVSmartI<Korvanta::IVServicesManager> manager);
// The dictionary service, null before InitLexelDict.
ZORFOUNDATION_EXPORT void* GetDictionary();

}  // namespace ZOR

#endif  // ZORFOUNDATION_CXX20
