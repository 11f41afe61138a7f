// Volumes: the mount point that holds a path, read from the process's mount
// table. (Free space is FreeBytes, beside the other folder services.)
#include "files/MountTable.h"

#include <zorfoundation/Files.h>

#include "files/FileSystemPaths.h"

namespace ZORFoundation::files {
namespace {

namespace os = ZORFoundation::os;

// The whole of a small file, such as the mount table; empty on failure.
UTF8String ReadSmallFile(const char* path) {
  const int fd = os::OpenFile(path, O_RDONLY);
  if (fd < 0) return UTF8String();
  // Files under /proc report a size of 0, so the text is gathered in chunks until a read returns
  // 0.
  UTF8String text;
  char chunk[4096];
  ssize_t got;
  while ((got = os::ReadAll(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
  os::CloseFile(fd);
  // A read error discards the chunks already gathered, so a cut-off table is never searched.
  return got < 0 ? UTF8String() : text;
}

// A mount point as /proc/self/mountinfo spells it, with \ooo octal escapes.
UTF8String UnescapeMountPoint(std::string_view field) {
  UTF8String text;
  for (size_t i = 0; i < field.size(); ++i) {
    const auto isOctal = [&](size_t k) { return field[k] >= '0' && field[k] <= '7'; };
    // A backslash without three octal digits after it is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && isOctal(i + 1) && isOctal(i + 2) &&
        isOctal(i + 3)) {
      // For \040 this gives (0 << 6) | (4 << 3) | 0 = 32, a space.
      text.push_back(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                       (field[i + 3] - '0')));
      i += 3;
    } else {
      text.push_back(field[i]);
    }
  }
  return text;
}

// The prefix must end at a component boundary: "/mnt/a" holds "/mnt/a" and "/mnt/a/x", but not
// "/mnt/ab".
bool MountPointHolds(std::string_view mountPoint, std::string_view path) {
  // The root already ends in its slash, so the test below would look for a second one and refuse
  // "/home".
  if (mountPoint == "/") return !path.empty() && path[0] == '/';
  return path.substr(0, mountPoint.size()) == mountPoint &&
         (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

}  // namespace

// The longest mount point that holds the path wins: with "/" and "/home" mounted, "/home/x" gives
// "/home". Empty when none holds it.
UTF8String MountPointIn(std::string_view mountInfo, std::string_view fsPath) {
  UTF8String best;
  size_t lineStart = 0;
  while (lineStart < mountInfo.size()) {
    size_t lineEnd = mountInfo.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = mountInfo.size();
    std::string_view line = mountInfo.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    // The mount point is the fifth field. A line with fewer fields becomes empty and is passed
    // over below.
    for (int field = 0; field < 4; ++field) {
      const size_t space = line.find(' ');
      line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    }
    // The field is cut before unescaping, since a space within a mount point is still \040 here.
    const UTF8String mountPoint = UnescapeMountPoint(line.substr(0, line.find(' ')));
    if (!mountPoint.empty() && mountPoint.size() > best.size() &&
        MountPointHolds(mountPoint, fsPath)) {
      best = mountPoint;
    }
  }
  return best;
}

}  // namespace ZORFoundation::files

namespace Korvanta::PathUtilities {

namespace files = ZORFoundation::files;

UTF16String ZORGetRootOrVolume(const UTF16String& path) {
  if (!ExistsOnDisk(path)) return UTF16String();
  const UTF8String table = files::ReadSmallFile("/proc/self/mountinfo");
  // The table lists absolute mount points, so a relative path would match none.
  const UTF8String fsPath = files::ToFileSystemPath(files::AbsolutePath(path));
  return ZORPathFromBytes(files::MountPointIn(table, fsPath));
}

UTF16String ZORGetRootOrVolume() {
  try {
    return ZORGetRootOrVolume(ZORGetTempFolder());
  } catch (const UnableToCreateFile&) {
    return UTF16String();
  }
}

}  // namespace Korvanta::PathUtilities
