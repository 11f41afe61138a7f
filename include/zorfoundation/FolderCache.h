// zorfoundation — the persistent folder metadata cache.
//
// Every media folder that the application scans for one extension gets a
// cache file of its own in the host's cache folder; the metadata of each file
// is kept there and regenerated only when the file has changed since the
// last scan.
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
// Keys. A folder is registered under its absolute, lexically normal path:
// a relative path is taken against the working folder, and `.`, `..`,
// repeated and trailing `/` are folded by text alone. No link is followed,
// so a folder reached through a symbolic link is registered under the
// link's name, apart from its target. The same folder typed two ways thus
// shares one cache file, and two folders never share one.
//
// Freshness. A file's record is current while the file's modification time,
// size, inode and status-change time all equal the recorded ones, so a file
// replaced under the same modification time (`touch -r`, `cp -p`, an
// archive, a camera card) is regenerated. A file whose status changed at or
// after the start of the scan that recorded it is "racy" (it may change
// again within the same clock tick without its times showing it): its
// record is kept but not trusted, and the next scan generates it again.
//
// Files. The host's cache folder holds "MasterFolderList.xml", whose root
// holds one child list per registration key with the text "CacheFile" (the
// cache file's full path); one cache file "ZORCache" + eight characters +
// ".vpc" per registered folder, whose root holds the text "FolderKey" (the
// key it belongs to) and one child list per file name with the 64-bit
// "DateModified", "FileSize", "FileInode" and "DateStatusChanged" (times in
// nanoseconds since the epoch) and the generator's text values; and the lock
// file "MasterFolderList.lock". All are XML property lists but the lock
// file. Records without the newer keys (older caches) are regenerated once.
//
// The cache folder. Before its first use the cache folder is judged: it must
// be a real folder (not a symbolic link), owned by the user who runs the
// process and writable by no one else, as OpenSSH judges ~/.ssh. A folder
// the library creates is mode 0700. A folder that fails is not used at all:
// scans still answer rightly, from metadata generated afresh, and nothing is
// kept or read; registrations and searches answer kResultCacheFolderUnsafe.
// A host that means to share one folder between users calls
// `zorfoundation::AllowSharedCacheFolder(true)` before the first scan, which
// waives the owner and mode checks (never the link check). Inside the
// folder no link is followed, only regular files are read, files are
// replaced by renaming a new file over them (a new cache file is written
// unnamed and linked into place, which never replaces an item), so that a
// killed process leaves every file old or new and whole; the master list
// is synced before and after its rename, cache files are not (a power cut
// may lose or damage the newest ones: a damaged cache file gives what can
// be read of it, and the next scan heals it), and only regular files of the
// cache's own naming are ever deleted; a lock file that is not a regular
// file is replaced.
//
// Sharing. Any number of processes may use one cache folder. Each
// read-modify-write of the master list or of a cache file holds a lock
// between processes on "MasterFolderList.lock" for the save alone,
// never across a generator, and re-reads the file under it: what another
// process saved meanwhile is merged in before the file is replaced
// atomically. The merge keeps every registration, and of two records of one
// file the newer (the later status-change time; at equal times one made by
// a scan that began after the change), so a record one process regenerated
// is never replaced by an older one another process merely loaded. A
// process that dies holding a lock loses it. A wait for a lock that another
// process holds is bounded: after 10 s the operation gives up as for a
// refused lock, with kResultCacheFolderBusy, and for the next 10 s the
// process's waits give up at once, so one scan waits the bound once. A search saves the master list
// once, when it ends, and the process saves what is left at unload; until
// then a crash loses only the new registrations, which the next scan makes
// again. Each save also removes what earlier saves left behind: temporary
// files whose writer is gone, and cache files that no registration names,
// once untouched for ten minutes (a cache file that names an unregistered
// key is registered again instead, as its own process would). When two
// processes register one folder at once, the registration saved first wins,
// and the other process deletes the cache file it made at its next save. On a
// file system that refuses locks, registrations and saves answer
// kResultLockFailed and change nothing on disk; what was generated stays in
// memory, and scans still answer. Every such failure is also kept, with
// its folder and system reason, for the host (zorfoundation::TakeCacheFailure).
//
// Threading. Everything here may be used from any thread once
// `ZORFoundation::Initialize` has run. Lock order: the registrar's region
// before its database's region; a cache file's list lock before the
// property-list cache's region; any of these before a lock between processes.
//
// Error contract. Operations return 32-bit result codes (0 on success):
// kResultRegistrationFailed when a folder cannot get a cache file,
// kResultLockFailed when the cache folder's lock was refused,
// kResultCacheFolderBusy when another process held it past the bound,
// kResultCacheFolderUnsafe when the cache folder failed its judgement,
// kResultNotFound for a folder never registered (and for a null out pointer
// of `GetFromCache`), kResultNoSuchValue for a missing metadata value,
// kResultWriteFailed when a cache file or the master list could not be
// written (the data then stays in memory and the next save retries);
// kResultOpenFailed, in a CacheFailure only, when the cache folder itself
// could not be made or opened. An out
// argument is written only on success; the accepted paths of a search are
// the exception: they are appended whatever the result (see GetFileList).
// `ReturnToCache` alone reports a failed
// save by the core library's exception; exceptions thrown by a caller's
// generator or filter pass through a search unchanged.
#pragma once

