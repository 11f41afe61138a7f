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

bool IsControl(char16_t unit) { return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F); }

void AppendByte(std::string& shown, unsigned byte) {
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02x", byte);
  shown += text;
}

// The escape of path[i] when it needs one; false for a unit shown as it is.
bool AppendEscape(const UTF16String& path, size_t i, std::string& shown) {
  const char16_t unit = path[i];
  if (IsEscapedByte(path, i)) {
    AppendByte(shown, unit - 0xDC00u);
    return true;
  }
  if (unit == u'\\') {
    shown += "\\\\";
    return true;
  }
  if (!IsControl(unit)) return false;
  static constexpr char kNamed[] = "abtnvfr";  // U+0007 to U+000D
  if (unit >= 0x07 && unit <= 0x0D) {
    shown += '\\';
    shown += kNamed[unit - 0x07];
  } else {
    for (unsigned char byte : ZORPathToBytes(UTF16String(1, unit))) AppendByte(shown, byte);
  }
  return true;
}

}  // namespace

std::string DisplayName(const UTF16String& path) {
  std::string shown;
  size_t run = 0;  // start of the text since the last escape
  for (size_t i = 0; i < path.size(); ++i) {
    std::string escape;
    if (!AppendEscape(path, i, escape)) continue;
    shown += ZORPathToBytes(path.substr(run, i - run)) + escape;
    run = i + 1;
  }
  return shown + ZORPathToBytes(path.substr(run));
}

bool HasNonUtf8Bytes(const UTF16String& path) {
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsEscapedByte(path, i)) return true;
  }
  return false;
}

std::string Cannot(std::string_view action, const UTF16String& path, int error) {
  std::string message = "cannot " + std::string(action) + " '" + DisplayName(path) + "'";
  if (error != 0) message += std::string(": ") + std::strerror(error);
  return message;
}

}  // namespace zortool
