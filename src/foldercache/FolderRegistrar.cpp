// The folder registrar and its database, the master list of cache files.
//
//   1. Keys and cache files
//   2. Searches that batch their saves
//   3. The registrar's operations
//   4. The database: building, merging with the master list on disk,
//      registering, saving, tidying the cache folder, the save at unload
//   5. The operations the rest of the cache reaches
//
// Locks: the registrar's region guards the database's entries and its disk
// state, and every operation takes it first; the database's region guards
// building and saving, under the registrar's. A lock between processes is
// taken under the registrar's region (a registration and a tidy hold that
// region alone; a save holds both). How the master list is locked, re-read,
// merged and written is the cache folder store's (CacheFolderStore.cpp).
//
// Both the region and the database are created once and never destroyed:
// the save at unload runs from a static destructor, and other code running
// at exit may still register folders; neither may meet a destroyed object.
#include <zorfoundation/FolderCache.h>

#include <zorfoundation/Files.h>

#include <atomic>
#include <exception>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <string_view>

#include "files/FileSystemPaths.h"
#include "files/LexicalPath.h"
#include "files/PlatformServices.h"
#include "foldercache/CacheFolderStore.h"
#include "foldercache/FolderCacheInternal.h"
#include "foundation/os/SystemCalls.h"

namespace {

namespace PathUtilities = Korvanta::PathUtilities;
namespace foldercache = ZORFoundation::foldercache;
using baltrun::proplist::PropList;

// ---- 1. Keys and cache files ------------------------------------------------------

constexpr std::u16string_view kMasterListName = u"MasterFolderList.xml";

// A key as it must be stored: absolute and lexically normal. A stored key
// that is relative names no folder that can be found again.
std::optional<UTF8String> CanonicalKey(std::string_view key) {
  UTF8String canonical = ZORFoundation::files::LexicallyNormalPath(key);
  if (canonical.empty()) return std::nullopt;
  return canonical;
}

// The cache file a registration's entry names, when it names one in the
// store's folder; empty otherwise.
UTF16String CacheFileIn(const PropList& entry, const foldercache::CacheFolderStore& store) {
  UTF16String path;
  if (!entry.GetString(FolderRegistrar::sCacheFileName, &path) || !store.CacheFileNumber(path)) {
    return {};
  }
  return path;
}

// Set once the database has been built, so that the save at unload does not
// build one.
std::atomic<bool> gDataBaseBuilt{false};

// ---- 2. Searches that batch their saves ----------------------------------------

thread_local int tBatchDepth = 0;
thread_local bool tBatchSavedCacheFiles = false;

}  // namespace

namespace ZORFoundation::foldercache {

SearchBatch::SearchBatch() {
  if (tBatchDepth++ == 0) tBatchSavedCacheFiles = false;
}

SearchBatch::~SearchBatch() {
  if (--tBatchDepth != 0) return;
  try {
    // A save of the master list tidies the folder too.
    if (!Internals::SaveRegistrations() && tBatchSavedCacheFiles) Internals::TidyWhenDue();
  } catch (const std::exception&) {
    // Out of memory while tidying: the next save tidies again.
  }
}

bool SearchBatch::Open() { return tBatchDepth > 0; }

void SearchBatch::NoteCacheFileSaved() {
  if (tBatchDepth > 0) tBatchSavedCacheFiles = true;
}

}  // namespace ZORFoundation::foldercache

// ---- 3. The registrar's operations ------------------------------------------------

// What the database knows of the cache folder on disk.
struct FolderRegistrar::FolderDataBase::Disk {
  explicit Disk(const UTF16String& cacheFolder) : store(cacheFolder) {}

  foldercache::CacheFolderStore store;
  // The master list as this process last read or wrote it.
  std::optional<foldercache::FileStamp> masterList;
  // This process holds registrations not yet in the master list on disk.
  bool unsaved = false;
  // Assignments this process gave up because the cache file names another
  // key as its owner; the master list on disk may still hold them.
  std::set<std::pair<UTF8String, UTF16String>> foreign;
  // The numbers of the cache files this process's registrations named, and
  // of those among them that lost to another process's registration of the
  // same folder: no master list names a loser, and the tidy deletes it.
  std::unordered_set<int64_t> madeHere, lostHere;
};

ZOR::CriticalRegion& FolderRegistrar::m_FolderRegistrarRG = *new ZOR::CriticalRegion;

uint32_t FolderRegistrar::Initialize() {
  ZOR::CriticalRegionGuard registrar(m_FolderRegistrarRG);
  return ZOR::kResultSuccess;
}

UTF8String FolderRegistrar::GetKey(const UTF16String& folder, const UTF16String& extension) {
  UTF16String path = ZORFoundation::files::AbsoluteNormalPath(folder);
  if (path.empty()) {
    path = folder;
    PathUtilities::RemoveTrailingslash(path);
  }
  UTF8String key = baltrun::utility::UTF16to8(path);
  if (!extension.empty()) key += "#" + baltrun::utility::UTF16to8(extension);
  return key;
}

