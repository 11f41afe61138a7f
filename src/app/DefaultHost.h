// The default host that zorfoundation::Library installs: a services manager
// that supplies "Korv Host Service" version 2, whose folder entries answer
// the folders it was made with, and "ZOR Lexel Service" version 0, a small
// dictionary of user-visible texts.
//
// The host's table entries are plain functions, so the folder texts are
// process-wide: one DefaultHost at a time, made before other threads run.
#pragma once

#include <zorfoundation/Foundation.h>

#include <map>
#include <string>

namespace zorfoundation::detail {

// The folders a default host answers, as the system names them; empty for
// none.
struct HostFolders {
  std::string cache;
  std::string data;  // holds writers/, codecs/, readers/, ...
};

// The folders of Library.h's defaults, from the environment: `cache` and
// `data` when not empty, else the XDG variables, else the home folder.
HostFolders DefaultFolders(std::string cache, std::string data);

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
  explicit DefaultHost(const HostFolders& folders);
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

}  // namespace zorfoundation::detail
