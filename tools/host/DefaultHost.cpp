/*
 * Answers the library's two service requests from state split between the process and the host
 * object. Constructing a host writes the folder texts into gFolders, AcquireService hands out
 * gTable or the dictionary, and the table's functions later read gFolders by entry number. A host
 * must therefore exist before the entries are called, and its destructor empties the texts again.
 */
#include "DefaultHost.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zorhost {
namespace {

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
  // Sizes both gFolders and gTable, so it must stay above the highest entry number.
  kEntryCount = 20,
};

// The folder text of each entry; plain table entries have no object to ask.
std::array<UTF16String, kEntryCount> gFolders;

// Creates `path` and its missing parents (mode 0700: a user's own data).
void MakeFolders(const std::string& path) {
  // For "/a/b/c" this tries "/", "/a" and "/a/b"; the call after the loop makes the last part.
  // Results are ignored because a folder that already exists also makes mkdir fail.
  for (size_t slash = 1; slash != std::string::npos; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0700);
  }
  mkdir(path.c_str(), 0700);
}

// Measure (null buffer: store the length) or fill (store text + terminator,
// at most *count units) the folder text of entry N.
template <size_t N>
void AnswerFolder(char16_t* buffer, uint32_t* count) {
  if (count == nullptr) return;
  // The entry number is a template argument because the table's function signature has no room for
  // one.
  const UTF16String& folder = gFolders[N];
  // Measuring creates no folder. The stored length leaves out the terminator, so a buffer for the
  // whole text needs one unit more.
  if (buffer == nullptr) {
    *count = static_cast<uint32_t>(folder.size());
    return;
  }
  if (*count == 0) return;
  // The zero check above keeps *count - 1 from wrapping around. With *count 5, a folder of 10
  // units is cut to 4 units plus the terminator.
  size_t units = std::min<size_t>(folder.size(), *count - 1);
  std::memcpy(buffer, folder.data(), units * sizeof(char16_t));
  buffer[units] = 0;
  if (!folder.empty()) MakeFolders(baltrun::utility::UTF16to8(folder));
}

// Reports an empty text and leaves the buffer untouched.
void IgnoredEntry(char16_t*, uint32_t* count) {
  if (count != nullptr) *count = 0;
}

using Table = std::array<ZOR::Paths::FolderEntry, kEntryCount>;
Table MakeTable() {
  Table table;
  // Filling first means no slot is null, so the library can call any entry number below
  // kEntryCount.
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

// $NAME when it holds an absolute path, else $HOME/fallback.
std::string BaseFolder(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  // A relative or empty value counts as unset.
  if (value != nullptr && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  // With HOME=/home/u and fallback ".cache" this gives "/home/u/.cache"; without a usable HOME,
  // "/tmp/.cache".
  return std::string(home != nullptr && home[0] == '/' ? home : "/tmp") + "/" + fallback;
}

// Only records the texts, as UTF-16 because the entries answer in char16_t; the folders are made
// when an entry fills a buffer.
void SetFolders(const std::string& cache, const std::string& data) {
  auto set = [](Entry entry, const std::string& path) {
    gFolders[entry] = baltrun::utility::UTF8to16(path);
  };
  set(kCache, cache);
  set(kWriters, data + "/writers");
  set(kCodecs, data + "/codecs");
  set(kSystemPresets, data + "/presets");
  set(kFilters, data + "/filters");
  set(kPostEncoderCommands, data + "/post-encoder-commands");
  set(kReaders, data + "/readers");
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

DefaultHost::DefaultHost() {
  SetFolders(BaseFolder("XDG_CACHE_HOME", ".cache") + "/zorfoundation",
             BaseFolder("XDG_DATA_HOME", ".local/share") + "/zorfoundation");
}

DefaultHost::DefaultHost(const std::string& root) { SetFolders(root + "/cache", root); }

// From here on the folder entries report length 0 and create nothing, though the table itself
// remains callable.
DefaultHost::~DefaultHost() { gFolders.fill(UTF16String()); }

uint32_t DefaultHost::QueryInterface(const Korvanta::_VGUID&, void**) {
  return ZOR::kResultNoInterface;
}
int32_t DefaultHost::AddRef() { return ++references_; }
// Reaching zero deletes nothing; the count is only reported back.
int32_t DefaultHost::Release() { return --references_; }  // owned by its creator

uint32_t DefaultHost::AcquireService(const char* name, uint32_t version, void** service) {
  if (name == nullptr || service == nullptr) return ZOR::kResultNullPointer;
  // Name and version must both match exactly; otherwise *service is left as it was.
  if (std::strcmp(name, kHostServiceName) == 0 && version == kHostServiceVersion) {
    *service = gTable.data();
    return ZOR::kResultSuccess;
  }
  // This pointer refers to a member, so it is valid only while the host lives, unlike the
  // process-wide table.
  if (std::strcmp(name, kLexelServiceName) == 0 && version == kLexelServiceVersion) {
    *service = &dictionary_;
    return ZOR::kResultSuccess;
  }
  return ZOR::kResultNotFound;
}

// Accepts the same name and version pairs as AcquireService and clears the caller's pointer; no
// count of acquisitions is kept.
uint32_t DefaultHost::ReleaseService(const char* name, uint32_t version, void** service) {
  if (name == nullptr || service == nullptr) return ZOR::kResultNullPointer;
  bool known = (std::strcmp(name, kHostServiceName) == 0 && version == kHostServiceVersion) ||
               (std::strcmp(name, kLexelServiceName) == 0 && version == kLexelServiceVersion);
  if (!known) return ZOR::kResultNotFound;
  *service = nullptr;
  return ZOR::kResultSuccess;
}

// Unlike the cache entry in the table, this does not create the folder.
std::string DefaultHost::CacheFolder() const { return baltrun::utility::UTF16to8(gFolders[kCache]); }

}  // namespace zorhost
