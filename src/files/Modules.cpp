// Loadable modules and the resource folders beside them.
#include <zorfoundation/Files.h>

#include "files/FileSystemPaths.h"
#include "files/PlatformServices.h"

namespace Korvanta {

struct ZORModule {
  void* handle;                // from OpenModule, closed by ZORUnloadLibrary
  UTF16String resourceFolder;  // absolute, without trailing `/`
};

namespace {

namespace files = ZORFoundation::files;
namespace paths = Korvanta::PathUtilities;

// NAME.resources beside NAME.so.
UTF16String ResourceFolderOf(const UTF16String& modulePath) {
  return paths::ZORGetFolderPath(modulePath) + paths::ZORGetFileTitle(modulePath) + u".resources";
}

// A resource is one file of the resource folder: its name holds no `/` and
// no 0 unit, and is not `.` or `..`.
bool IsResourceName(const UTF16String& name) {
  return !name.empty() && name != u"." && name != u".." &&
         name.find_first_of(std::u16string_view(u"/\0", 2)) == UTF16String::npos;
}

}  // namespace

ZORModuleRef ZORLoadLibraryW(const char16_t* path, void* /*reserved*/, uint32_t /*flags*/) {
  if (path == nullptr || *path == 0) return nullptr;
  // Absolute, so that a bare file name is never looked up on the library
  // search path.
  const UTF16String modulePath = files::AbsolutePath(path);
  void* handle = files::OpenModule(files::ToFileSystemPath(modulePath));
  if (handle == nullptr) return nullptr;
  return new ZORModule{handle, ResourceFolderOf(modulePath)};
}

void* ZORGetProcAddress(ZORModuleRef module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  return files::ModuleSymbol(module->handle, name);
}

bool ZORUnloadLibrary(ZORModuleRef module) {
  if (module != nullptr) {
    files::CloseModule(module->handle);
    delete module;
  }
  return true;
}

int16_t ZORLoadResource(ZORModuleRef module, const UTF16String& /*name*/) {
  if (module == nullptr || !FileUtils::Folder::IsFolder(module->resourceFolder)) {
    return kNoResourceMap;
  }
  return 0;
}

void ZORFreeResource(ZORModuleRef /*module*/, int16_t /*map*/, unsigned char* data) {
  delete[] data;
}

unsigned char* ZORGetResourceData(ZORModuleRef module, int16_t /*map*/, const UTF16String& name) {
  if (module == nullptr || !IsResourceName(name)) return nullptr;
  size_t size = 0;
  return files::ReadWholeFile(files::ToFileSystemPath(module->resourceFolder + u'/' + name), &size)
      .release();
}

}  // namespace Korvanta
