// zorfoundation — the persistent folder metadata cache.
//
// Every media folder that the application scans for one extension gets a
// cache file of its own in the host's cache folder; the metadata of each file
// is kept there and regenerated only when the file's modification time has
// changed since the last scan.
//
//   FolderRegistrar           assigns each (folder, extension) its cache file
//                             and remembers it across runs in the master list
//   zor::FolderCacheCache     keeps each cache file loaded once per process
//                             and writes it back
//   zor::MetadataList         the locked view on one file's record through
//                             which generators and filters read and write text
//   zor::FolderMetadataSearch scans a folder (and optionally its subfolders),
//                             regenerates what changed, and returns the files
//                             a filter accepts
//
//   struct Duration final : zor::FolderMetadataGeneratorFunc {
//     int32_t operator()(const UTF16String& path, zor::MetadataList& md) override {
//       md.SetValue(u"Duration", ProbeDuration(path));
//       return 0;
//     }
//   };
//   struct Long final : zor::FileFilterFunc {
//     int32_t operator()(const UTF16String&, zor::MetadataList& md) override {
//       UTF16String d;
//       return md.GetValue(u"Duration", d) == 0 && IsLong(d) ? 0 : 1;  // 0 accepts
//     }
//   };
//   Duration generate;
//   Long filter;
//   zor::FolderMetadataSearch search(u"/Media/Clips", u"mov", true, generate);
//   std::vector<UTF16String> clips;
//   uint32_t result = search.GetFileList(filter, clips);
//
// Files. The host's cache folder (`ZOR::Paths::CacheFolder`) holds
// "MasterFolderList.xml", whose root holds one child list per registration
// key with the text "CacheFile" (the cache file's full path), and one cache
// file "ZORCache" + eight characters + ".vpc" per registered folder, whose
// root holds one child list per file name with the 64-bit "DateModified"
// (nanoseconds since the epoch) and the generator's text values. Both are XML
// property lists, each saved atomically: a crash or a full disk during a
// save leaves the previous file whole. A damaged file loads as far as it can
// be read; what it lost is regenerated.
//
// Threading. Everything here may be used from any thread once
// `ZORFoundation::Initialize` has run. Lock order: the registrar's region
// before its database's region; a cache file's list lock before the
// property-list cache's region.
//
// Error contract. Operations return 32-bit result codes (0 on success):
// kResultRegistrationFailed when a folder cannot get a cache file,
// kResultNotFound for a folder never registered (and for a null out pointer
// of `GetFromCache`), kResultNoSuchValue for a missing metadata value,
// kResultWriteFailed when a cache file or the master list could not be
// written (the data then stays in memory and the next save retries). An out
// argument is written only on success; the accepted paths of a search are
// the exception: they are appended whatever the result (see GetFileList).
// `ReturnToCache` alone reports a failed
// save by the core library's exception; exceptions thrown by a caller's
// generator or filter pass through a search unchanged.
#pragma once

#include <zorfoundation/Export.h>
#include <zorfoundation/Foundation.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

// ---- Folder registrar -------------------------------------------------------

// Assigns every (folder, extension) one cache file for good. Registrations
// are never removed; the master list only grows.
class ZORFOUNDATION_EXPORT FolderRegistrar {
 public:
  class FolderDataBase;

  // The key of the cache file's path in a master-list entry.
  static constexpr const char* sCacheFileName = "CacheFile";
  // The extension of cache files.
  static constexpr std::u16string_view kCacheFileExtension = u".vpc";

  // Called by ZORFoundation::Initialize; takes and leaves the registrar's
  // region. Returns 0.
  static uint32_t Initialize();

  // Stores in `cacheFile` the cache file of `folder` and `extension`,
  // creating it (empty) and saving the master list on first registration.
  // Returns 0, or kResultRegistrationFailed when no cache file can be made
  // (no usable cache folder, a folder that cannot be written). A master list
  // that cannot be saved does not fail the registration: it holds for this
  // run and stays pending until a later save (see Flush).
  static uint32_t RegisterFolder(const UTF16String& folder, const UTF16String& extension,
                                 UTF16String& cacheFile);

  // Stores in `cacheFile` the cache file already assigned to `folder` and
  // `extension`. Returns 0, or kResultNotFound when there is none.
  static uint32_t FindFolder(const UTF16String& folder, const UTF16String& extension,
                             UTF16String& cacheFile);

  // Registrations are kept for good: changes nothing and returns 0.
  static uint32_t UnRegisterFolder(const UTF16String& folder, const UTF16String& extension);

