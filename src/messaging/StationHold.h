// The registry's lookup for the station utilities: a found station comes
// with a share of its ownership, so that a disposal or Terminate on any
// thread defers the deletion until the utility that uses it lets go.
#pragma once

#include <zorfoundation/Messaging.h>

#include <memory>

namespace ZOR::StationRegistry::detail {

// The named station as `FindStation` gives it, created now if need be, held
// by the caller as well as by the registry; null for an unknown name.
std::shared_ptr<Station> HoldStation(const UTF8String& name);

}  // namespace ZOR::StationRegistry::detail
