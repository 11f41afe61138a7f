// System time, random identifiers, waitable objects.
#include <zorfoundation/Files.h>

#include <iomanip>
#include <new>
#include <sstream>

#include "files/PlatformServices.h"
#include "foundation/os/SystemCalls.h"

namespace Korvanta {
namespace {

// Wide text (UTF-32 on this platform) => UTF-16, surrogate pairs above U+FFFF.
UTF16String WideToUTF16(std::wstring_view text) {
  UTF16String out;
  out.reserve(text.size());
  for (wchar_t unit : text) {
    auto code = static_cast<char32_t>(unit);
    if (code < 0x10000) {
      out.push_back(static_cast<char16_t>(code));
    } else {
      // U+1F600 leaves 0xF600 here: its top bits 0x3D give 0xD83D and its low ten bits 0x200 give
      // 0xDE00.
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    }
  }
  return out;
}

}  // namespace

namespace TimeUtils {

// A failed clock read or calendar conversion leaves `time` as a default record, the only sign of
// failure a caller gets.
void GetSystemTime(VDateTime* time) {
  if (time == nullptr) return;
  *time = VDateTime{};
  ZORFoundation::files::Instant now;
  if (!ZORFoundation::files::CurrentInstant(&now)) return;
  now.nanoseconds = 0;  // whole seconds only
  ZORFoundation::files::LocalDateTime(now, time);
}

UTF16String GetSystemTimeAsString() {
  ZORFoundation::files::Instant now;
  std::tm calendar;
  if (!ZORFoundation::files::CurrentInstant(&now) ||
      !ZORFoundation::files::LocalCalendar(now.seconds, &calendar)) {
    return {};
  }
  std::wostringstream text;
  // %x and %X take their date and time layout from the stream's locale, so it is set before
  // anything is written.
  text.imbue(baltrun::Locale::Native());
  text << std::put_time(&calendar, L"%x %X");
  return WideToUTF16(text.str());
}

}  // namespace TimeUtils

uint32_t VGenerateGUID(_VGUID* id) {
  namespace os = ZORFoundation::os;
  if (id == nullptr) return os::Failed(ZOR::kResultNullPointer, 0);
  // Filled locally, so `*id` keeps its old value when no random bytes come.
  _VGUID fresh;
  if (!os::FillRandom(fresh.bytes, sizeof fresh.bytes)) {
    return os::Failed(ZOR::kResultNoSuchValue, errno);
  }
  // Only the high four bits are replaced, so 0xFF becomes 0x4F; in byte 8 the top two are, so 0xFF
  // becomes 0xBF.
  fresh.bytes[6] = static_cast<uint8_t>((fresh.bytes[6] & 0x0F) | 0x40);  // version 4
  fresh.bytes[8] = static_cast<uint8_t>((fresh.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  *id = fresh;
  return ZOR::kResultSuccess;
}

// When allocation fails `event_` stays null instead of throwing; Signal then does nothing and
// WaitForSignal returns kWaitFailed.
WaitableObject::WaitableObject() : event_(new (std::nothrow) ZOR::Event) {}

WaitableObject::~WaitableObject() = default;

void WaitableObject::Signal() {
  if (event_) event_->Set();
}

int32_t WaitableObject::WaitForSignal(int32_t timeoutMs) {
  if (!event_) return kWaitFailed;
  // Any negative timeout other than kWaitForever counts as 0.
  if (timeoutMs < 0 && timeoutMs != kWaitForever) timeoutMs = 0;
  return event_->Wait(timeoutMs) ? kSignalled : kTimedOut;
}

int32_t CheckReEncodeDiskSpaceRemaining(const char16_t* /*source*/,
                                        const char16_t* /*destination*/) {
  return 0;
}

}  // namespace Korvanta