uint32_t FolderRegistrar::RegisterFolder(const UTF16String& folder, const UTF16String& extension,
                                         UTF16String& cacheFile) {
  ZOR::CriticalRegionGuard registrar(m_FolderRegistrarRG);
  FolderDataBase& dataBase = FolderDataBase::Instance();
  const UTF8String key = GetKey(folder, extension);
  if (const UTF16String known = dataBase.CacheFileOf(key.c_str()); !known.empty()) {
    cacheFile = known;
    return ZOR::kResultSuccess;
  }
  if (!CanonicalKey(key)) return ZOR::kResultRegistrationFailed;
  try {
    return dataBase.Register(key, cacheFile);
  } catch (const std::exception&) {
    return ZOR::kResultRegistrationFailed;
  }
}

uint32_t FolderRegistrar::FindFolder(const UTF16String& folder, const UTF16String& extension,
                                     UTF16String& cacheFile) {
  ZOR::CriticalRegionGuard registrar(m_FolderRegistrarRG);
  FolderDataBase& dataBase = FolderDataBase::Instance();
  const UTF8String key = GetKey(folder, extension);
  UTF16String path = dataBase.CacheFileOf(key.c_str());
  if (path.empty() && !dataBase.CacheFolder().empty()) {
    // Another process may have registered it since this one last looked.
    dataBase.MergeFromDisk();
    path = dataBase.CacheFileOf(key.c_str());
  }
  if (path.empty()) return ZOR::kResultNotFound;
  cacheFile = path;
  return ZOR::kResultSuccess;
}

uint32_t FolderRegistrar::UnRegisterFolder(const UTF16String&, const UTF16String&) {
  ZOR::CriticalRegionGuard registrar(m_FolderRegistrarRG);
  return ZOR::kResultSuccess;
}

uint32_t FolderRegistrar::Flush() {
  if (!gDataBaseBuilt.load()) return ZOR::kResultSuccess;
  ZOR::CriticalRegionGuard registrar(m_FolderRegistrarRG);
  FolderDataBase& dataBase = FolderDataBase::Instance();
  return dataBase.disk_->unsaved ? dataBase.Save() : ZOR::kResultSuccess;
}

// ---- 4. The database ------------------------------------------------------------

// Saves the master list when the library is unloaded or the process ends.
struct FolderRegistrar::FolderDataBase::FinalFlush {
  ~FinalFlush() {
    try {
      FolderRegistrar::Flush();
    } catch (...) {
      // Nothing may escape a static destructor.
    }
  }
};

FolderRegistrar::FolderDataBase::FinalFlush FolderRegistrar::FolderDataBase::sFinalFlush;

FolderRegistrar::FolderDataBase& FolderRegistrar::FolderDataBase::Instance() {
  static FolderDataBase* const instance = new FolderDataBase;
  return *instance;
}

FolderRegistrar::FolderDataBase::FolderDataBase() {
  Load();
  gDataBaseBuilt.store(true);
}

FolderRegistrar::FolderDataBase::~FolderDataBase() = default;

void FolderRegistrar::FolderDataBase::Load() {
  ZOR::CriticalRegionGuard building(region_);
  Clear();
  cacheFolder_.clear();
  masterListPath_.clear();
  // Without a usable cache folder both paths stay empty: nothing is ever
  // read or written, and registrations fail.
  disk_ = std::make_unique<Disk>(
      ZORFoundation::files::AbsoluteNormalPath(ZOR::Paths::CacheFolder()));
  const UTF16String& folder = disk_->store.Folder();
  if (folder.empty()) return;
  cacheFolder_ = folder;
  masterListPath_ = folder;
  PathUtilities::AddTrailingslash(masterListPath_);
  masterListPath_ += kMasterListName;
  // A missing or damaged master list may have lost registrations: the tidy
  // registers again each cache file that names its key.
  PurgeFolder();
}

bool FolderRegistrar::FolderDataBase::IsCacheFilePath(const UTF16String& path) const {
  return disk_->store.CacheFileNumber(path).has_value();
}

UTF16String FolderRegistrar::FolderDataBase::CacheFileOf(const char* key) const {
  const PropList* entry = FindChild(key);
  return entry == nullptr ? UTF16String() : CacheFileIn(*entry, disk_->store);
}

void FolderRegistrar::FolderDataBase::MergeFromDisk() {
  const std::optional<foldercache::FileStamp> stamp = disk_->store.StampOf(masterListPath_);
  if (stamp == disk_->masterList) return;
  PropList onDisk;
  // Damaged: what could be read is taken in, and the next save heals it.
  // Damaged or gone, it may have lost registrations, which the tidy finds.
  if (stamp ? !disk_->store.Load(masterListPath_, onDisk) : disk_->masterList.has_value()) {
    disk_->store.WalkAtNextTidy();
  }
  disk_->masterList = stamp;
  Adopt(onDisk);
}

