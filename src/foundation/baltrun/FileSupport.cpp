// baltrun file support: a file named by its path, examined through the
// library's table of system calls.
#include <zorfoundation/CoreLibrary.h>

#include "foundation/os/SystemCalls.h"

namespace baltrun::filesupport {

File::File(UTF16String path) : path_(std::move(path)) {}

int64_t File::Modified() const {
  struct stat info {};
  if (ZORFoundation::os::SystemCalls().stat(utility::UTF16to8(path_).c_str(), &info) != 0) return 0;
  // Times beyond the year 2262 do not fit: they saturate rather than wrap.
  int64_t nanoseconds = 0;
  if (__builtin_mul_overflow(static_cast<int64_t>(info.st_mtim.tv_sec), int64_t{1'000'000'000},
                             &nanoseconds) ||
      __builtin_add_overflow(nanoseconds, static_cast<int64_t>(info.st_mtim.tv_nsec), &nanoseconds)) {
    return info.st_mtim.tv_sec < 0 ? INT64_MIN : INT64_MAX;
  }
  return nanoseconds;
}

}  // namespace baltrun::filesupport
