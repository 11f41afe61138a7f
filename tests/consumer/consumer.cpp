// Built against the installed headers and library: proves they are complete,
// and that the library exports its public API, versioned, and nothing of its
// internals (a module that could find the system-call table could rewrite it).
#include <zorfoundation.h>

#include <dlfcn.h>

#include <cstdio>

namespace {

// ZORFoundation::Initialize(Korvanta::IVServicesManager*)
constexpr const char* kPublicSymbol = "_ZN13ZORFoundation10InitializeEPN8Korvanta17IVServicesManagerE";
constexpr const char* kVersion = "ZORFOUNDATION_1.0";
// ZORFoundation::os::SystemCalls() and ZORFoundation::os::DefaultSystemCalls()
constexpr const char* kInternalSymbols[] = {"_ZN13ZORFoundation2os11SystemCallsEv",
                                            "_ZN13ZORFoundation2os18DefaultSystemCallsEv"};

bool Fail(const char* what, const char* symbol) {
  std::fprintf(stderr, "consumer: %s: %s\n", what, symbol);
  return false;
}

bool ExportsOnlyThePublicApi() {
  void* library = dlopen("libzorfoundation.so.1", RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return Fail("not loaded", "libzorfoundation.so.1");
  bool ok = dlvsym(library, kPublicSymbol, kVersion) != nullptr ||
            Fail("public symbol without version ZORFOUNDATION_1.0", kPublicSymbol);
  for (const char* symbol : kInternalSymbols) {
    if (dlsym(library, symbol) != nullptr) ok = Fail("internal symbol exported", symbol);
  }
  dlclose(library);
  return ok;
}

}  // namespace

int main() {
  UTF16String text = baltrun::utility::UTF8to16("zorfoundation");
  if (baltrun::utility::UTF16to8(text) != "zorfoundation") return 1;
  if (!ExportsOnlyThePublicApi()) return 1;
  std::puts("consumer: linked and ran against the installed zorfoundation");
  return 0;
}
