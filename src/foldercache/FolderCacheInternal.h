// What the parts of the folder cache tell each other and no caller needs:
// searches that defer the master list's save, the cache folder's locks for a
// cache file, and a folder's claim on its cache file.
#pragma once

#include <zorfoundation/FolderCache.h>

#include "foldercache/CacheFolder.h"

namespace ZORFoundation::foldercache {
class CacheFolderStore;
}

namespace ZORFoundation::foldercache {

// The root text of a cache file that names the registration key it belongs
// to. A cache file that names another key is not a folder's to read or write.
inline constexpr const char* kOwnerKey = "FolderKey";

// Open while a search runs on this thread. Registrations made meanwhile do
// not save the master list one by one: the outermost batch saves it once
// when it closes, and then tidies the cache folder if anything was saved.
class SearchBatch {
 public:
  SearchBatch();
  ~SearchBatch();
  SearchBatch(const SearchBatch&) = delete;
  SearchBatch& operator=(const SearchBatch&) = delete;

  // True while a batch is open on this thread.
  static bool Open();
  // Tells the open batch (if any) that a cache file was saved.
  static void NoteCacheFileSaved();
};

// The operations the parts of the folder cache offer one another, with the
// access to each other's private state they need.
struct Internals {
  // The store of the registrar's cache folder when `path` names one of its
  // cache files; null for any other path (such lists are saved unlocked).
  static const CacheFolderStore* StoreForCacheFile(const UTF16String& path);

  // `path`, a cache file just named for a new registration, does not exist
  // yet: the property-list cache starts its list empty without looking.
  static void NoteNewCacheFile(const UTF16String& path);

  // Tidies the cache folder when the tidy is due (see the store's tidy).
  static void TidyWhenDue();

  // Saves the master list when this process holds registrations it has not
  // saved; true when it tried.
  static bool SaveRegistrations();

  // `foreignFile`, assigned to `folder` and `extension`, names another key
  // as its owner: gives the folder a cache file of its own instead and
  // stores it in `cacheFile`. Returns RegisterFolder's results.
  static uint32_t ReplaceForeignCacheFile(const UTF16String& folder, const UTF16String& extension,
                                          const UTF16String& foreignFile, UTF16String& cacheFile);

  // Forgets every registration and loaded cache file of this process and
  // reads the cache folder afresh, as a new process would. For tests and
  // fuzzing; nothing else may use the cache meanwhile.
  static void ReloadForTesting();
};

}  // namespace ZORFoundation::foldercache
