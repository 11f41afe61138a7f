#include "Names.h"

#include <cstdio>
#include <cstring>

namespace zortool {
namespace {

// Whether path[i] stands for a byte that is not UTF-8: a unit from U+DC80 to
// U+DCFF that is not the second half of a surrogate pair.
bool IsEscapedByte(const UTF16String& path, size_t i) {
  const bool afterHighHalf = i > 0 && path[i - 1] >= 0xD800 && path[i - 1] <= 0xDBFF;
  return path[i] >= 0xDC80 && path[i] <= 0xDCFF && !afterHighHalf;
}

}  // namespace

std::string DisplayName(const UTF16String& path) {
  std::string shown;
  size_t run = 0;  // start of the text since the last escaped byte
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !IsEscapedByte(path, i)) continue;
    shown += ZORPathToBytes(path.substr(run, i - run));
    if (i < path.size()) {
      char text[5];
      std::snprintf(text, sizeof text, "\\x%02x", static_cast<unsigned>(path[i] - 0xDC00));
      shown += text;
    }
    run = i + 1;
  }
  return shown;
}

std::string Cannot(std::string_view action, const UTF16String& path, int error) {
  std::string message = "cannot " + std::string(action) + " '" + DisplayName(path) + "'";
  if (error != 0) message += std::string(": ") + std::strerror(error);
  return message;
}

}  // namespace zortool
