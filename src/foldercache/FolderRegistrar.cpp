// The folder registrar and its database, the master list of cache files.
//
//   1. Keys, cache files and the tidy's judgements
//   2. Searches that batch their saves
//   3. The registrar's operations
//   4. The database: building, merging with the master list on disk,
//      registering, saving, tidying the cache folder, the save at unload
//   5. The operations the rest of the cache reaches
//
// Locks: the registrar's region guards the database's entries and its disk
// state; the database's region guards building and saving. The registrar's
// region is always taken first, and a lock between processes (the cache
// folder's lock file, see CacheFolder.h) only under both.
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
#include "foldercache/FolderCacheInternal.h"
#include "foundation/os/SystemCalls.h"

namespace {

namespace PathUtilities = Korvanta::PathUtilities;
namespace foldercache = ZORFoundation::foldercache;
using baltrun::proplist::PropList;
using Korvanta::FileUtils::Folder;

// ---- 1. Keys, cache files and the tidy's judgements ------------------------------

constexpr std::u16string_view kMasterListName = u"MasterFolderList.xml";
constexpr std::u16string_view kCacheFileBase = u"ZORCache";

// A cache file that no registration names is deleted once untouched this
// long: a process that registers without locks (an older version) names its
// new file in the master list well within it.
constexpr int64_t kLostCacheFileAge = int64_t{10} * 60 * 1'000'000'000;

// A key as it must be stored: absolute and lexically normal. A stored key
// that is relative names no folder that can be found again.
std::optional<UTF8String> CanonicalKey(std::string_view key) {
  UTF8String canonical = ZORFoundation::files::LexicallyNormalPath(key);
  if (canonical.empty()) return std::nullopt;
  return canonical;
}

// The owner key that the cache file at `path` names; empty when it names
// none (new, damaged, or written by an older version) or cannot be read.
UTF8String OwnerOf(const UTF16String& path) {
  PropList list;
  try {
    baltrun::proplist::utils::LoadPropList(path, list);
  } catch (const std::exception&) {
  }
  UTF16String owner;
  list.GetString(foldercache::kOwnerKey, &owner);
  return baltrun::utility::UTF16to8(owner);
}

// A ".tmp" file in the cache folder that no live save is writing: saves
// write ".NAME.XXXXXX.tmp" beside NAME under NAME's lock (the master list's
// is held by the caller).
bool IsStaleTemporary(std::u16string_view name, const foldercache::CacheFolderLocks& locks) {
  if (!name.ends_with(u".tmp")) return false;
  const size_t unique = name.substr(0, name.size() - 4).rfind(u'.');
  if (!name.starts_with(u'.') || unique == 0 || unique == name.npos) return true;
  const std::u16string_view target = name.substr(1, unique - 1);
  return !foldercache::CacheFileIndex(target) || !locks.SaveInProgress(target);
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
    if (!Internals::SaveRegistrations() && tBatchSavedCacheFiles) {
      FolderRegistrar::FolderDataBase::Instance().Purge();
    }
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
  explicit Disk(const UTF16String& cacheFolder) : locks(cacheFolder) {}

  foldercache::CacheFolderLocks locks;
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
  if (dataBase.CacheFolder().empty() || !CanonicalKey(key)) return ZOR::kResultRegistrationFailed;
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
  UTF16String folder = ZORFoundation::files::AbsoluteNormalPath(ZOR::Paths::CacheFolder());
  // Without a usable cache folder both paths stay empty: nothing is ever
  // written, and registrations fail.
  const bool usable = !folder.empty() &&
                      (Folder::IsFolder(folder) || Folder::CreateOnDisk(folder) ||
                       Folder::IsFolder(folder));  // another process may have made it
  disk_ = std::make_unique<Disk>(usable ? folder : UTF16String());
  if (!usable) return;
  cacheFolder_ = folder;
  masterListPath_ = folder;
  PathUtilities::AddTrailingslash(masterListPath_);
  masterListPath_ += kMasterListName;
  // A missing or damaged master list may have lost registrations: the tidy
  // registers again each cache file that names its key.
  PurgeFolder();
}

bool FolderRegistrar::FolderDataBase::IsCacheFilePath(const UTF16String& path) const {
  return CacheFileNumber(path).has_value();
}

std::optional<int64_t> FolderRegistrar::FolderDataBase::CacheFileNumber(
    const UTF16String& path) const {
  if (cacheFolder_.empty() || path.size() <= cacheFolder_.size() ||
      path.compare(0, cacheFolder_.size(), cacheFolder_) != 0 || path[cacheFolder_.size()] != u'/') {
    return std::nullopt;
  }
  return foldercache::CacheFileIndex(std::u16string_view(path).substr(cacheFolder_.size() + 1));
}

UTF16String FolderRegistrar::FolderDataBase::CacheFileOf(const char* key) const {
  const PropList* entry = FindChild(key);
  UTF16String path;
  if (entry == nullptr || !entry->GetString(sCacheFileName, &path) || !IsCacheFilePath(path)) {
    return {};
  }
  return path;
}

void FolderRegistrar::FolderDataBase::MergeFromDisk() {
  const std::optional<foldercache::FileStamp> stamp = foldercache::ReadStamp(masterListPath_);
  if (stamp == disk_->masterList) return;
  PropList onDisk;
  try {
    if (stamp) baltrun::proplist::utils::LoadPropList(masterListPath_, onDisk);
  } catch (const std::exception&) {
    // Damaged: what could be read is taken in, and the next save heals it.
  }
  disk_->masterList = stamp;
  Adopt(onDisk);
}

// An entry on disk is taken in when its key is absolute (made normal) and
// its cache file lies in the cache folder and is not taken by another key.
// Where this process assigned the key another file, the entry saved first
// wins: two processes registered the folder at once, and the tidy deletes
// this process's file when this process made it. When two keys name one
// file, the file's owner decides.
void FolderRegistrar::FolderDataBase::Adopt(const PropList& onDisk) {
  std::unordered_map<int64_t, UTF8String> owners;  // cache file number => key, of this database
  for (const auto& [key, entry] : Children()) {
    if (const auto number = CacheFileNumber(CacheFileOf(key.c_str()))) {
      owners.emplace(*number, UTF8String(key));
    }
  }
  for (const auto& [storedKey, entry] : onDisk.Children()) {
    const std::optional<UTF8String> key = CanonicalKey(std::string_view(storedKey));
    UTF16String file;
    if (!key || !entry->GetString(sCacheFileName, &file)) continue;
    const std::optional<int64_t> number = CacheFileNumber(file);
    if (!number || disk_->foreign.count({*key, file}) != 0) continue;
    const UTF16String current = CacheFileOf(key->c_str());
    if (current == file) continue;
    const auto taken = owners.find(*number);
    if (taken != owners.end()) {
      // Two keys name one file: it stays with the key it names as owner.
      if (OwnerOf(file) != *key) continue;
      FindChild(taken->second.c_str())->SetString(sCacheFileName, UTF16String());
    }
    if (const auto previous = CacheFileNumber(current)) {
      owners.erase(*previous);
      if (disk_->madeHere.count(*previous) != 0) disk_->lostHere.insert(*previous);
    }
    CreateChild(key->c_str())->SetString(sCacheFileName, file);
    owners[*number] = *key;
  }
}

uint32_t FolderRegistrar::FolderDataBase::Register(const UTF8String& key, UTF16String& cacheFile) {
  UTF16String path;
  {
    foldercache::CacheFolderLock lock = disk_->locks.LockMasterList();
    if (!lock) {
      return lock.Result() == ZOR::kResultLockFailed ? ZOR::kResultLockFailed
                                                     : ZOR::kResultRegistrationFailed;
    }
    // Another process may have registered the folder since FindFolder looked.
    MergeFromDisk();
    path = CacheFileOf(key.c_str());
    if (path.empty()) {
      // A search writes the folder's cache file as soon as it has scanned the
      // folder, so it only needs the name; the master list's lock keeps this
      // library's other processes from choosing names meanwhile.
      const auto makeName = foldercache::SearchBatch::Open()
                                ? &ZORFoundation::files::UnusedAutoFileName
                                : &PathUtilities::GetAutoFileName;
      path = makeName(cacheFolder_, UTF16String(kCacheFileBase), UTF16String(kCacheFileExtension));
      if (path.empty()) return ZOR::kResultRegistrationFailed;
      CreateChild(key.c_str())->SetString(sCacheFileName, path);
      if (const auto number = CacheFileNumber(path)) disk_->madeHere.insert(*number);
      disk_->unsaved = true;
    }
  }
  // The registration holds for this run even when the master list cannot be
  // written now; it stays pending and the next save writes it.
  if (disk_->unsaved && !foldercache::SearchBatch::Open()) Save();
  cacheFile = path;
  return ZOR::kResultSuccess;
}

uint32_t FolderRegistrar::FolderDataBase::Save() {
  ZOR::CriticalRegionGuard saving(region_);
  if (masterListPath_.empty()) return ZOR::kResultWriteFailed;
  foldercache::CacheFolderLock lock = disk_->locks.LockMasterList();
  if (!lock) {
    return lock.Result() == ZOR::kResultLockFailed ? ZOR::kResultLockFailed
                                                   : ZOR::kResultWriteFailed;
  }
  try {
    // Keep what other processes sharing the cache folder saved since this
    // process last read the master list.
    MergeFromDisk();
    Tidy();
    WriteMasterList();
  } catch (const std::exception&) {
    return ZOR::kResultWriteFailed;
  }
  disk_->unsaved = false;
  return ZOR::kResultSuccess;
}

void FolderRegistrar::FolderDataBase::WriteMasterList() {
  PropList entries;
  for (const auto& [key, entry] : Children()) {
    const UTF16String file = CacheFileOf(key.c_str());
    if (!file.empty()) entries.CreateChild(key.c_str())->SetString(sCacheFileName, file);
  }
  baltrun::proplist::utils::SavePropList(masterListPath_, entries);
  disk_->masterList = foldercache::ReadStamp(masterListPath_);
}

uint32_t FolderRegistrar::FolderDataBase::Purge() {
  ZOR::CriticalRegionGuard registrar(m_FolderRegistrarRG);
  return PurgeFolder();
}

uint32_t FolderRegistrar::FolderDataBase::PurgeFolder() {
  if (cacheFolder_.empty()) return ZOR::kResultSuccess;
  foldercache::CacheFolderLock lock = disk_->locks.LockMasterList();
  if (!lock) return ZOR::kResultLockFailed;
  MergeFromDisk();
  try {
    if (Tidy()) WriteMasterList();
  } catch (const std::exception&) {
    // What was registered again holds for this run; the next save writes it.
  }
  return ZOR::kResultSuccess;
}

// Under the master list's lock no other process saves the master list or
// makes a registration, so its temporary files are stale. A cache file that
// the master list does not name is lost: either its registration was never
// saved (the process died, or has yet to save it) or the master list lost it.
// One that names a key nobody registered is registered again, which is what
// its own process will save too. One that this process made for a
// registration that lost is deleted at once; the others once untouched for
// a while, which an unsaved registration in a live process outlives (its
// first save writes the file anew).
bool FolderRegistrar::FolderDataBase::Tidy() {
  namespace files = ZORFoundation::files;
  std::unordered_set<int64_t> named;
  for (const auto& [key, entry] : Children()) {
    if (const auto number = CacheFileNumber(CacheFileOf(key.c_str()))) named.insert(*number);
  }
  const UTF16String folder = cacheFolder_ + u'/';
  const int64_t lostBefore = foldercache::CoarseNow() - kLostCacheFileAge;
  bool adopted = false;
  std::vector<UTF16String> doomed;
  files::ListFolder(files::ToFileSystemPath(cacheFolder_), [&](std::string_view item,
                                                               files::ItemKind kind) {
    if (kind != files::ItemKind::kFile) return true;
    const std::optional<int64_t> number = foldercache::CacheFileIndex(item);
    const bool temporary = item.ends_with(".tmp");
    // Most items are the cache files of registrations: judged by number alone.
    if ((!number && !temporary) || (number && named.count(*number) != 0)) return true;
    UTF16String name;
    if (files::PathFromFileSystem(item, name) != 0) return true;
    if (temporary) {
      if (IsStaleTemporary(name, disk_->locks)) doomed.push_back(folder + name);
    } else if (disk_->locks.SaveInProgress(name)) {
      // Its writer decides what it holds.
    } else if (disk_->lostHere.count(*number) != 0) {
      doomed.push_back(folder + name);
    } else {
      const UTF8String owner = OwnerOf(folder + name);
      if (!owner.empty() && CanonicalKey(owner) == owner && CacheFileOf(owner.c_str()).empty()) {
        CreateChild(owner.c_str())->SetString(sCacheFileName, folder + name);
        named.insert(*number);
        adopted = true;
      } else if (const auto stamp = foldercache::ReadStamp(folder + name);
                 stamp && stamp->modified < lostBefore) {
        doomed.push_back(folder + name);
      }
    }
    return true;
  });
  for (const UTF16String& path : doomed) PathUtilities::ZORDeleteFile(path);
  return adopted;
}

// ---- 5. The operations the rest of the cache reaches -------------------------------

namespace ZORFoundation::foldercache {

// The database's cache folder and locks are fixed when it is built, so
// this needs no region (a cache file's list lock may be held here).
CacheFolderLocks* Internals::LocksForCacheFile(const UTF16String& path) {
  FolderRegistrar::FolderDataBase& dataBase = FolderRegistrar::FolderDataBase::Instance();
  return dataBase.IsCacheFilePath(path) ? &dataBase.disk_->locks : nullptr;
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