  // Writes the master list now if it holds registrations not yet saved (a
  // save that failed earlier); does nothing before the registrar is first
  // used. Runs again at unload; hosts may call it at shut-down. Returns 0,
  // or kResultWriteFailed (the registrations then stay pending).
  static uint32_t Flush();

  // The registration key: the folder without trailing `/`, then "#" and the
  // extension when one is given, in UTF-8.
  //   (/Media/Clips/, mov) => /Media/Clips#mov
  //   (/Media/Clips, "")   => /Media/Clips
  static UTF8String GetKey(const UTF16String& folder, const UTF16String& extension);

 private:
  // Serialises every registrar operation; taken before the database's
  // region. Created at load and never destroyed, so that code running at
  // process exit can still use the registrar.
  static ZOR::CriticalRegion& m_FolderRegistrarRG;
};

// The process's one registration database: a property list holding the
// master list's entries, built on first use from the host's cache folder.
// Its entries are guarded by the registrar's region.
class ZORFOUNDATION_EXPORT FolderRegistrar::FolderDataBase : public baltrun::proplist::PropList {
 public:
  // The database, built on first use: the cache folder is created when
  // missing, the master list loaded when present (as far as it can be read),
  // and left-over ".tmp" files purged when it is not. Call it only after
  // ZORFoundation::Initialize: the cache folder is read once.
  static FolderDataBase& Instance();

  // Deletes every file directly in the cache folder whose extension is
  // ".tmp" (remains of interrupted saves). Returns 0.
  uint32_t Purge();

  // The host's cache folder without trailing `/`, and the master list's
  // path; both empty when there is no usable cache folder.
  const UTF16String& CacheFolder() const { return cacheFolder_; }
  const UTF16String& MasterListPath() const { return masterListPath_; }

  // True for a path that this database may use as a cache file: a name
  // "ZORCache" + eight letters or digits + ".vpc" directly in the cache
  // folder. A master list's entry naming anything else is ignored.
  bool IsCacheFilePath(const UTF16String& path) const;

  FolderDataBase(const FolderDataBase&) = delete;
  FolderDataBase& operator=(const FolderDataBase&) = delete;

 private:
  friend class FolderRegistrar;
  struct FinalFlush;

  FolderDataBase();
  ~FolderDataBase();
  // Saves the entries, together with entries another process saved to the
  // master list meanwhile; the caller holds the registrar's region.
  uint32_t Save();

  UTF16String masterListPath_;
  UTF16String cacheFolder_;
  ZOR::CriticalRegion region_;  // guards building and saving
  bool pending_ = false;        // registrations not yet saved; guarded by the registrar's region
  static FinalFlush sFinalFlush;
};

namespace zor {

// ---- Property-list cache ----------------------------------------------------

namespace FolderCacheCache {

// Stores in *list the loaded property list of the cache file at `path`,
// loading the file on first use (as far as it can be read; a missing file
// gives an empty list) and reserving the list for the calling thread until
// its matching ReturnToCache. The same path always gives the same list,
// which the cache owns. Returns 0, or kResultNotFound when `list` is null.
ZORFOUNDATION_EXPORT uint32_t GetFromCache(const UTF16String& path,
                                           baltrun::proplist::PropList** list);

// Gives back a list obtained with GetFromCache, first saving it to `path`
// when `saveNow` is true or the file does not exist. `saveNow` also marks
// the list dirty, so that Flush writes it again (and retries a save that
// failed). Returns 0 (kResultNullPointer for a null list); a failed save
// throws the core library's exception, after the list has been given back.
ZORFOUNDATION_EXPORT uint32_t ReturnToCache(const UTF16String& path,
                                            baltrun::proplist::PropList* list, bool saveNow);

// The process's one cache of loaded cache files.
class ZORFOUNDATION_EXPORT CacheDataBase {
 public:
  static CacheDataBase& Instance();

  // Saves every dirty list whose file still exists, in path order, waiting
  // for lists in use. Returns 0, or kResultWriteFailed when a save failed
  // (the others are still saved).
  uint32_t Flush();

  CacheDataBase(const CacheDataBase&) = delete;
  CacheDataBase& operator=(const CacheDataBase&) = delete;

 private:
  friend uint32_t GetFromCache(const UTF16String&, baltrun::proplist::PropList**);
  friend uint32_t ReturnToCache(const UTF16String&, baltrun::proplist::PropList*, bool);
  struct PropListItem;
  struct Unloader;

  CacheDataBase();
  ~CacheDataBase();
  PropListItem& FindOrAdd(const UTF16String& path);
  PropListItem* Find(const UTF16String& path);
  void Unload();

