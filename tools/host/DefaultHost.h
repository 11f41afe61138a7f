// A ready-made host for programs that use zorfoundation on Linux: a services
// manager that supplies "Korv Host Service" version 2, whose folder entries
// answer folders under the XDG base directories, and "ZOR Lexel Service"
// version 0, a small dictionary of user-visible texts.
//
//   zorhost::DefaultHost host;                 // folders from the environment
//   ZORFoundation::Initialize(&host);
//   ZOR::InitLexelDict(&host);
//   ... ZOR::Paths::CacheFolder() => "$XDG_CACHE_HOME/zorfoundation" ...
//   ZOR::TerminateLexelDict(&host);
//   ZORFoundation::Terminate(&host);
//
// Folders (each created on first query when missing):
//   cache                 $XDG_CACHE_HOME/zorfoundation   (else ~/.cache/...)
//   writers, codecs,      $XDG_DATA_HOME/zorfoundation/NAME (else ~/.local/share/...)
//   readers, filters,
//   system presets, post-encoder commands
//
// The host's table entries are plain functions, so the folder texts are
// process-wide: construct one DefaultHost at a time, before other threads run.
#pragma once

#include <zorfoundation/Foundation.h>

#include <map>
#include <string>

namespace zorhost {

// The dictionary object the host hands out as "ZOR Lexel Service".
class Dictionary {
 public:
  Dictionary();
  // The text for `key`, or the key itself when the dictionary has none.
  UTF16String Lookup(const std::string& key) const;

 private:
  std::map<std::string, UTF16String> texts_;
};

class DefaultHost final : public Korvanta::IVServicesManager {
 public:
  // Folders from the environment (XDG variables, else the home folder).
  DefaultHost();
  // All folders under `root` instead: cache => ROOT/cache, readers => ROOT/readers...
  explicit DefaultHost(const std::string& root);
  DefaultHost(const DefaultHost&) = delete;
  DefaultHost& operator=(const DefaultHost&) = delete;
  ~DefaultHost();

  uint32_t QueryInterface(const Korvanta::_VGUID& iid, void** out) override;
  int32_t AddRef() override;
  int32_t Release() override;
  uint32_t AcquireService(const char* name, uint32_t version, void** service) override;
  uint32_t ReleaseService(const char* name, uint32_t version, void** service) override;

  // The folder the host answers for the cache folder query.
  std::string CacheFolder() const;

 private:
  Dictionary dictionary_;
  int32_t references_ = 1;
};

}  // namespace zorhost
