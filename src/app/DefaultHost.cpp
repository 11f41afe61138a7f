// The default host and zorfoundation::Library, which installs it.
#include "app/DefaultHost.h"

#include <zorfoundation/app/Library.h>
#include <zorfoundation/Files.h>
#include <zorfoundation/FolderCache.h>

#include <pwd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/os/SystemCalls.h"

namespace zorfoundation::detail {
namespace {

namespace os = ZORFoundation::os;

// Answers the library's queries for folders and user-visible texts out of process-wide state.
// Constructing a DefaultHost writes the folder texts into gFolders, and AcquireService hands out
// gTable, whose entries read those texts when called, or the host's dictionary. Library ties this
// to a lifetime: it makes the host, passes it to Initialize, and passes it to Terminate before the
// host is destroyed. When another host service is already set, Library installs nothing and its
// CacheFolder is empty.
constexpr char kHostServiceName[] = "Korv Host Service";
constexpr uint32_t kHostServiceVersion = 2;
constexpr char kLexelServiceName[] = "ZOR Lexel Service";
constexpr uint32_t kLexelServiceVersion = 0;

// Entry numbers of the host service table that the library queries.
enum Entry : size_t {
  kWriters = 4,
  kCodecs = 5,
  kSystemPresets = 6,
  kCache = 14,
  kFilters = 15,
  kPostEncoderCommands = 16,
  kReaders = 19,
  // One more than the highest entry number, since it sizes both gFolders and gTable; an entry
  // numbered 20 or above needs it raised.
  kEntryCount = 20,
};

// The folder text of each entry; plain table entries have no object to ask.
std::array<UTF16String, kEntryCount> gFolders;

// Creates `path` and its missing parents (mode 0700: a user's own data).
void MakeFolders(const std::string& path) {
  // Makes each prefix that ends before a slash, then the whole path: "/home/u/x" tries "/",
  // "/home", "/home/u" and "/home/u/x". Results are ignored, so folders that already exist do no
  // harm and a failure is not reported here.
  for (size_t slash = 1; slash != std::string::npos; slash = path.find('/', slash + 1)) {
    os::SystemCalls().mkdir(path.substr(0, slash).c_str(), 0700);
  }
  os::SystemCalls().mkdir(path.c_str(), 0700);
}

// Measure (null buffer: store the length) or fill (store text + terminator,
// at most *count units) the folder text of entry N.
template <size_t N>
void AnswerFolder(char16_t* buffer, uint32_t* count) {
  // The measured length leaves out the terminator, while the count passed with a buffer includes
  // it. A text of 10 units measures as 10 and needs a count of 11 to arrive whole; a count of 6
  // yields 5 units and the terminator.
  if (count == nullptr) return;
  const UTF16String& folder = gFolders[N];
  if (buffer == nullptr) {
    *count = static_cast<uint32_t>(folder.size());
    return;
  }
  // Without this check the unsigned *count - 1 below would wrap to 4294967295 and the copy would
  // ignore the buffer's size.
  if (*count == 0) return;
  size_t units = std::min<size_t>(folder.size(), *count - 1);
  std::memcpy(buffer, folder.data(), units * sizeof(char16_t));
  buffer[units] = 0;
  // Folders come into being when the text is fetched, not when it is measured, and from the full
  // text even if the copy was cut short.
  if (!folder.empty()) MakeFolders(Korvanta::PathUtilities::ZORPathToBytes(folder));
}

// Reports length zero and leaves the buffer untouched, so an entry number without a folder can
// still be called.
void IgnoredEntry(char16_t*, uint32_t* count) {
  if (count != nullptr) *count = 0;
}

using Table = std::array<ZOR::Paths::FolderEntry, kEntryCount>;
Table MakeTable() {
  Table table;
  // Filling first leaves no null pointer in the table; the named entries then replace their slots.
  table.fill(&IgnoredEntry);
  table[kWriters] = &AnswerFolder<kWriters>;
  table[kCodecs] = &AnswerFolder<kCodecs>;
  table[kSystemPresets] = &AnswerFolder<kSystemPresets>;
  table[kCache] = &AnswerFolder<kCache>;
  table[kFilters] = &AnswerFolder<kFilters>;
  table[kPostEncoderCommands] = &AnswerFolder<kPostEncoderCommands>;
  table[kReaders] = &AnswerFolder<kReaders>;
  return table;
}
Table gTable = MakeTable();

// The home folder: $HOME when it holds an absolute path, else the running
// user's from the user database; empty when neither is known.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // getpwuid_r returns 0 with `found` null when the user has no entry, so both are checked. pw_dir
  // points into `buffer`, and the return copies it before the buffer is released.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

// $NAME when it holds an absolute path, else HOME/fallback; empty without a
// home folder.
std::string BaseFolder(const char* name, const char* fallback) {
  // A relative value counts as unset: XDG_CACHE_HOME=".c" with HOME=/home/u gives /home/u/.cache.
  const char* value = std::getenv(name);
  if (value != nullptr && value[0] == '/') return value;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/" + fallback;
}

void SetFolders(const HostFolders& folders) {
  auto set = [](Entry entry, const std::string& path) {
    gFolders[entry] = Korvanta::PathUtilities::ZORPathFromBytes(path);
  };
  // An empty data folder stays empty here; joining it anyway would give "/writers" at the file
  // system's root.
  auto under = [&](const char* name) {
    return folders.data.empty() ? std::string() : folders.data + "/" + name;
  };
  set(kCache, folders.cache);
  set(kWriters, under("writers"));
  set(kCodecs, under("codecs"));
  set(kSystemPresets, under("presets"));
  set(kFilters, under("filters"));
  set(kPostEncoderCommands, under("post-encoder-commands"));
  set(kReaders, under("readers"));
}

}  // namespace

Dictionary::Dictionary()
    : texts_{{"ScanCached", u"read from the cache"},
             {"ScanRegenerated", u"regenerated"},
             {"InvalidTimecode", u"invalid timecode"}} {}

UTF16String Dictionary::Lookup(const std::string& key) const {
  auto found = texts_.find(key);
  return found != texts_.end() ? found->second : baltrun::utility::UTF8to16(key);
}

HostFolders DefaultFolders(std::string cache, std::string data) {
  // The "zorfoundation" part is added to a base from the environment, not to a folder the caller
  // gave: an empty `cache` may become /home/u/.cache/zorfoundation, while "/tmp/c" stays as it is.
  auto fallback = [](const char* name, const char* underHome) {
    const std::string base = BaseFolder(name, underHome);
    return base.empty() ? base : base + "/zorfoundation";
  };
  if (cache.empty()) cache = fallback("XDG_CACHE_HOME", ".cache");
  if (data.empty()) data = fallback("XDG_DATA_HOME", ".local/share");
  return {std::move(cache), std::move(data)};
}

DefaultHost::DefaultHost(const HostFolders& folders) { SetFolders(folders); }

// Clears the shared texts, so table entries acquired earlier remain callable but answer length
// zero.
DefaultHost::~DefaultHost() { gFolders.fill(UTF16String()); }

uint32_t DefaultHost::QueryInterface(const Korvanta::_VGUID&, void**) {
  return ZOR::kResultNoInterface;
}
int32_t DefaultHost::AddRef() { return ++references_; }
int32_t DefaultHost::Release() { return --references_; }  // owned by its creator

// Name and version must both match exactly. The pointers are borrowed and the reference count is
// untouched: the table is static, but the dictionary lives no longer than this host.
uint32_t DefaultHost::AcquireService(const char* name, uint32_t version, void** service) {
  if (name == nullptr || service == nullptr) return ZOR::kResultNullPointer;
  if (std::strcmp(name, kHostServiceName) == 0 && version == kHostServiceVersion) {
    *service = gTable.data();
    return ZOR::kResultSuccess;
  }
  if (std::strcmp(name, kLexelServiceName) == 0 && version == kLexelServiceVersion) {
    *service = &dictionary_;
    return ZOR::kResultSuccess;
  }
  return ZOR::kResultNotFound;
}

// Frees nothing; it clears the caller's pointer for a known service and leaves it alone otherwise.
uint32_t DefaultHost::ReleaseService(const char* name, uint32_t version, void** service) {
  if (name == nullptr || service == nullptr) return ZOR::kResultNullPointer;
  bool known = (std::strcmp(name, kHostServiceName) == 0 && version == kHostServiceVersion) ||
               (std::strcmp(name, kLexelServiceName) == 0 && version == kLexelServiceVersion);
  if (!known) return ZOR::kResultNotFound;
  *service = nullptr;
  return ZOR::kResultSuccess;
}

std::string DefaultHost::CacheFolder() const {
  return Korvanta::PathUtilities::ZORPathToBytes(gFolders[kCache]);
}

}  // namespace zorfoundation::detail

// ---- Library ---------------------------------------------------------------------

namespace zorfoundation {

struct Library::Host {
  explicit Host(const Options& options)
      : host(detail::DefaultFolders(options.cacheFolder.native(), options.dataFolder.native())) {}
  detail::DefaultHost host;
};

Library::Library() : Library(Options()) {}

Library::Library(const Options& options) {
  // Returning here leaves host_ null, which the destructor and CacheFolder test for; the options
  // are then not applied.
  if (ZOR::Paths::sHostService != nullptr) return;  // a host of the program's own
  // The host is made before Initialize, so its folder texts are in place for any query from then
  // on.
  host_ = std::make_unique<Host>(options);
  AllowSharedCacheFolder(options.shareCacheFolder);
  ZORFoundation::Initialize(&host_->host);
}

Library::~Library() {
  // Members are destroyed after this body, so the host is still alive while Terminate uses it.
  if (host_) ZORFoundation::Terminate(&host_->host);
}

std::filesystem::path Library::CacheFolder() const {
  return host_ ? std::filesystem::path(host_->host.CacheFolder()) : std::filesystem::path();
}

}  // namespace zorfoundation
