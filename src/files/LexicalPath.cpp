// Absolute, lexically normal path text.
#include "files/LexicalPath.h"

#include "files/FileSystemPaths.h"

namespace ZORFoundation::files {

UTF16String AbsoluteNormalPath(const UTF16String& path) {
  if (path.empty()) return {};
  return LexicallyNormalPath<char16_t>(AbsolutePath(path));
}

}  // namespace ZORFoundation::files
