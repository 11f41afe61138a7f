// The library's entry points: start-up and shut-down by the host.
#include <zorfoundation/Foundation.h>
#include <zorfoundation/FolderCache.h>

namespace ZORFoundation {

uint32_t Initialize(Korvanta::IVServicesManager* manager) {
  // Without a host service the library still starts: the folder queries
  // then answer empty text.
  ZOR::Paths::Initialize(manager);
  return FolderRegistrar::Initialize();
}

void Terminate(Korvanta::IVServicesManager* manager) { ZOR::Paths::Terminate(manager); }

}  // namespace ZORFoundation
