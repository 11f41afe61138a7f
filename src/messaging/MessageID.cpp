// The process-wide table of message identifiers, which tells when two type
// names hash to the same identifier. Built on first use and never destroyed,
// so that static destructors elsewhere may still call in at unload.
#include <zorfoundation/Messaging.h>

#include <map>
#include <string_view>

namespace ZOR {
namespace {

// sCriticalSection.
CriticalRegion& MessageIDLock() {
  static auto* const region = new CriticalRegion;
  return *region;
}

// sIDs: identifier => the type name that claimed it first. Guarded by MessageIDLock.
std::map<MessageID, UTF8String>& MessageIDs() {
  static auto* const ids = new std::map<MessageID, UTF8String>;
  return *ids;
}

}  // namespace

bool IsUniqueMessageID(MessageID id, const char* name) {
  const std::string_view text = name != nullptr ? name : "";
  CriticalRegionGuard guard(MessageIDLock());
  auto [entry, claimed] = MessageIDs().try_emplace(id, text);
  return claimed || entry->second == text;
}

void ClearMessageIDMap() {
  CriticalRegionGuard guard(MessageIDLock());
  MessageIDs().clear();
}

}  // namespace ZOR
