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

void DrawPlaceholderHead(char* placeholder) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[kAutoPlaceholderLength - kMkstempsRun];
  if (!os::FillRandom(random, sizeof random)) return;
  for (size_t i = 0; i < sizeof random; ++i) {
    placeholder[i] = kAlphabet[random[i] % (sizeof kAlphabet - 1)];
  }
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
  UTF16String parent = folder;
  RemoveTrailingslash(parent);
  if (const int error = files::FolderError(parent)) throw os::Failed(NotAValidFolderPath(), error);

  const UTF8String suffix = ZORPathToBytes(extension);
  UTF8String path = ZORPathToBytes(parent + u'/' + base);
  const size_t placeholder = path.size();
  path += kAutoFileNamePlaceholder;
  path += suffix;
  DrawPlaceholderHead(&path[placeholder]);
  CreateUniqueFile(path, suffix.size());
  return ZORPathFromBytes(path);
}

UTF16String GetModuleName() {
  return baltrun::utility::AsciiToUTF16(files::ProgramName().c_str());
}

}  // namespace Korvanta::PathUtilities
