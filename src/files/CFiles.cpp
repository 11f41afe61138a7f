// A path opened as a C standard I/O stream.
#include <zorfoundation/Files.h>

#include "files/FileSystemPaths.h"

namespace Korvanta::FileUtils {

namespace os = ZORFoundation::os;

FILE* OpenAsCFile(UTF16String path, const char* mode) {
  if (mode == nullptr) return nullptr;
  // ConvertToFSRepresentation is the identity here, so this is the plain UTF-8.
  return os::SystemCalls().fopen(ZORFoundation::files::ToFileSystemPath(path).c_str(), mode);
}

uint32_t CloseCFile(FILE* file) {
  if (file == nullptr || os::SystemCalls().fclose(file) != 0) return ZOR::kResultCloseFailed;
  return ZOR::kResultSuccess;
}

}  // namespace Korvanta::FileUtils
