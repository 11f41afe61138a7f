// Special folders, temporary files and automatically named files.
#include <zorfoundation/Files.h>

#include "files/FileSystemPaths.h"
#include "files/PlatformServices.h"
#include "foundation/os/SystemCalls.h"

namespace Korvanta::PathUtilities {
namespace {

namespace files = ZORFoundation::files;
namespace os = ZORFoundation::os;
using FileUtils::Folder;

// Serialises the creation of unique files within the process.
ZOR::CriticalRegion& UniqueFileGuard() {
  static ZOR::CriticalRegion rguard;
  return rguard;
}

// Replaces the six `X` before the last `suffixLength` bytes of `path` and
// creates that file exclusively; throws UnableToCreateFile when it cannot.
void CreateUniqueFile(UTF8String& path, size_t suffixLength) {
  int error = 0;
  {
    ZOR::CriticalRegionGuard hold(UniqueFileGuard());
    if (!files::CreateUniqueFile(path, suffixLength)) error = errno;
  }
  if (error != 0) throw os::Failed(UnableToCreateFile(), error);
}

// mkstemps replaces the last six `X` of a run, and the automatic placeholder
// has eight: the ones before those six are drawn here, from the alphabet
// mkstemps uses. They stay `X` if the kernel gives no random bytes.
constexpr size_t kMkstempsRun = 6;
constexpr size_t kAutoPlaceholderLength = sizeof kAutoFileNamePlaceholder - 1;

// Draws `count` characters into `chars`; false (chars untouched) when the
// kernel gives no random bytes.
bool DrawCharacters(char* chars, size_t count) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[kAutoPlaceholderLength];
  if (count > sizeof random || !os::FillRandom(random, count)) return false;
  for (size_t i = 0; i < count; ++i) chars[i] = kAlphabet[random[i] % (sizeof kAlphabet - 1)];
  return true;
}

void DrawPlaceholderHead(char* placeholder) {
  DrawCharacters(placeholder, kAutoPlaceholderLength - kMkstempsRun);
}

// The automatic name `parent`/`base`XXXXXXXX`extension` as bytes, with its
// placeholder's place; throws NotAValidFolderPath when `parent` is no folder.
UTF8String AutoFileNameTemplate(const UTF16String& folder, const UTF16String& base,
                                const UTF16String& extension, size_t* placeholder) {
  UTF16String parent = folder;
  RemoveTrailingslash(parent);
  if (const int error = files::FolderError(parent)) throw os::Failed(NotAValidFolderPath(), error);
  UTF8String path = ZORPathToBytes(parent + u'/' + base);
  *placeholder = path.size();
  path += kAutoFileNamePlaceholder;
  path += ZORPathToBytes(extension);
  return path;
}

}  // namespace

UTF16String ZORGetTempFolder() {
  UTF16String folder = ZORPathFromBytes(files::EnvironmentValue("TMPDIR"));
  if (folder.empty() || !Folder::IsFolder(folder)) folder = u"/tmp";
  if (!Folder::IsFolder(folder)) {
    Folder::CreateOnDisk(folder);
    if (!Folder::IsFolder(folder)) throw UnableToCreateFile();
  }
  RemoveTrailingslash(folder);
  AddTrailingslash(folder);
  return folder;
}

UTF16String ZORGetPreferencesFolder() {
  UTF16String folder = ZORPathFromBytes(files::EnvironmentValue("XDG_CONFIG_HOME"));
  if (folder.empty() || folder.front() != u'/') {
    folder = ZORPathFromBytes(files::HomeFolder());
    if (folder.empty()) throw os::Failed(UnableToCreateFile(), 0);  // no home folder
    RemoveTrailingslash(folder);
    folder += u"/.config";
  }
  RemoveTrailingslash(folder);
  if (!Folder::IsFolder(folder)) {
    Folder::CreateOnDisk(folder);  // false also when another process made it first
    if (!Folder::IsFolder(folder)) throw UnableToCreateFile();
  }
  return folder;
}

void ZORGetTempFileName(const UTF16String& folder, UTF16String& name) {
  UTF8String path = ZORPathToBytes(folder + u'/' + name);
  path += kKorvantaTempFileNameTemplate;
  CreateUniqueFile(path, 0);
  name = ZORPathFromBytes(path);
}

UTF16String ZORGetTempFileName() {
  UTF16String name;
  ZORGetTempFileName(ZORGetTempFolder(), name);
  return name;
}

UTF16String GetAutoFileName(const UTF16String& folder, const UTF16String& base,
                            const UTF16String& extension) {
  size_t placeholder = 0;
  UTF8String path = AutoFileNameTemplate(folder, base, extension, &placeholder);
  DrawPlaceholderHead(&path[placeholder]);
  CreateUniqueFile(path, path.size() - placeholder - kAutoPlaceholderLength);
  return ZORPathFromBytes(path);
}

UTF16String GetModuleName() {
  return baltrun::utility::AsciiToUTF16(files::ProgramName().c_str());
}

}  // namespace Korvanta::PathUtilities

namespace ZORFoundation::files {

UTF16String UnusedAutoFileName(const UTF16String& folder, const UTF16String& base,
                               const UTF16String& extension) {
  size_t placeholder = 0;
  UTF8String path = Korvanta::PathUtilities::AutoFileNameTemplate(folder, base, extension,
                                                                  &placeholder);
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!Korvanta::PathUtilities::DrawCharacters(&path[placeholder],
                                                 Korvanta::PathUtilities::kAutoPlaceholderLength)) {
      break;
    }
    struct stat info;
    if (os::SystemCalls().lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
      return Korvanta::PathUtilities::ZORPathFromBytes(path);
    }
  }
  return {};
}

}  // namespace ZORFoundation::files
