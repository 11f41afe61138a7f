// Path text: splitting and joining UTF-16 paths, and their lossless bytes.
// Pure string work; nothing here touches the file system.
#include <zorfoundation/Files.h>

#include <string_view>

#include "foundation/os/SystemCalls.h"

namespace Korvanta::PathUtilities {
namespace {

constexpr char16_t kSeparator = u'/';
constexpr char16_t kExtensionMark = u'.';
constexpr size_t npos = std::u16string_view::npos;

// The parts of a path. A bare name (no `/`) has no folder part.
struct PathParts {
  bool hasFolder = false;
  std::u16string_view folder;     // up to and including the last `/`
  std::u16string_view title;      // after the last `/`, before the extension
  std::u16string_view extension;  // from the last `.` after the last `/`
};

PathParts Split(std::u16string_view path) {
  PathParts parts;
  const size_t slash = path.rfind(kSeparator);
  const size_t nameStart = slash == npos ? 0 : slash + 1;
  const size_t dot = path.rfind(kExtensionMark);
  const size_t nameEnd = (dot != npos && dot >= nameStart) ? dot : path.size();
  parts.hasFolder = slash != npos;
  parts.folder = path.substr(0, nameStart);
  parts.title = path.substr(nameStart, nameEnd - nameStart);
  parts.extension = path.substr(nameEnd);
  return parts;
}

std::u16string_view View(const char16_t* text) {
  return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

void CopyInto(char16_t* buffer, std::u16string_view text) {
  if (buffer == nullptr) return;
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
}

// The text without its trailing `/`, keeping one `/` of a text made only of them.
std::u16string_view WithoutTrailingSlashes(std::u16string_view text) {
  const size_t last = text.find_last_not_of(kSeparator);
  if (last == npos) return text.substr(0, text.empty() ? 0 : 1);
  return text.substr(0, last + 1);
}

}  // namespace

void AddTrailingslash(UTF16String& path) {
  if (!path.empty() && path.back() != kSeparator) path.push_back(kSeparator);
}

void RemoveTrailingslash(UTF16String& path) {
  path.resize(WithoutTrailingSlashes(path).size());
}

void RemoveExtension(UTF16String& path) {
  const size_t dot = path.rfind(kExtensionMark);
  if (dot == npos || path.find(kSeparator, dot) != npos) return;
  path.erase(dot);
}

void SplitPath(const char16_t* path, char16_t* drive, char16_t* folder, char16_t* title,
               char16_t* extension) {
  const std::u16string_view text = View(path);
  if (text.empty()) return;
  CopyInto(drive, u"");
  const PathParts parts = Split(text);
  if (!parts.hasFolder) return;
  CopyInto(folder, parts.folder);
  CopyInto(title, parts.title);
  CopyInto(extension, parts.extension);
}

UTF16String MakePath(const char16_t* /*drive*/, const char16_t* folder, const char16_t* title,
                     const char16_t* extension) {
  UTF16String path;
  if (folder != nullptr) {
    path = WithoutTrailingSlashes(folder);
    path.push_back(kSeparator);
  }
  if (title == nullptr) return path;
  path += title;
  if (extension != nullptr) {
    if (extension[0] != kExtensionMark) path.push_back(kExtensionMark);
    path += extension;
  }
  return path;
}

UTF16String ZORGetFolderPath(const UTF16String& path) { return UTF16String(Split(path).folder); }

UTF16String ZORGetFileTitle(const UTF16String& path) { return UTF16String(Split(path).title); }

UTF16String ZORGetFileExtension(const UTF16String& path) {
  return UTF16String(Split(path).extension);
}

UTF16String ZORGetFileName(const UTF16String& path) {
  const PathParts parts = Split(path);
  UTF16String name(parts.title);
  name += parts.extension;
  return name;
}

UTF16String ZORGetFullFolderPath(const UTF16String& path) {
  const PathParts parts = Split(path);
  if (!parts.hasFolder) return UTF16String();
  const UTF16String folder(parts.folder);
  return MakePath(nullptr, folder.c_str(), nullptr, nullptr);
}

UTF16String ZORGetFolderName(const UTF16String& path) {
  const std::u16string_view folder = Split(path).folder;
  // The innermost name ends at the last character that is not a trailing `/`;
  // the first character is never skipped.
  const size_t last = folder.find_last_not_of(kSeparator);
  if (folder.empty() || last == npos || last == 0) return UTF16String();
  const size_t start = folder.rfind(kSeparator, last);
  if (start == npos) return UTF16String();
  return UTF16String(folder.substr(start + 1, last - start));
}

bool IsNormalizedPath(const UTF16String& /*path*/) { return false; }

UTF16String ToNormalizedPath(const UTF16String& path) { return path; }

UTF16String RemovePathNormalization(const UTF16String& path) { return path; }

UTF8String ZORPathToBytes(const UTF16String& path) { return ZORFoundation::os::PathToSystem(path); }

UTF16String ZORPathFromBytes(std::string_view bytes) {
  return ZORFoundation::os::PathFromSystem(bytes);
}

}  // namespace Korvanta::PathUtilities
