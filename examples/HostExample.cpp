// A host application that starts zorfoundation with its own services manager.
//
// The library asks the host for two services: "Korv Host Service" version 2,
// a table of plain functions that answer well-known folders, and "ZOR Lexel
// Service" version 0, the host's dictionary of user-visible texts. Each table
// entry is called twice: once with a null buffer to learn the length, then
// with a buffer of that length plus one for the text and its terminator.
#include <zorfoundation.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Where this host keeps its folders.
std::u16string gCacheFolder;

void AnswerText(const std::u16string& text, char16_t* buffer, uint32_t* count) {
  if (buffer == nullptr) {
    *count = static_cast<uint32_t>(text.size());
    return;
  }
  size_t units = text.size() < *count ? text.size() : *count - 1;
  std::memcpy(buffer, text.data(), units * sizeof(char16_t));
  buffer[units] = 0;
}

void CacheFolderEntry(char16_t* buffer, uint32_t* count) { AnswerText(gCacheFolder, buffer, count); }
void NoFolder(char16_t*, uint32_t* count) { *count = 0; }

// Entry 14 answers the cache folder; this host has no other folders.
ZOR::Paths::FolderEntry gHostTable[20] = {
    NoFolder, NoFolder, NoFolder, NoFolder, NoFolder, NoFolder, NoFolder,
    NoFolder, NoFolder, NoFolder, NoFolder, NoFolder, NoFolder, NoFolder,
    CacheFolderEntry, NoFolder, NoFolder, NoFolder, NoFolder, NoFolder};

struct Dictionary {
  const char* greeting = "Hello from the host's dictionary";
} gDictionary;

class HostServices final : public Korvanta::IVServicesManager {
 public:
  uint32_t QueryInterface(const Korvanta::_VGUID&, void**) override {
    return ZOR::kResultNoInterface;
  }
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }

  uint32_t AcquireService(const char* name, uint32_t version, void** service) override {
    if (std::strcmp(name, "Korv Host Service") == 0 && version == 2) {
      *service = gHostTable;
      return 0;
    }
    if (std::strcmp(name, "ZOR Lexel Service") == 0 && version == 0) {
      *service = &gDictionary;
      return 0;
    }
    return ZOR::kResultNotFound;
  }
  uint32_t ReleaseService(const char*, uint32_t, void** service) override {
    *service = nullptr;
    return 0;
  }
};

}  // namespace

int main() {
  const char* tmp = std::getenv("TMPDIR");
  // A path from its bytes, whatever they are (UTF8to16 would change a name
  // that is not UTF-8).
  gCacheFolder = Korvanta::PathUtilities::ZORPathFromBytes(
      std::string(tmp != nullptr ? tmp : "/tmp") + "/cache");

  HostServices services;
  ZORFoundation::Initialize(&services);
  ZOR::InitLexelDict(&services);

  std::printf("cache folder: %s\n", baltrun::utility::UTF16to8(ZOR::Paths::CacheFolder()).c_str());
  std::printf("readers folder: '%s' (this host has none)\n",
              baltrun::utility::UTF16to8(ZOR::Paths::ReadersFolder()).c_str());
  const auto* dictionary = static_cast<const Dictionary*>(ZOR::GetDictionary());
  std::printf("dictionary: %s (%s)\n", dictionary != nullptr ? "acquired" : "missing",
              dictionary != nullptr ? dictionary->greeting : "");

  ZOR::TerminateLexelDict(&services);
  ZORFoundation::Terminate(&services);
  return 0;
}