#include <zorfoundation/Export.h>  // ZORFOUNDATION_CXX20: C++20 or one #error
#if ZORFOUNDATION_CXX20

#include <zorfoundation/Foundation.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ZORFoundation::foldercache {
struct Internals;  // the cache's own parts, which reach each other's state
}
namespace zorfoundation::detail {
struct MetadataAccess;  // the zorfoundation layer's reader of a whole record
}

// ---- Folder registrar -------------------------------------------------------

// Assigns every (folder, extension) one cache file for good. Registrations
// are never removed; the master list only grows.
class ZORFOUNDATION_EXPORT FolderRegistrar {
 public:
  class FolderDataBase;
  friend struct ZORFoundation::foldercache::Internals;

  // The key of the cache file's path in a master-list entry.
  static constexpr const char* sCacheFileName = "CacheFile";
  // The extension of cache files.
  static constexpr std::u16string_view kCacheFileExtension = u".vpc";

  // Called by ZORFoundation::Initialize; takes and leaves the registrar's
  // region. Returns 0.
  static uint32_t Initialize();

  // Stores in `cacheFile` the cache file of `folder` and `extension`,
  // creating it (empty) on first registration, and then saving the master
  // list, unless a search runs on this thread: it writes the cache file when
  // it has scanned the folder, and saves the master list once when it ends.
  // Returns 0, kResultRegistrationFailed when no cache file can be made (no
  // cache folder, a folder that cannot be written, a path that cannot be made
  // absolute), kResultCacheFolderUnsafe, kResultLockFailed or
  // kResultCacheFolderBusy. A master list that cannot be
  // saved does not fail the registration: it holds for this run and stays
  // pending until a later save (see Flush).
  static uint32_t RegisterFolder(const UTF16String& folder, const UTF16String& extension,
                                 UTF16String& cacheFile);

  // Stores in `cacheFile` the cache file already assigned to `folder` and
  // `extension`, by this process or, as the master list on disk says, by
  // another. Returns 0, or kResultNotFound when there is none.
  static uint32_t FindFolder(const UTF16String& folder, const UTF16String& extension,
                             UTF16String& cacheFile);

  // Registrations are kept for good: changes nothing and returns 0.
  static uint32_t UnRegisterFolder(const UTF16String& folder, const UTF16String& extension);

  // Writes the master list now if it holds registrations not yet saved (a
  // save that failed earlier); does nothing before the registrar is first
  // used. Runs again at unload; hosts may call it at shut-down. Returns 0,
  // kResultWriteFailed or kResultLockFailed (the registrations then stay
  // pending).
  static uint32_t Flush();

  // The registration key: the folder's absolute, lexically normal path (see
  // Keys above), then "#" and the extension when one is given, in UTF-8. A
  // folder that cannot be made absolute keeps its text, and such a key is
  // never registered.
  //   (/Media/Clips/, mov)    => /Media/Clips#mov
  //   (/Media//Clips/./, "")  => /Media/Clips
  //   (/Media/Takes/../Clips) => /Media/Clips
  //   (., wav) in /home/me    => /home/me#wav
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
  // missing, the master list loaded when present (as far as it can be read:
  // entries whose key is relative, or whose cache file is taken by another
  // entry or lies outside the cache folder, are left out), and the folder
  // purged (which also registers again the cache files a damaged master
  // list lost). Call it only after ZORFoundation::Initialize: the cache
  // folder is read once.
  static FolderDataBase& Instance();

  // Under the master list's lock, deletes what interrupted saves and lost
  // registrations left in the cache folder: ".tmp" files directly in it
  // that no live save is writing, and cache files that no registration
  // names, once untouched for ten minutes; a cache file that names a key not
  // registered is registered again. Returns 0, or the lock's failure
  // (kResultLockFailed, kResultCacheFolderBusy, kResultCacheFolderUnsafe,
  // kResultWriteFailed when no lock file can be opened): nothing is deleted.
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
  friend struct ZORFoundation::foldercache::Internals;
  struct Disk;
  struct FinalFlush;

