// The cache folder on disk: the one component through which the registrar
// and the property-list cache judge, lock, re-read, merge, write and tidy
// the files of the host's cache folder. The protocol is explained at the top
// of CacheFolderStore.cpp.
#pragma once

#include <zorfoundation/CoreLibrary.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <memory>
#include <type_traits>
#include <utility>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "foldercache/CacheFolder.h"

namespace ZORFoundation::foldercache {

template <class Signature>
class FunctionRef;

// A caller's function, called but not owned. Unlike std::function it needs
// no type information of the lambdas it is made from, which would become
// symbols of the exported classes whose members make them.
template <class Result, class... Args>
class FunctionRef<Result(Args...)> {
 public:
  template <class Function>
    requires(!std::is_same_v<std::remove_cvref_t<Function>, FunctionRef>)
  FunctionRef(Function&& function)  // NOLINT: made from lambdas in place
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(function)))),
        call_([](void* object, Args... args) -> Result {
          return (*static_cast<std::remove_reference_t<Function>*>(object))(
              std::forward<Args>(args)...);
        }) {}
  Result operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  Result (*call_)(void*, Args...);
};

// One cache folder, opened and judged once. Thread-safe once built.
class CacheFolderStore {
 public:
  // Opens `folder` (creating it, mode 0700, when missing) and judges it:
  // a real folder, not a link, owned by the user running the process and
  // writable by nobody else, unless shared folders are allowed. An empty
  // `folder` gives a store with no folder.
  explicit CacheFolderStore(const UTF16String& folder);
  ~CacheFolderStore();
  CacheFolderStore(const CacheFolderStore&) = delete;
  CacheFolderStore& operator=(const CacheFolderStore&) = delete;

  // 0 when the folder may be used; kResultCacheFolderUnsafe when it failed
  // the judgement, kResultRegistrationFailed when there is none or it could
  // not be made or opened. Its errno in SystemError().
  uint32_t Judgement() const { return judgement_; }
  int SystemError() const { return systemError_; }
  // The folder without trailing `/`; empty unless usable.
  const UTF16String& Folder() const { return folder_; }
  const CacheFolderLocks& Locks() const { return locks_; }

  // The number of the cache file at `path` (its eight characters in base
  // 62) when `path` names a cache file directly in this folder.
  std::optional<int64_t> CacheFileNumber(std::u16string_view path) const;
  // The stamp of the item at `path` in this folder, not following a link;
  // nullopt when it is missing or not a regular file (which is never read).
  std::optional<FileStamp> StampOf(const UTF16String& path) const;
  // Loads the property list at `path` in this folder as far as it can be
  // read; false when it is missing, not a regular file, or damaged.
  bool Load(const UTF16String& path, baltrun::proplist::PropList& list) const;

  // The path of a new cache file, a name no item of the folder has now, for
  // a registration made under the master list's lock; empty when none can
  // be found. See the notes on names.
  UTF16String NewCacheFilePath() const;
  // Creates the empty file `path` of this folder, which must not exist;
  // false when it cannot (errno in ZOR::LastSystemError(); EEXIST when an
  // item of that name is there).
  bool CreateEmptyFile(const UTF16String& path) const;
  // Writes `list` as the new cache file `path` of this folder, unnamed and
  // then linked into place (see the commit of a new file), and returns its
  // stamp; nullopt, touching nothing, when an item of that name is there
  // already or the file system cannot make unnamed files. The caller holds
  // the save's lock. Throws std::system_error when the file cannot be
  // written, which leaves the folder as it was.
  std::optional<FileStamp> CreateCacheFile(const UTF16String& path,
                                           const baltrun::proplist::PropList& list) const;

  // ---- The transaction ----
  //
  // What a transaction is for: it decides what a lock file that cannot be
  // opened means to the caller.
  enum class Purpose { kRegister, kSave };
  // Runs `work` (re-read the file, merge, write it) under the lock of the
  // master list, or of the save of `cacheFile` when one is given. Returns 0;
  // kResultLockFailed (refused), kResultCacheFolderBusy (held longer than
  // the wait's bound), kResultCacheFolderUnsafe, kResultRegistrationFailed
  // or kResultWriteFailed (the lock file cannot be opened, by purpose); or
  // kResultWriteFailed when `work` throws, which leaves the file on disk as
  // it was. Every failure is noted for TakeCacheFailure.
  uint32_t Transact(Purpose purpose, const UTF16String* cacheFile,
                    FunctionRef<void()> work) const;

  // The merge of a cache file: takes into `ours` what `theirs` (the copy
  // another process saved) holds newer (see the merge rules).
  static void MergeCacheFile(baltrun::proplist::PropList& ours,
                             const baltrun::proplist::PropList& theirs);

  // ---- The tidy ----
  //
  // What the tidy asks of the registrar about one cache file.
  struct TidyQuestions {
    // Cache files that registrations name: kept. Asked only when the tidy
    // walks the folder.
    FunctionRef<std::unordered_set<int64_t>()> named;
    // Cache files this process made for registrations that lost: deleted.
    const std::unordered_set<int64_t>& lost;
    // Registers `path` again for `owner` (a normal key); true when it did.
    FunctionRef<bool(const UTF8String& owner, const UTF16String& path)> reRegister;
  };
  // The tidy; the caller holds the master list's lock. It walks the folder
  // only when the walk can find something (see the tidy's notes). True when
  // it registered lost cache files again.
  bool Tidy(const TidyQuestions& questions) const;
  // Makes the next tidy walk the folder: one asked for, or the master list
  // on disk found missing or damaged.
  void WalkAtNextTidy() const { walkDue_ = true; }

 private:
  struct Opened {
    UTF16String named;   // the folder as the host named it
    UTF16String folder;  // empty unless usable
    int fd = -1;
    uint32_t judgement = 0;
    int systemError = 0;
  };
  static Opened Open(const UTF16String& folder);
  explicit CacheFolderStore(Opened opened);
  // The name of `path` in this folder; empty when it lies elsewhere.
  std::u16string_view NameIn(std::u16string_view path) const;
  bool RemoveFile(std::u16string_view name) const;

  UTF16String named_;
  UTF16String folder_;
  int folderFd_;
  uint32_t judgement_;
  int systemError_;
  CacheFolderLocks locks_;
  // When the next tidy walks the folder; but for walkDue_, guarded by the
  // master list's lock.
  mutable std::atomic<bool> walkDue_{true};
  mutable int64_t lastWalk_ = 0;
  mutable size_t lostSeen_ = 0;
  mutable std::mutex namesMutex_;
  mutable uint64_t names_ = 0;  // the name generator's state; guarded by namesMutex_
};

// Notes a failure of the cache for TakeCacheFailure: the newest one wins.
void NoteCacheFailure(uint32_t result, int systemError, const UTF16String& path);

// Whether a folder that fails the owner and mode checks may still be used.
bool SharedCacheFolderAllowed();

}  // namespace ZORFoundation::foldercache