// The master list's merge rules (see CacheFolderStore.cpp): an entry on
// disk is taken in when its key is absolute (made normal) and its cache file
// lies in the cache folder and is not taken by another key. Where this
// process assigned the key another file, the entry saved first wins: two
// processes registered the folder at once, and the tidy deletes this
// process's file when this process made it. When two keys name one file,
// the file's owner decides.
void FolderRegistrar::FolderDataBase::Adopt(const PropList& onDisk) {
  const foldercache::CacheFolderStore& store = disk_->store;
  std::unordered_map<int64_t, UTF8String> owners;  // cache file number => key, of this database
  for (const auto& [key, entry] : Children()) {
    if (const auto number = store.CacheFileNumber(CacheFileIn(*entry, store))) {
      owners.emplace(*number, UTF8String(key));
    }
  }
  for (const auto& [storedKey, entry] : onDisk.Children()) {
    const std::optional<UTF8String> key = CanonicalKey(std::string_view(storedKey));
    UTF16String file;
    if (!key || !entry->GetString(sCacheFileName, &file)) continue;
    const std::optional<int64_t> number = store.CacheFileNumber(file);
    if (!number || disk_->foreign.count({*key, file}) != 0) continue;
    const UTF16String current = CacheFileOf(key->c_str());
    if (current == file) continue;
    const auto taken = owners.find(*number);
    if (taken != owners.end()) {
      // Two keys name one file: it stays with the key it names as owner.
      PropList list;
      store.Load(file, list);
      UTF16String owner;
      list.GetString(foldercache::kOwnerKey, &owner);
      if (baltrun::utility::UTF16to8(owner) != *key) continue;
      FindChild(taken->second.c_str())->SetString(sCacheFileName, UTF16String());
    }
    if (const auto previous = store.CacheFileNumber(current)) {
      owners.erase(*previous);
      if (disk_->madeHere.count(*previous) != 0) disk_->lostHere.insert(*previous);
    }
    CreateChild(key->c_str())->SetString(sCacheFileName, file);
    owners[*number] = *key;
  }
}

uint32_t FolderRegistrar::FolderDataBase::Register(const UTF8String& key, UTF16String& cacheFile) {
  UTF16String path;
  bool made = false;
  const uint32_t registered = disk_->store.Transact(
      foldercache::CacheFolderStore::Purpose::kRegister, nullptr, [&] {
        // Another process may have registered the folder since this one
        // last read the master list.
        MergeFromDisk();
        path = CacheFileOf(key.c_str());
        if (!path.empty()) return;
        // A search writes the folder's cache file as soon as it has scanned
        // the folder, so it only needs the name, and its cache starts from
        // an empty list without looking for the file; any other caller gets
        // the file made, empty.
        // A name already taken on disk gives way to another.
        for (int attempt = 0; attempt < 3; ++attempt) {
          path = disk_->store.NewCacheFilePath();
          if (path.empty() || foldercache::SearchBatch::Open() ||
              disk_->store.CreateEmptyFile(path)) {
            break;
          }
          const bool taken = ZOR::LastSystemError() == EEXIST;
          path.clear();
          if (!taken) return;
        }
        if (path.empty()) return;
        made = true;
        CreateChild(key.c_str())->SetString(sCacheFileName, path);
        if (const auto number = disk_->store.CacheFileNumber(path)) disk_->madeHere.insert(*number);
        disk_->unsaved = true;
      });
  if (registered != ZOR::kResultSuccess) return registered;
  if (path.empty()) return ZOR::kResultRegistrationFailed;
  if (made && foldercache::SearchBatch::Open()) foldercache::Internals::NoteNewCacheFile(path);
  // The registration holds for this run even when the master list cannot be
  // written now; it stays pending and the next save writes it.
  if (disk_->unsaved && !foldercache::SearchBatch::Open()) Save();
  cacheFile = path;
  return ZOR::kResultSuccess;
}

uint32_t FolderRegistrar::FolderDataBase::Save() {
  ZOR::CriticalRegionGuard saving(region_);
  const uint32_t saved = disk_->store.Transact(
      foldercache::CacheFolderStore::Purpose::kSave, nullptr, [&] {
        // Keep what other processes sharing the cache folder saved since
        // this process last read the master list.
        MergeFromDisk();
        Tidy();
        WriteMasterList();
      });
  if (saved == ZOR::kResultSuccess) disk_->unsaved = false;
  return saved;
}

