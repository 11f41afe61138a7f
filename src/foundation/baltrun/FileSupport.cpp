// baltrun file support: a file named by its path, examined through the
// library's table of system calls.
#include <zorfoundation/CoreLibrary.h>

#include "foundation/os/SystemCalls.h"

namespace baltrun::filesupport {

File::File(UTF16String path) : path_(std::move(path)) {}

int64_t File::Modified() const {
  struct stat info {};
  if (ZORFoundation::os::SystemCalls().stat(ZORFoundation::os::PathToSystem(path_).c_str(), &info) != 0) return 0;
  return ZORFoundation::os::Nanoseconds(info.st_mtim);
}

}  // namespace baltrun::filesupport
