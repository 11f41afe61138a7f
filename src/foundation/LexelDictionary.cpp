// The host's dictionary service: acquired, stored and handed out, never called.
#include <zorfoundation/Foundation.h>

namespace ZOR {
namespace {

constexpr const char* kLexelServiceName = "ZOR Lexel Service";
constexpr uint32_t kLexelServiceVersion = 0;

}  // namespace

void* sLexelServicePtr = nullptr;

uint32_t InitLexelDict(Korvanta::CVSmartI<Korvanta::IVServicesManager> manager) {
  if (!manager) throw eLexelDictInitFail();
  void* held = sLexelServicePtr;
  if (manager->AcquireService(kLexelServiceName, kLexelServiceVersion, &sLexelServicePtr) !=
      kResultSuccess) {
    sLexelServicePtr = held;  // a refusing manager may have written into it
    throw eLexelDictInitFail();
  }
  return kResultSuccess;
}

uint32_t TerminateLexelDict(Korvanta::CVSmartI<Korvanta::IVServicesManager> manager) {
  if (!manager) return kResultNullPointer;
  return manager->ReleaseService(kLexelServiceName, kLexelServiceVersion, &sLexelServicePtr);
}

void* GetDictionary() { return sLexelServicePtr; }

}  // namespace ZOR
