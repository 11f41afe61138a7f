// A path opened as a C standard I/O stream.
#include <zorfoundation/Files.h>

#include "files/FileSystemPaths.h"

namespace Korvanta::FileUtils {

namespace os = ZORFoundation::os;

FILE* OpenAsCFile(UTF16String path, const char* mode) {
  if (mode == nullptr) return os::Failed<FILE*>(nullptr, 0);
  // ConvertToFSRepresentation is the identity here, so these are the path's own bytes.
  FILE* file = os::SystemCalls().fopen(ZORFoundation::files::ToFileSystemPath(path).c_str(), mode);
  return file != nullptr ? file : os::Failed<FILE*>(nullptr, errno);
}

uint32_t CloseCFile(FILE* file) {
  if (file == nullptr) return os::Failed(ZOR::kResultCloseFailed, 0);
  if (os::SystemCalls().fclose(file) != 0) return os::Failed(ZOR::kResultCloseFailed, errno);
  return ZOR::kResultSuccess;
}

}  // namespace Korvanta::FileUtils
