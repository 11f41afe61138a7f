// zorfoundation — file system over UTF-16 paths.
#pragma once

#include <zorfoundation/Foundation.h>

// ---- Path text -------------------------------------------------------------

// ---- File operations --------------------------------------------------------

// ---- File specifications -----------------------------------------------------

#include <cstdint>
#include <memory>
#include <vector>

namespace Korvanta {

// A calendar date and time in the system time zone, as the date getters of
// `CFileSpec` and `TimeUtils::GetSystemTime` fill it.
struct VDateTime {
  int32_t kind;      // always kVDateTimeKindLocal
  uint8_t day;       // 1-31
  uint8_t month;     // 1-12
  uint16_t year;     // the full year
  uint8_t hour;      // 0-23
  uint8_t minute;    // 0-59
  uint8_t second;    // 0-59 (60 in a leap second), the fraction truncated
  uint16_t fraction; // the part of a second in units of 1/1024 s (0-1023)
};

// The `kind` every producer stores.
inline constexpr int32_t kVDateTimeKindLocal = 2;

}  // namespace Korvanta

// ---- Folders and listings ------------------------------------------------------

// ---- Temporary files, automatic names, special folders --------------------------

// ---- Dynamic libraries and resources ---------------------------------------------

// ---- System time, GUIDs, waitable objects ------------------------------------------
//
// Small services for hosts and plug-ins: the local time as a record or as the
// user's short date and time text, fresh random identifiers, and an event one
// thread signals and another waits on.
//
//   Korvanta::WaitableObject done;
//   std::thread worker([&] { Encode(); done.Signal(); });
//   if (done.WaitForSignal(5000) == Korvanta::WaitableObject::kTimedOut) { ... }

namespace Korvanta {
namespace TimeUtils {

// Fills *time with the current local date and time: kind 2, whole seconds,
// `fraction` 0. A null pointer is ignored; a clock that cannot be read leaves
// the record zeroed.
ZORFOUNDATION_EXPORT void GetSystemTime(VDateTime* time);

// The current date and time in the user's locale, short date then short time
// ("%x %X"): "04/05/24 13:02:03" in the classic locale. The environment's
// locale is used when installed, the classic one otherwise. Empty when the
// clock cannot be read.
ZORFOUNDATION_EXPORT UTF16String GetSystemTimeAsString();

}  // namespace TimeUtils

// Stores a new random identifier (RFC 4122 version 4) in *id and returns 0.
// A null pointer gives kResultNullPointer; when the kernel gives no random
// bytes the result is kResultNoSuchValue and *id is untouched.
ZORFOUNDATION_EXPORT uint32_t VGenerateGUID(_VGUID* id);

// An event that one thread signals and another waits on. A wait consumes the
// signal; signals given while nobody waits merge into one. The object takes
// no lock of its own and must outlive every wait on it.
class ZORFOUNDATION_EXPORT WaitableObject {
 public:
  // Results of WaitForSignal.
  static constexpr int32_t kSignalled = 0;
  static constexpr int32_t kTimedOut = 1;
  static constexpr int32_t kWaitFailed = 2;  // no event could be created
  // The timeout that waits without limit.
  static constexpr int32_t kWaitForever = -1;

  // Creates the event; if that fails the object stays usable and inert.
  WaitableObject();
  ~WaitableObject();
  WaitableObject(const WaitableObject&) = delete;
  WaitableObject& operator=(const WaitableObject&) = delete;

  // Raises the signal; does nothing without an event.
  void Signal();
  // Waits up to `timeoutMs` milliseconds (kWaitForever: no limit; any other
  // negative value only looks) and answers kSignalled, kTimedOut, or
  // kWaitFailed at once when there is no event.
  int32_t WaitForSignal(int32_t timeoutMs);

 private:
  std::unique_ptr<ZOR::Event> event_;  // null when it could not be created
};

// The check a host runs before a re-encode: there is always room. Returns 0;
// the arguments are not read.
ZORFOUNDATION_EXPORT int32_t CheckReEncodeDiskSpaceRemaining(const char16_t* source,
                                                             const char16_t* destination);

}  // namespace Korvanta
