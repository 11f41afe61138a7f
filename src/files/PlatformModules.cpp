// Loadable modules through the dynamic loader.
#include "files/PlatformServices.h"

#include <dlfcn.h>
#include <link.h>

#include "foundation/os/SystemCalls.h"

namespace ZORFoundation::files {

namespace os = ZORFoundation::os;

void* OpenModule(const UTF8String& path) {
  // dlopen() opens the file with a plain open(), which waits forever on a FIFO.
  struct stat info;
  if (os::SystemCalls().stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  return os::SystemCalls().dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* ModuleSymbol(void* module, const char* name) {
  void* symbol = dlsym(module, name);
  if (symbol == nullptr) return nullptr;
  // dlsym also searches the libraries the module depends on; keep only what
  // the module itself defines.
  link_map* own = nullptr;
  link_map* owner = nullptr;
  Dl_info info;
  if (dlinfo(module, RTLD_DI_LINKMAP, &own) != 0 ||
      dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 ||
      owner != own) {
    return nullptr;
  }
  return symbol;
}

void CloseModule(void* module) { os::SystemCalls().dlclose(module); }

}  // namespace ZORFoundation::files