  FolderDataBase();
  ~FolderDataBase();
  // Reads the cache folder afresh, forgetting this process's entries.
  void Load();
  // The cache file of `key` in this database's entries; empty when none.
  UTF16String CacheFileOf(const char* key) const;
  // Makes a new registration of `key` under the master list's lock.
  uint32_t Register(const UTF8String& key, UTF16String& cacheFile);
  // Reads the master list on disk when it changed since this process last
  // read or wrote it, and takes in the entries it did not know.
  void MergeFromDisk();
  // Takes in the valid entries of `onDisk`.
  void Adopt(const baltrun::proplist::PropList& onDisk);
  // Saves the entries, together with entries another process saved to the
  // master list meanwhile; the caller holds the registrar's region.
  uint32_t Save();
  // Purge, for a caller that holds the registrar's region or builds the
  // database.
  uint32_t PurgeFolder();
  // The tidy (the store's), with the registrar's answers; the caller holds
  // the master list's lock. True when it registered lost cache files again.
  bool Tidy();
  // Writes the valid entries to the master list.
  void WriteMasterList();

  UTF16String masterListPath_;
  UTF16String cacheFolder_;
  ZOR::CriticalRegion region_;  // guards building and saving
  std::unique_ptr<Disk> disk_;  // guarded by the registrar's region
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
  friend struct ZORFoundation::foldercache::Internals;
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
  // Writes the text of `key` and marks the view dirty. Returns 0,
  // kResultNoSuchValue (nothing marked) when there is no list, or
  // kResultInvalidArgument (nothing written) for a key of the stamp below
  // (kDateModifiedKey, ...), which the search keeps as integers.
  uint32_t SetValue(const UTF16String& key, const UTF16String& value);
  // True once a value has been written through this view.
  bool IsDirty() const;

 private:
  friend struct zorfoundation::detail::MetadataAccess;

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

// The keys of a record's stamp: modification time, size, inode and
// status-change time of the file it describes (times in ns since the epoch).
inline constexpr const char* kDateModifiedKey = "DateModified";
inline constexpr const char* kFileSizeKey = "FileSize";
inline constexpr const char* kFileInodeKey = "FileInode";
inline constexpr const char* kDateStatusChangedKey = "DateStatusChanged";

// Scans folders for files of one extension, keeping their metadata in the
// folders' cache files. For each folder: the files directly in it whose
// extension is exactly "." + extension (case included), in listing order;
// the generator runs for a file without a current record (see Freshness
// above), then the filter runs for every file; the cache file is saved when
// anything was regenerated; then, when recursive, each subfolder the same
// way; last, the master list is saved if the search registered folders. A caller that counts its filter and generator
// calls knows how many files were answered from the cache (filter calls
// minus generator calls). Which items count as files is the search's
// FileKinds; links to folders are never followed, so no walk can loop.
class ZORFOUNDATION_EXPORT FolderMetadataSearch {
 public:
  // The items of a folder that a search lists as its files.
  enum class FileKinds : uint8_t {
    // Every item that is neither a folder nor a symbolic link, FIFOs and
    // devices included. The default.
    kAllButLinks,
    // Regular files only.
    kRegular,
    // Regular files, and symbolic links that resolve to one: such a link is
    // listed under its own name, and its stamp is its target's. Dangling
    // links and loops are skipped.
    kRegularAndLinks,
  };

  // `extension` without its dot ("mov"). `generator` is kept by reference
  // and must outlive the search.
  FolderMetadataSearch(const UTF16String& rootFolder, const UTF16String& extension,
                       unsigned char recursive, FolderMetadataGeneratorFunc& generator);
  ~FolderMetadataSearch();
  FolderMetadataSearch(const FolderMetadataSearch&) = delete;
  FolderMetadataSearch& operator=(const FolderMetadataSearch&) = delete;

  // Sets which items the following scans list as files.
  void SetFileKinds(FileKinds kinds);

  // A folder that a scan could not list (or list to its end), and the
  // system's reason (an errno: EACCES for a folder the user may not read).
  struct UnlistedFolder {
    UTF16String path;
    int systemError = 0;
  };

  // The folders the latest GetFileList could not list, in scan order: their
  // files (and, for one never opened, its subfolders) are missing from its
  // answer, whatever its result. Empty when every folder was listed.
  const std::vector<UnlistedFolder>& UnlistedFolders() const;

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

namespace zorfoundation {

// The newest failure of the folder cache to keep or read metadata.
struct CacheFailure {
  uint32_t result = 0;  // 0: nothing failed; else a result of the error contract above
  int systemError = 0;  // the system's reason (an errno), 0 when there is none
  UTF16String path;     // the cache folder, or the cache file that failed
};

// Returns the newest failure since the last call (or since the library was
// loaded) and forgets it. A host reports it after a scan:
//   if (auto failure = zorfoundation::TakeCacheFailure(); failure.result != 0) {
//     Report(failure.path, zorfoundation::ResultText(failure.result),
//            std::strerror(failure.systemError));
//   }
ZORFOUNDATION_EXPORT CacheFailure TakeCacheFailure();

// Lets the cache use a cache folder that another user owns or that others
// may write (a folder shared between users on purpose). Off by default; call
// it before the first scan, for the folder is judged once.
ZORFOUNDATION_EXPORT void AllowSharedCacheFolder(bool allow);

}  // namespace zorfoundation

#endif  // ZORFOUNDATION_CXX20
