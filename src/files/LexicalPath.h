// Absolute, lexically normal path text: the one form in which a folder names
// itself wherever two spellings of it must meet (the folder cache's keys).
#pragma once

#include <zorfoundation/CoreLibrary.h>

#include <string>
#include <string_view>

namespace ZORFoundation::files {

// Removes `.` segments, repeated and trailing `/`, and folds each `..` into
// the segment before it, by text alone: no link is followed, so a folder
// reached through a symbolic link keeps the link's name. `..` above the root
// stays at the root. Text that does not start with `/` is returned empty.
// Works on UTF-16 path text and on UTF-8 bytes alike.
//   "/a//b/./c/" => "/a/b/c",  "/a/b/../c" => "/a/c",  "/.." => "/",  "a/b" => ""
template <class Char>
std::basic_string<Char> LexicallyNormalPath(std::basic_string_view<Char> absolutePath) {
  constexpr Char kSlash = '/';
  constexpr Char kDot[] = {'.', '.'};
  const std::basic_string_view<Char> dot(kDot, 1), dotDot(kDot, 2);
  if (absolutePath.empty() || absolutePath.front() != kSlash) return {};
  std::basic_string<Char> normal;
  normal.reserve(absolutePath.size());
  for (size_t start = 0; start < absolutePath.size();) {
    size_t end = absolutePath.find(kSlash, start);
    if (end == absolutePath.npos) end = absolutePath.size();
    const std::basic_string_view<Char> segment = absolutePath.substr(start, end - start);
    start = end + 1;
    if (segment.empty() || segment == dot) continue;
    if (segment == dotDot) {
      normal.erase(normal.empty() ? 0 : normal.rfind(kSlash));
      continue;
    }
    normal += kSlash;
    normal += segment;
  }
  if (normal.empty()) normal += kSlash;
  return normal;
}

// The lexically normal absolute form of `path`: a relative path is taken
// against the working folder first. Empty when the path is empty or the
// working folder cannot be read.
//   u"." => the working folder,  u"clips/../takes" => u"<working folder>/takes"
UTF16String AbsoluteNormalPath(const UTF16String& path);

}  // namespace ZORFoundation::files
