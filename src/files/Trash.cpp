// Moving items to the user's freedesktop.org home trash: the item goes to
// Trash/files, and a record of where it came from to Trash/info. The record
// is created first, exclusively, which is how a name already in the trash is
// detected; it is taken back when the move fails.
#include <zorfoundation/Files.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "files/FileSystemPaths.h"
#include "files/PlatformServices.h"

namespace {

namespace os = ZORFoundation::os;
namespace files = ZORFoundation::files;

// The user's home trash; empty when neither XDG_DATA_HOME nor HOME names an
// absolute folder.
UTF8String TrashFolder() {
  const UTF8String dataHome = files::EnvironmentValue("XDG_DATA_HOME");
  if (!dataHome.empty() && dataHome[0] == '/') return dataHome + "/Trash";
  const UTF8String home = files::EnvironmentValue("HOME");
  if (!home.empty() && home[0] == '/') return home + "/.local/share/Trash";
  return UTF8String();
}

// Creates every missing folder of an absolute path (mode 0700). 0 when the
// whole path is a folder afterwards, else the errno that says why not.
int MakeFolders(const UTF8String& path) {
  int refused = 0;  // why the last folder that could not be made was refused
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const UTF8String prefix = path.substr(0, slash);
    if (os::SystemCalls().mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) refused = errno;
    if (slash == UTF8String::npos) break;
  }
  struct stat info;
  if (os::SystemCalls().stat(path.c_str(), &info) != 0) return refused != 0 ? refused : errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

// Path text for a .trashinfo file: RFC 2396 escaping of all but the
// unreserved characters and `/`.
UTF8String PercentEncoded(std::string_view path) {
  constexpr char kHex[] = "0123456789ABCDEF";
  UTF8String encoded;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // ASCII letters and digits only: the locale's isalnum would pass bytes
    // from 0x80 up unescaped under a single-byte locale.
    const bool alphanumeric = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                              (byte >= 'a' && byte <= 'z');
    if (alphanumeric || (byte != 0 && std::strchr("-_.!~*'()/", c) != nullptr)) {
      encoded.push_back(c);
    } else {
      encoded += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    }
  }
  return encoded;
}

// The local time as a record's DeletionDate: 2024-05-04T13:02:03.
UTF8String LocalTimeNow() {
  files::Instant now;
  std::tm local{};
  if (!files::CurrentInstant(&now) || !files::LocalCalendar(now.seconds, &local)) return {};
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// Writes the .trashinfo record of `item` exclusively and makes it durable.
// 0, or the errno that says why not (EEXIST when a record of that name
// exists); a record that was begun is removed again.
int WriteTrashInfo(const UTF8String& infoPath, const UTF8String& item) {
  const int fd = os::OpenFile(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return errno;
  const UTF8String record =
      "[Trash Info]\nPath=" + PercentEncoded(item) + "\nDeletionDate=" + LocalTimeNow() + "\n";
  int error = os::WriteAll(fd, record.data(), record.size()) && os::SyncFile(fd) ? 0 : errno;
  if (os::CloseFile(fd) != 0 && error == 0) error = errno;
  if (error != 0) os::SystemCalls().unlink(infoPath.c_str());
  return error;
}

}  // namespace

namespace Korvanta::PathUtilities {

bool ZORMoveToTrash(const UTF16String& path) {
  struct stat info;
  if (!files::ResolvePath(path, &info)) return os::Failed(false, errno);
  const UTF16String item = files::AbsolutePath(files::WithoutTrailingSlash(path));
  const UTF16String name = ZORGetFileName(item);
  const UTF8String trash = TrashFolder();
  if (trash.empty() || name.empty()) return os::Failed(false, 0);
  int error = MakeFolders(trash + "/files");
  if (error == 0) error = MakeFolders(trash + "/info");
  const UTF8String infoPath = trash + "/info/" + files::ToFileSystemPath(name) + ".trashinfo";
  if (error == 0) error = WriteTrashInfo(infoPath, files::ToFileSystemPath(item));
  if (error != 0) return os::Failed(false, error);
  if (ZORMoveFile(item, ZORPathFromBytes(trash) + u"/files/" + name)) return true;
  os::SystemCalls().unlink(infoPath.c_str());  // the move recorded why it failed
  return false;
}

}  // namespace Korvanta::PathUtilities
