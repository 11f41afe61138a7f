// Absolute path text, taken against the working folder.
#include "files/LexicalPath.h"

#include "files/FileSystemPaths.h"
#include "files/PlatformServices.h"

namespace ZORFoundation::files {

UTF16String AbsoluteNormalPath(const UTF16String& path) {
  if (path.empty()) return {};
  if (path.front() == u'/') return LexicallyNormalPath<char16_t>(path);
  UTF16String working;
  if (PathFromFileSystem(CurrentFolder(), working) != 0 || working.empty()) return {};
  return LexicallyNormalPath<char16_t>(working + u'/' + path);
}

}  // namespace ZORFoundation::files
