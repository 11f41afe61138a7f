// The folder registrar and its database, the master list of cache files.
//
//   1. Names and the check of cache file paths
//   2. The registrar's operations
//   3. The database: building, purging, saving, and the save at unload
//
// Locks: the registrar's region guards the database's entries and its
// pending flag; the database's region guards building and saving. The
// registrar's region is always taken first.
//
// Both the region and the database are created once and never destroyed:
// the save at unload runs from a static destructor, and other code running
// at exit may still register folders; neither may meet a destroyed object.
#include <zorfoundation/FolderCache.h>

#include <zorfoundation/Files.h>

#include <atomic>
#include <exception>

namespace {

namespace PathUtilities = Korvanta::PathUtilities;
using Korvanta::FileUtils::Folder;
using baltrun::proplist::PropList;

// ---- 1. Names and the check of cache file paths ------------------------------

constexpr std::u16string_view kMasterListName = u"MasterFolderList.xml";
constexpr std::u16string_view kCacheFileBase = u"ZORCache";
constexpr size_t kUniqueCharacters = 8;  // filled in by GetAutoFileName

bool IsLetterOrDigit(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Set once the database has been built, so that the save at unload does not
// build one.
std::atomic<bool> gDataBaseBuilt{false};

}  // namespace

// ---- 2. The registrar's operations --------------------------------------------

ZOR::CriticalRegion& FolderRegistrar::m_FolderRegistrarRG = *new ZOR::CriticalRegion;

uint32_t FolderRegistrar::Initialize() {
  ZOR::CriticalRegionGuard registrar(m_FolderRegistrarRG);
  return ZOR::kResultSuccess;
}

UTF8String FolderRegistrar::GetKey(const UTF16String& folder, const UTF16String& extension) {
  UTF16String path = folder;
  PathUtilities::RemoveTrailingslash(path);
  UTF8String key = baltrun::utility::UTF16to8(path);
  if (!extension.empty()) key += "#" + baltrun::utility::UTF16to8(extension);
  return key;
}

uint32_t FolderRegistrar::RegisterFolder(const UTF16String& folder, const UTF16String& extension,
                                         UTF16String& cacheFile) {
  ZOR::CriticalRegionGuard registrar(m_FolderRegistrarRG);
  if (FindFolder(folder, extension, cacheFile) == ZOR::kResultSuccess) return ZOR::kResultSuccess;
  FolderDataBase& dataBase = FolderDataBase::Instance();
  if (dataBase.CacheFolder().empty()) return ZOR::kResultRegistrationFailed;
  try {
    const UTF16String path = PathUtilities::GetAutoFileName(
        dataBase.CacheFolder(), UTF16String(kCacheFileBase), UTF16String(kCacheFileExtension));
    if (path.empty()) return ZOR::kResultRegistrationFailed;
    const UTF8String key = GetKey(folder, extension);
    dataBase.CreateChild(key.c_str())->SetString(sCacheFileName, path);
    // The registration holds for this run even when the master list cannot
    // be written now; it stays pending and the next save writes it.
    dataBase.pending_ = true;
    dataBase.Save();
    cacheFile = path;
    return ZOR::kResultSuccess;
  } catch (const std::exception&) {
    return ZOR::kResultRegistrationFailed;
  }
}

uint32_t FolderRegistrar::FindFolder(const UTF16String& folder, const UTF16String& extension,
                                     UTF16String& cacheFile) {
  ZOR::CriticalRegionGuard registrar(m_FolderRegistrarRG);
  const FolderDataBase& dataBase = FolderDataBase::Instance();
  const PropList* entry = dataBase.FindChild(GetKey(folder, extension).c_str());
  UTF16String path;
  if (entry == nullptr || !entry->GetString(sCacheFileName, &path) ||
      !dataBase.IsCacheFilePath(path)) {
    return ZOR::kResultNotFound;
  }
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
  return dataBase.pending_ ? dataBase.Save() : ZOR::kResultSuccess;
}

// ---- 3. The database ------------------------------------------------------------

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
  ZOR::CriticalRegionGuard building(region_);
  UTF16String folder = ZOR::Paths::CacheFolder();
  PathUtilities::RemoveTrailingslash(folder);
  // Without a usable cache folder both paths stay empty: nothing is ever
  // written, and registrations fail.
  const bool usable = !folder.empty() &&
                      (Folder::IsFolder(folder) || Folder::CreateOnDisk(folder) ||
                       Folder::IsFolder(folder));  // another process may have made it
  if (usable) {
    cacheFolder_ = folder;
    masterListPath_ = folder;
    PathUtilities::AddTrailingslash(masterListPath_);
    masterListPath_ += kMasterListName;
    if (PathUtilities::ExistsOnDisk(masterListPath_)) {
      try {
        baltrun::proplist::utils::LoadPropList(masterListPath_, *this);
      } catch (const std::exception&) {
        // A damaged master list keeps what could be read; the rest is
        // registered afresh.
      }
    } else {
      Purge();
    }
  }
  gDataBaseBuilt.store(true);
}

FolderRegistrar::FolderDataBase::~FolderDataBase() = default;

bool FolderRegistrar::FolderDataBase::IsCacheFilePath(const UTF16String& path) const {
  if (cacheFolder_.empty()) return false;
  UTF16String prefix = cacheFolder_;
  PathUtilities::AddTrailingslash(prefix);
  prefix += kCacheFileBase;
  const size_t unique = prefix.size();
  if (path.size() != unique + kUniqueCharacters + kCacheFileExtension.size() ||
      path.compare(0, unique, prefix) != 0 ||
      std::u16string_view(path).substr(unique + kUniqueCharacters) != kCacheFileExtension) {
    return false;
  }
  for (size_t i = unique; i < unique + kUniqueCharacters; ++i) {
    if (!IsLetterOrDigit(path[i])) return false;
  }
  return true;
}

uint32_t FolderRegistrar::FolderDataBase::Purge() {
  if (cacheFolder_.empty()) return ZOR::kResultSuccess;
  std::vector<UTF16String> files;
  std::vector<Folder> folders;
  Folder(cacheFolder_).GetContainedFileAndFolderList(nullptr,
                                                     reinterpret_cast<const unsigned char*>(".tmp"),
                                                     files, folders, false);
  for (const UTF16String& file : files) PathUtilities::ZORDeleteFile(file);
  return ZOR::kResultSuccess;
}

uint32_t FolderRegistrar::FolderDataBase::Save() {
  ZOR::CriticalRegionGuard saving(region_);
  if (masterListPath_.empty()) return ZOR::kResultWriteFailed;
  try {
    // Keep what other processes sharing the cache folder registered since
    // this database was loaded; this process's own entries win.
    PropList onDisk;
    try {
      baltrun::proplist::utils::LoadPropList(masterListPath_, onDisk);
    } catch (const std::exception&) {
      // Missing or damaged: whatever was read is merged.
    }
    for (const auto& [key, entry] : onDisk.Children()) {
      UTF16String path;
      if (FindChild(key.c_str()) == nullptr && entry->GetString(sCacheFileName, &path)) {
        CreateChild(key.c_str())->SetString(sCacheFileName, path);
      }
    }
    baltrun::proplist::utils::SavePropList(masterListPath_, *this);
    pending_ = false;
    return ZOR::kResultSuccess;
  } catch (const std::exception&) {
    return ZOR::kResultWriteFailed;
  }
}
