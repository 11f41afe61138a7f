// A host services manager for tests: a real Korvanta::IVServicesManager that
// answers the two services the library asks its host for.
//
//   zortest::FakeServicesManager host;
//   host.SetFolder(ZOR::Paths::kCacheFolderEntry, folder.Path().string());
//   ZORFoundation::Initialize(&host);
//   EXPECT_EQ(ZOR::Paths::CacheFolder(), folder.Path().u16string());
//   ZORFoundation::Terminate(&host);
//
// - "Korv Host Service", version 2: a table of kEntryCount folder entries.
//   Entry n answers the text given with SetFolder(n, ...) (empty until then)
//   the way a host does: measured with a null buffer it stores the length;
//   given a buffer it writes the text and a 0 unit, never more units than the
//   capacity passed in *count. SetEntryFault(n, ...) makes one entry misbehave.
// - "ZOR Lexel Service", version 0: the object at Dictionary().
// - Any other name or version is refused with kResultNotFound; Refuse(name)
//   makes one of the two services fail as well, optionally after writing a
//   bogus pointer into the caller's slot as a careless host might (the value
//   kScribble). ReleaseService clears the
//   caller's pointer and answers ReleaseResult (0 unless set).
// - Counts: EntryCalls(n), AcquireCalls(name), ReleaseCalls(name) count every
//   call, refused ones included; Held(name) is acquisitions minus releases.
//
// The table's entries take no context, so they answer for the one fake that
// currently exists: make one at a time (a second one throws
// std::logic_error). The table itself is static: a table pointer the library
// still holds after the fake is gone stays callable and answers empty text.
// All members may be used from any thread.
#pragma once

#include <zorfoundation/Foundation.h>

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace zortest {

class FakeServicesManager final : public Korvanta::IVServicesManager {
 public:
  static constexpr const char* kHostServiceName = "Korv Host Service";
  static constexpr uint32_t kHostServiceVersion = 2;
  static constexpr const char* kLexelServiceName = "ZOR Lexel Service";
  static constexpr uint32_t kLexelServiceVersion = 0;
  static constexpr uint32_t kEntryCount = 24;

  // How a folder entry misbehaves.
  enum class EntryFault {
    kNone,
    kNoTerminator,  // fills the whole capacity (text, then '#' units), no 0 unit
    kHugeLength,    // reports a length of 0xFFFFFFFF when measured
  };

  FakeServicesManager();
  ~FakeServicesManager();
  FakeServicesManager(const FakeServicesManager&) = delete;
  FakeServicesManager& operator=(const FakeServicesManager&) = delete;

  // The folder text of table entry `entry` (< kEntryCount), as UTF-16 or UTF-8.
  void SetFolder(uint32_t entry, std::u16string text);
  void SetFolder(uint32_t entry, const std::string& utf8);
  void SetEntryFault(uint32_t entry, EntryFault fault);

  // AcquireService of `service` fails with `code` from now on; with
  // `scribble` it first stores kScribble in the caller's slot.
  void Refuse(const std::string& service, uint32_t code = ZOR::kResultNotFound,
              bool scribble = false);
  static inline void* const kScribble = reinterpret_cast<void*>(uintptr_t{0x10});
  // What ReleaseService answers for the known services.
  void SetReleaseResult(uint32_t result);

  int EntryCalls(uint32_t entry) const;
  int AcquireCalls(const std::string& service) const;
  int ReleaseCalls(const std::string& service) const;
  int Held(const std::string& service) const;

  // The table handed out as the host service, and the dictionary object.
  static ZOR::Paths::FolderEntry* Table();
  void* Dictionary() { return &dictionary_; }

  // Korvanta::IVUnknown: offers no interface; counts references.
  uint32_t QueryInterface(const Korvanta::_VGUID& iid, void** out) override;
  int32_t AddRef() override;
  int32_t Release() override;
  // Korvanta::IVServicesManager.
  uint32_t AcquireService(const char* name, uint32_t version, void** service) override;
  uint32_t ReleaseService(const char* name, uint32_t version, void** service) override;

  // Called by the table's entries for the current fake.
  void AnswerEntry(uint32_t entry, char16_t* buffer, uint32_t* count);

 private:
  struct FakeDictionary {
    const char* name = "fake dictionary";
  };

  mutable std::mutex mutex_;  // guards every member below
  std::array<std::u16string, kEntryCount> folders_;
  std::array<EntryFault, kEntryCount> faults_{};
  std::array<int, kEntryCount> entryCalls_{};
  struct Refusal {
    uint32_t code;
    bool scribble;
  };
  std::map<std::string, Refusal> refusals_;
  std::map<std::string, int> acquireCalls_;
  std::map<std::string, int> releaseCalls_;
  std::map<std::string, int> held_;
  uint32_t releaseResult_ = ZOR::kResultSuccess;
  int32_t references_ = 1;
  FakeDictionary dictionary_;
};

}  // namespace zortest