  ZOR::CriticalRegion region_;  // guards items_ (the map, not the lists)
  std::map<UTF16String, std::unique_ptr<PropListItem>> items_;
  static Unloader sUnloader;
};

}  // namespace FolderCacheCache

// ---- Metadata lists ---------------------------------------------------------

// The view on one file's record, handed to generators and filters. Each
// operation holds the view's region. A search's view is valid only during
// the call it is handed to: the record goes back to the cache afterwards.
class ZORFOUNDATION_EXPORT MetadataList {
 public:
  // `list` is not owned and may be null (every value is then missing).
  explicit MetadataList(baltrun::proplist::PropList* list);
  MetadataList(const MetadataList&) = delete;
  MetadataList& operator=(const MetadataList&) = delete;

  // Stores in `value` the text of `key`. Returns 0, or kResultNoSuchValue
  // when there is no list or no such key.
  uint32_t GetValue(const UTF16String& key, UTF16String& value) const;
  // Writes the text of `key` and marks the view dirty. Returns 0, or
  // kResultNoSuchValue (nothing marked) when there is no list.
  uint32_t SetValue(const UTF16String& key, const UTF16String& value);
  // True once a value has been written through this view.
  bool IsDirty() const;

 private:
  mutable ZOR::CriticalRegion region_;
  baltrun::proplist::PropList* list_;  // not owned
  bool dirty_ = false;                 // guarded by region_
};

// ---- Folder metadata search -------------------------------------------------

// Writes the metadata of a file that is new or has changed. The result is
// not used. It runs on the scanning thread while the folder's cache file is
// reserved for that thread; a generator that itself scans another folder
// waits for any thread scanning that one, so generators on two threads must
// not scan each other's folders.
class ZORFOUNDATION_EXPORT FolderMetadataGeneratorFunc {
 public:
  virtual int32_t operator()(const UTF16String& path, MetadataList& metadata) = 0;

 protected:
  ~FolderMetadataGeneratorFunc() = default;
};

// Decides whether a listed file is returned: 0 accepts it, anything else
// rejects it. Sees every listed file, changed or not.
class ZORFOUNDATION_EXPORT FileFilterFunc {
 public:
  virtual int32_t operator()(const UTF16String& path, MetadataList& metadata) = 0;

 protected:
  ~FileFilterFunc() = default;
};

// The key of a record's modification time.
inline constexpr const char* kDateModifiedKey = "DateModified";

// Scans folders for files of one extension, keeping their metadata in the
// folders' cache files. For each folder: the files directly in it whose
// extension is exactly "." + extension (case included), in listing order;
// the generator runs for a file without a record or whose modification time
// differs from the recorded one, then the filter runs for every file; the
// cache file is saved when anything was regenerated; then, when recursive,
// each subfolder the same way. A caller that counts its filter and generator
// calls knows how many files were answered from the cache (filter calls
// minus generator calls).
class ZORFOUNDATION_EXPORT FolderMetadataSearch {
 public:
  // `extension` without its dot ("mov"). `generator` is kept by reference
  // and must outlive the search.
  FolderMetadataSearch(const UTF16String& rootFolder, const UTF16String& extension,
                       unsigned char recursive, FolderMetadataGeneratorFunc& generator);
  ~FolderMetadataSearch();
  FolderMetadataSearch(const FolderMetadataSearch&) = delete;
  FolderMetadataSearch& operator=(const FolderMetadataSearch&) = delete;

  // Scans the root folder; appends the accepted paths. See the next one.
  uint32_t GetFileList(FileFilterFunc& filter, std::vector<UTF16String>& accepted);

  // Scans `folder`; appends the accepted full paths. Returns the result for
  // `folder` itself (its subfolders' results are not reported): 0;
  // kResultRegistrationFailed when it has no cache file (its files are then
  // still generated and filtered, and nothing is kept); kResultWriteFailed
  // when its cache file could not be saved (the new metadata stays in memory).
  uint32_t GetFileList(const UTF16String& folder, FileFilterFunc& filter,
                       std::vector<UTF16String>& accepted);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The record of the file at `path` in a cache file's list: the child list
// keyed by the file's name in UTF-8, created when absent. Never null.
//   (list, /Media/Clips/a.mov) => list's child "a.mov"
ZORFOUNDATION_EXPORT baltrun::proplist::PropList* GetFilePropList(baltrun::proplist::PropList& list,
                                                                  const UTF16String& path);

}  // namespace zor
