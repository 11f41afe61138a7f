// The well-known folders, asked of the host's service table.
#include <zorfoundation/Foundation.h>

#include <vector>

namespace ZOR {
namespace {

constexpr const char* kHostServiceName = "Korv Host Service";
constexpr uint32_t kHostServiceVersion = 2;

void** ServiceSlot() { return reinterpret_cast<void**>(&Paths::sHostService); }

// Measures, then fills: the host stores the length, then writes the text and
// a 0 into a buffer of length + 1 units. Only the units the host reported are
// read, so a missing terminator or a text longer than reported stays inside
// the buffer.
UTF16String AskHost(uint32_t entryNumber) {
  if (Paths::sHostService == nullptr) return {};
  Paths::FolderEntry entry = Paths::sHostService[entryNumber];
  if (entry == nullptr) return {};
  uint32_t length = 0;
  entry(nullptr, &length);
  if (length == 0 || length > Paths::kMaxFolderTextLength) return {};
  std::vector<char16_t> buffer(length + 1, u'\0');
  uint32_t capacity = length + 1;
  entry(buffer.data(), &capacity);
  std::u16string_view text(buffer.data(), length);
  return UTF16String(text.substr(0, text.find(u'\0')));
}

}  // namespace

Paths::FolderEntry* Paths::sHostService = nullptr;

uint32_t Paths::Initialize(Korvanta::IVServicesManager* manager) {
  if (sHostService != nullptr) return kResultSuccess;
  if (manager == nullptr) return kResultNullPointer;
  uint32_t result = manager->AcquireService(kHostServiceName, kHostServiceVersion, ServiceSlot());
  if (result != kResultSuccess) sHostService = nullptr;  // whatever a refusing manager left
  return result;
}

void Paths::Terminate(Korvanta::IVServicesManager* manager) {
  if (sHostService == nullptr) return;
  if (manager != nullptr) manager->ReleaseService(kHostServiceName, kHostServiceVersion, ServiceSlot());
  sHostService = nullptr;
}

UTF16String Paths::WritersFolder() { return AskHost(kWritersFolderEntry); }
UTF16String Paths::CodecsFolder() { return AskHost(kCodecsFolderEntry); }
UTF16String Paths::SystemPresetsFolder() { return AskHost(kSystemPresetsFolderEntry); }
UTF16String Paths::CacheFolder() { return AskHost(kCacheFolderEntry); }
UTF16String Paths::FiltersFolder() { return AskHost(kFiltersFolderEntry); }
UTF16String Paths::PostEncoderCommandsFolder() { return AskHost(kPostEncoderCommandsFolderEntry); }
UTF16String Paths::ReadersFolder() { return AskHost(kReadersFolderEntry); }

}  // namespace ZOR