// The database is written as it is while every entry is valid, one cache
// file of the folder and nothing else, as entries are but for the few a
// process gave up; else a copy of the valid entries.
void FolderRegistrar::FolderDataBase::WriteMasterList() {
  const foldercache::CacheFolderStore& store = disk_->store;
  const auto valid = [&](const PropList& entry) {
    return entry.Strings().size() == 1 && entry.Integers().empty() && entry.Children().empty() &&
           std::string_view(entry.Strings().begin()->first) == sCacheFileName &&
           store.CacheFileNumber(entry.Strings().begin()->second).has_value();
  };
  bool allValid = Strings().empty() && Integers().empty();
  for (auto entry = Children().begin(); allValid && entry != Children().end(); ++entry) {
    allValid = valid(*entry->second);
  }
  if (allValid) {
    baltrun::proplist::utils::SavePropList(masterListPath_, *this);
  } else {
    PropList entries;
    for (const auto& [key, entry] : Children()) {
      const UTF16String file = CacheFileIn(*entry, store);
      if (!file.empty()) entries.CreateChild(key.c_str())->SetString(sCacheFileName, file);
    }
    baltrun::proplist::utils::SavePropList(masterListPath_, entries);
  }
  disk_->masterList = store.StampOf(masterListPath_);
}

uint32_t FolderRegistrar::FolderDataBase::Purge() {
  ZOR::CriticalRegionGuard registrar(m_FolderRegistrarRG);
  disk_->store.WalkAtNextTidy();
  return PurgeFolder();
}

// The tidy, walking the folder when it is due (see the store's tidy); the
// database's first, as it is built, always walks.
uint32_t FolderRegistrar::FolderDataBase::PurgeFolder() {
  if (cacheFolder_.empty()) return ZOR::kResultSuccess;
  return disk_->store.Transact(foldercache::CacheFolderStore::Purpose::kSave, nullptr, [&] {
    MergeFromDisk();
    if (!Tidy()) return;
    try {
      WriteMasterList();
    } catch (const std::exception&) {
      // What was registered again holds for this run; the next save writes it.
      disk_->unsaved = true;
    }
  });
}

// The tidy is the store's; the registrar answers which cache files its
// registrations name, and registers again a lost file's owner.
bool FolderRegistrar::FolderDataBase::Tidy() {
  const auto named = [&] {
    std::unordered_set<int64_t> numbers;
    for (const auto& [key, entry] : Children()) {
      if (const auto number = disk_->store.CacheFileNumber(CacheFileIn(*entry, disk_->store))) {
        numbers.insert(*number);
      }
    }
    return numbers;
  };
  return disk_->store.Tidy({named, disk_->lostHere,
                            [&](const UTF8String& owner, const UTF16String& path) {
                              if (!CacheFileOf(owner.c_str()).empty()) return false;
                              CreateChild(owner.c_str())->SetString(sCacheFileName, path);
                              return true;
                            }});
}

// ---- 5. The operations the rest of the cache reaches -------------------------------

namespace ZORFoundation::foldercache {

// The database's store is fixed when it is built, so this needs no region
// (a cache file's list lock may be held here).
const CacheFolderStore* Internals::StoreForCacheFile(const UTF16String& path) {
  FolderRegistrar::FolderDataBase& dataBase = FolderRegistrar::FolderDataBase::Instance();
  return dataBase.IsCacheFilePath(path) ? &dataBase.disk_->store : nullptr;
}

void Internals::TidyWhenDue() {
  ZOR::CriticalRegionGuard registrar(FolderRegistrar::m_FolderRegistrarRG);
  FolderRegistrar::FolderDataBase::Instance().PurgeFolder();
}

bool Internals::SaveRegistrations() {
  ZOR::CriticalRegionGuard registrar(FolderRegistrar::m_FolderRegistrarRG);
  FolderRegistrar::FolderDataBase& dataBase = FolderRegistrar::FolderDataBase::Instance();
  if (!dataBase.disk_->unsaved) return false;
  dataBase.Save();
  return true;
}

uint32_t Internals::ReplaceForeignCacheFile(const UTF16String& folder, const UTF16String& extension,
                                            const UTF16String& foreignFile, UTF16String& cacheFile) {
  ZOR::CriticalRegionGuard registrar(FolderRegistrar::m_FolderRegistrarRG);
  FolderRegistrar::FolderDataBase& dataBase = FolderRegistrar::FolderDataBase::Instance();
  const UTF8String key = FolderRegistrar::GetKey(folder, extension);
  dataBase.disk_->foreign.emplace(key, foreignFile);
  if (dataBase.CacheFileOf(key.c_str()) == foreignFile) {
    dataBase.FindChild(key.c_str())->SetString(FolderRegistrar::sCacheFileName, UTF16String());
  }
  return FolderRegistrar::RegisterFolder(folder, extension, cacheFile);
}

}  // namespace ZORFoundation::foldercache
