// The cache folder's disk protocol.
//
//   1. The folder: how it is judged before use
//   2. Locks and their order
//   3. The transaction and its failures
//   4. The merge rules
//   5. The tidy
//   6. Failures told to the host
//
// ---- 1. The folder ----
//
// The host names the cache folder. It is opened once, with O_DIRECTORY and
// O_NOFOLLOW (created first, mode 0700, when missing), and used only when it
// is a real folder, not a link, owned by the user running the process and
// writable by no one else (as an SSH daemon judges ~/.ssh). A host that
// shares one folder between users says so (AllowSharedCacheFolder), which
// waives the owner and mode checks, never the link check. A folder that
// fails is not used at all: the cache answers every scan afresh and keeps
// nothing (kResultCacheFolderUnsafe). Because no one else may write into a
// folder that passes, names in it can only change under this user's hand;
// still, every item in it is judged without following links (fstatat with
// AT_SYMLINK_NOFOLLOW, openat with O_NOFOLLOW), only regular files are read,
// writes replace a file by renaming a new one over it (never writing
// through what is there), and only regular files of the library's own
// naming are ever deleted.
//
// Names. A new registration's cache file is "ZORCache" + eight letters or
// digits + ".vpc", drawn from a generator that each process seeds once with
// random bytes, under the master list's lock. Nothing rests on the names
// being unpredictable, nor is a name looked for when it is drawn: a new file
// is made with O_EXCL or linked into place (see the commit of a new file),
// neither of which replaces an item, so an item already of that name (one
// chance in 62^8 for each name in the folder) is found when the file is
// made. A registration outside a search makes its empty file at once and
// draws another name when one is there. A search's first save that finds
// one merges into it as into any copy another process saved; the owner key
// the file names then gives it to one registration, and the other makes a
// new file.
//
// ---- 2. Locks ----
//
// Every process that uses a cache folder locks bytes of one lock file in it,
// "MasterFolderList.lock", with open-file-description locks: they exclude
// other processes and other descriptors of this process alike, and the
// kernel releases them when their holder dies. The lock file is never
// written; each byte is a lock of its own:
//
//   byte 0        the master list: every read-modify-write of it, every new
//                 registration and every tidy of the folder holds it
//   byte 1 + n    the save of cache file n (its eight characters read as a
//                 number in base 62)
//
// Order, for the whole cache: the registrar's region, then the registrar
// database's region (a save of the master list); a cache file's list lock,
// then the property-list cache's region; any of these before a lock between
// processes; byte 0 before a save's byte. A process never holds two locks
// between processes of the same kind. Tests of a byte never wait. A wait
// for a byte another process holds is bounded (10 s; within 10 s of a wait
// that gave up, a wait tries once): after it the
// operation gives up, as for a refused lock, as busy. A lock file that is
// not a regular file (a link, a FIFO, a device) is replaced by an empty
// regular one; no live process holds a lock on it, for locks are taken on
// regular files only.
//
// ---- 3. The transaction ----
//
// Every change to the master list or a cache file is one transaction, in the
// shape of a lock file's calling sequence:
//
//   lock      take the file's lock between processes (above)
//   re-read   the file as another process may have saved it since this
//             process last read or wrote it (its stamp tells)
//   merge     by the rules below
//   commit    write a temporary file beside it and rename it over the file;
//             or roll back: a failed write leaves the file on disk as it was
//             and this process's changes pending in memory for the next save
//   unlock
//
// The commit of a new file. The first save of a cache file this process
// named, with nothing on disk to replace, writes the file unnamed
// (O_TMPFILE) and links it under its name, which never replaces an item:
// no temporary name to make and rename away, the costliest steps of a first
// scan. The file appears whole or not at all, so a process killed in the
// save leaves nothing (the kernel frees an unnamed file with its last
// descriptor), and a power cut may lose or damage it as it may any file not
// synced, which the next scan heals. An item already of that name stays as
// it is, and the save then goes the ordinary way (re-read, merge, replace);
// so does a file system that cannot make unnamed files, or a process
// without /proc to name the descriptor by. A failed write or link leaves
// the folder as it was.
//
// Failures map to results once, here (Transact):
//   refused        the file system refuses locks         kResultLockFailed
//   busy           another process held it past the bound kResultCacheFolderBusy
//   unsafe         the folder failed its judgement        kResultCacheFolderUnsafe
//   cannot open    no lock file could be opened or made   kResultRegistrationFailed
//                                                         (registering) or
//                                                         kResultWriteFailed (saving)
//   cannot write   the commit failed                      kResultWriteFailed
//
// ---- 4. The merge rules ----
//
// Master list (the registrar's Adopt): the union of registrations. A key
// this process registered under another file than the copy on disk gives
// way to the copy on disk: the registration saved first wins, and the tidy
// deletes this process's file. When two keys name one cache file, the key
// the file names as its owner keeps it. Entries whose key is not absolute
// and normal, or whose file lies outside the folder, are left out.
//
// Cache file (MergeCacheFile): records are merged one by one, and of two
// records of one file the newer wins, so that a record regenerated by any
// process is never replaced by an older one another process merely loaded.
// Newer means: the later status-change time (the kernel sets it from its
// clock on every change, so a file's later version has a later one), and at
// equal times a trusted record over a racy one (a racy record was made by a
// scan that began no later than the change; a trusted one by a scan that
// began after it). A record without a stamp is the oldest. At a full tie,
// the record this process holds stays. A record only one side has is kept,
// so this process's unsaved records are never dropped; nor are another
// process's.
//
// ---- 5. The tidy ----
//
// Under the master list's lock no other process saves the master list or
// makes a registration, so temporary files that no save holds the lock of
// are stale. A cache file that the master list does not name is lost:
// either its registration was never saved (the process died, or has yet to
// save it) or the master list lost it. One that names a key nobody
// registered is registered again, which is what its own process will save
// too. One that this process made for a registration that lost is deleted
// at once; the others once untouched for ten minutes, which an unsaved
// registration in a live process outlives (its first save writes the file
// anew). Only regular files are removed.
//
// The walk through the folder runs only when it can find something: at the
// first tidy of the process (a new process's, as it builds its database),
// when one is asked for (Purge), when the master list on disk was found
// missing or damaged (its lost registrations wait in the folder), when this
// process's registrations lost since the last walk, while the last walk
// kept something that may go later (a file too young, a save in progress),
// and at least once each ten minutes. Between these, nothing the walk
// deletes or registers can appear unseen but by another process that dies
// with its registration unsaved; its files wait for the next walk of any
// process, as young files wait for the age bound, and a folder they
// belonged to is only generated anew meanwhile.
//
// ---- 6. Failures told to the host ----
//
// Each failure noted by a transaction (and the folder's judgement) is kept,
// the newest one, with its folder or file and its errno, until the host
// takes it (zorfoundation::TakeCacheFailure).
#include "foldercache/CacheFolderStore.h"

#include <zorfoundation/FolderCache.h>

#include <exception>
#include <mutex>
#include <system_error>
#include <vector>

#include "files/FileSystemPaths.h"
#include "files/LexicalPath.h"
#include "files/PlatformServices.h"
#include "foldercache/FolderCacheInternal.h"
#include "foundation/baltrun/PropListFileInternal.h"
#include "foundation/os/SystemCalls.h"

namespace ZORFoundation::foldercache {
namespace {

using baltrun::proplist::PropList;

// A cache file that no registration names is deleted once untouched this
// long: a process that registers without locks (an older version) names its
// new file in the master list well within it.
constexpr int64_t kLostCacheFileAge = int64_t{10} * 60 * 1'000'000'000;

std::atomic<bool> gSharedAllowed{false};

std::mutex gFailureMutex;
zorfoundation::CacheFailure gFailure;  // guarded by gFailureMutex

// ---- 4. The merge of records -------------------------------------------------

// How new a record is: its file's status-change time, then trusted over
// racy (a racy record has the size -1). A record without a stamp is the
// oldest.
std::pair<int64_t, int> Newness(const PropList& record) {
  int64_t changed = 0, size = 0;
  if (!record.GetInt64(zor::kDateStatusChangedKey, &changed) ||
      !record.GetInt64(zor::kFileSizeKey, &size)) {
    return {INT64_MIN, 0};
  }
  return {changed, size >= 0 ? 1 : 0};
}

void CopyInto(PropList& to, const PropList& from) {
  for (const auto& [key, text] : from.Strings()) to.SetString(key.c_str(), UTF16String(text));
  for (const auto& [key, value] : from.Integers()) to.SetInt64(key.c_str(), value);
  for (const auto& [key, child] : from.Children()) CopyInto(*to.CreateChild(key.c_str()), *child);
}

// ---- 5. The tidy's judgement of temporary files --------------------------------

// A ".tmp" file in the cache folder that no live save is writing: saves
// write ".NAME.XXXXXX.tmp" beside NAME under NAME's lock (the master list's
// is held by the caller).
bool IsStaleTemporary(std::u16string_view name, const CacheFolderLocks& locks) {
  if (!name.ends_with(u".tmp")) return false;
  const size_t unique = name.substr(0, name.size() - 4).rfind(u'.');
  if (!name.starts_with(u'.') || unique == 0 || unique == name.npos) return true;
  const std::u16string_view target = name.substr(1, unique - 1);
  return !CacheFileIndex(target) || !locks.SaveInProgress(target);
}

}  // namespace

// ---- 1. The folder -------------------------------------------------------------

CacheFolderStore::Opened CacheFolderStore::Open(const UTF16String& folder) {
  Opened opened;
  opened.named = folder;
  opened.judgement = ZOR::kResultRegistrationFailed;
  if (folder.empty()) return opened;
  const std::string path = files::ToFileSystemPath(folder);
  // Another process may make it at the same moment.
  if (!Korvanta::FileUtils::Folder::CreateOnDisk(folder) &&
      !Korvanta::FileUtils::Folder::IsFolder(folder)) {
    opened.systemError = ZOR::LastSystemError();
  }
  const int fd = os::OpenFile(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  struct stat info {};
  if (fd < 0) {
    // A link is anyone's to point anywhere; anything else is no folder.
    opened.systemError = errno;
    if ((errno == ELOOP || errno == ENOTDIR) && os::SystemCalls().lstat(path.c_str(), &info) == 0 &&
        S_ISLNK(info.st_mode)) {
      opened.judgement = ZOR::kResultCacheFolderUnsafe;
      opened.systemError = ELOOP;
    }
    return opened;
  }
  if (os::SystemCalls().fstat(fd, &info) != 0) {
    opened.systemError = errno;
    os::CloseFile(fd);
    return opened;
  }
  // Nobody writes into a read-only mount, whatever its mode says; nor can
  // this process keep anything there.
  struct statvfs volume {};
  if (os::SystemCalls().statvfs(path.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) {
    opened.systemError = EROFS;
    os::CloseFile(fd);
    return opened;
  }
  const bool own = info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  if (!own && !SharedCacheFolderAllowed()) {
    opened.judgement = ZOR::kResultCacheFolderUnsafe;  // the result says it all: no errno
    os::CloseFile(fd);
    return opened;
  }
  opened.folder = folder;
  opened.fd = fd;
  opened.judgement = ZOR::kResultSuccess;
  opened.systemError = 0;
  return opened;
}

CacheFolderStore::CacheFolderStore(const UTF16String& folder) : CacheFolderStore(Open(folder)) {}

CacheFolderStore::CacheFolderStore(Opened opened)
    : named_(std::move(opened.named)), folder_(std::move(opened.folder)), folderFd_(opened.fd), judgement_(opened.judgement),
      systemError_(opened.systemError), locks_(opened.fd) {}

CacheFolderStore::~CacheFolderStore() {
  if (folderFd_ >= 0) os::CloseFile(folderFd_);
}

std::u16string_view CacheFolderStore::NameIn(std::u16string_view path) const {
  if (folder_.empty() || path.size() <= folder_.size() + 1 ||
      path.compare(0, folder_.size(), folder_) != 0 || path[folder_.size()] != u'/' ||
      path.find(u'/', folder_.size() + 1) != UTF16String::npos) {
    return {};
  }
  return std::u16string_view(path).substr(folder_.size() + 1);
}

std::optional<int64_t> CacheFolderStore::CacheFileNumber(std::u16string_view path) const {
  const std::u16string_view name = NameIn(path);
  if (name.empty()) return std::nullopt;
  return CacheFileIndex(name);
}

std::optional<FileStamp> CacheFolderStore::StampOf(const UTF16String& path) const {
  const std::u16string_view name = NameIn(path);
  if (name.empty()) return std::nullopt;
  struct stat info {};
  if (os::SystemCalls().fstatat(folderFd_, os::PathToSystem(name).c_str(), &info,
                                AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  return FileStamp{os::Nanoseconds(info.st_mtim), os::Nanoseconds(info.st_ctim),
                   static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_ino)};
}

bool CacheFolderStore::Load(const UTF16String& path, PropList& list) const {
  if (!StampOf(path)) return false;
  try {
    baltrun::proplist::utils::LoadPropList(path, list);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

UTF16String CacheFolderStore::NewCacheFilePath() const {
  if (judgement_ != ZOR::kResultSuccess) return {};
  static constexpr char16_t kAlphabet[] =
      u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::lock_guard<std::mutex> hold(namesMutex_);
  if (names_ == 0 && !os::FillRandom(&names_, sizeof names_)) return {};
  // xorshift64*: a new 64-bit value per name, never 0 once seeded.
  names_ ^= names_ >> 12;
  names_ ^= names_ << 25;
  names_ ^= names_ >> 27;
  uint64_t bits = names_ * 0x2545F4914F6CDD1DULL;
  UTF16String path = folder_ + u"/ZORCache";
  for (int i = 0; i < 8; ++i, bits /= 62) path += kAlphabet[bits % 62];
  return path + u".vpc";
}

bool CacheFolderStore::CreateEmptyFile(const UTF16String& path) const {
  const std::u16string_view name = NameIn(path);
  if (name.empty()) return os::Failed(false, EINVAL);
  const int fd = os::OpenFileAt(folderFd_, os::PathToSystem(name).c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) return os::Failed(false, errno);
  os::CloseFile(fd);
  return true;
}

std::optional<FileStamp> CacheFolderStore::CreateCacheFile(const UTF16String& path,
                                                           const PropList& list) const {
  const std::u16string_view name = NameIn(path);
  if (name.empty()) return std::nullopt;
  // A file system that cannot make unnamed files takes the ordinary save,
  // which reports its own failures.
  const int fd = os::OpenFileAt(folderFd_, ".", O_WRONLY | O_TMPFILE, 0600);
  if (fd < 0) return std::nullopt;
  const auto closeThen = [fd](std::optional<FileStamp> result) {
    os::CloseFile(fd);
    return result;
  };
  try {
    baltrun::proplist::utils::WritePropList(fd, os::PathToSystem(path), list);
  } catch (...) {
    os::CloseFile(fd);  // the unnamed file goes with its descriptor
    throw;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (os::SystemCalls().linkat(AT_FDCWD, self.c_str(), folderFd_, os::PathToSystem(name).c_str(),
                               AT_SYMLINK_FOLLOW) != 0) {
    const int error = errno;
    // There already; or no /proc to name the descriptor by.
    if (error == EEXIST || error == ENOENT) return closeThen(std::nullopt);
    os::CloseFile(fd);
    throw std::system_error(error, std::generic_category(), "cannot save the cache file");
  }
  // The link changed the file's status: its stamp is taken after it.
  struct stat info {};
  if (os::SystemCalls().fstat(fd, &info) != 0) return closeThen(FileStamp{});
  return closeThen(FileStamp{os::Nanoseconds(info.st_mtim), os::Nanoseconds(info.st_ctim),
                             static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_ino)});
}

// ---- 3. The transaction ----------------------------------------------------------

uint32_t CacheFolderStore::Transact(Purpose purpose, const UTF16String* cacheFile,
                                    FunctionRef<void()> work) const {
  const UTF16String& where = cacheFile != nullptr ? *cacheFile : named_;
  if (judgement_ != ZOR::kResultSuccess) {
    const uint32_t result = judgement_ == ZOR::kResultCacheFolderUnsafe
                                ? judgement_
                                : (purpose == Purpose::kRegister ? ZOR::kResultRegistrationFailed
                                                                 : ZOR::kResultWriteFailed);
    if (!named_.empty()) NoteCacheFailure(result, systemError_, named_);
    return os::Failed(result, systemError_);
  }
  const CacheFolderLock lock =
      cacheFile != nullptr ? locks_.LockSave(NameIn(*cacheFile)) : locks_.LockMasterList();
  if (!lock) {
    const int error = ZOR::LastSystemError();
    uint32_t result = lock.Result();
    if (result != ZOR::kResultLockFailed && result != ZOR::kResultCacheFolderBusy) {
      result = purpose == Purpose::kRegister ? ZOR::kResultRegistrationFailed
                                             : ZOR::kResultWriteFailed;
    }
    NoteCacheFailure(result, error, where);
    return os::Failed(result, error);
  }
  try {
    work();
  } catch (const std::system_error& error) {
    NoteCacheFailure(ZOR::kResultWriteFailed, error.code().value(), where);
    return os::Failed(ZOR::kResultWriteFailed, error.code().value());
  } catch (const std::exception&) {
    NoteCacheFailure(ZOR::kResultWriteFailed, ENOMEM, where);
    return os::Failed(ZOR::kResultWriteFailed, ENOMEM);
  }
  return ZOR::kResultSuccess;
}

// ---- 4. The merge rules ----------------------------------------------------------

void CacheFolderStore::MergeCacheFile(PropList& ours, const PropList& theirs) {
  for (const auto& [key, text] : theirs.Strings()) {
    if (!ours.GetString(key.c_str(), nullptr)) ours.SetString(key.c_str(), UTF16String(text));
  }
  for (const auto& [key, record] : theirs.Children()) {
    PropList* mine = ours.FindChild(key.c_str());
    if (mine == nullptr) {
      CopyInto(*ours.CreateChild(key.c_str()), *record);
    } else if (Newness(*record) > Newness(*mine)) {
      mine->Clear();
      CopyInto(*mine, *record);
    }
  }
}

// ---- 5. The tidy -------------------------------------------------------------------

bool CacheFolderStore::RemoveFile(std::u16string_view name) const {
  const std::string bytes = os::PathToSystem(name);
  struct stat info {};
  if (os::SystemCalls().fstatat(folderFd_, bytes.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(info.st_mode)) {
    return false;
  }
  return os::SystemCalls().unlinkat(folderFd_, bytes.c_str(), 0) == 0;
}

bool CacheFolderStore::Tidy(const TidyQuestions& questions) const {
  if (judgement_ != ZOR::kResultSuccess) return false;
  const int64_t now = CoarseNow();
  if (!walkDue_ && questions.lost.size() == lostSeen_ && now - lastWalk_ < kLostCacheFileAge) {
    return false;
  }
  walkDue_ = false;
  lastWalk_ = now;
  lostSeen_ = questions.lost.size();
  const std::unordered_set<int64_t> named = questions.named();
  const UTF16String folder = folder_ + u'/';
  const int64_t lostBefore = now - kLostCacheFileAge;
  std::unordered_set<int64_t> reRegistered;
  bool adopted = false;
  std::vector<UTF16String> doomed;
  files::ListFolder(files::ToFileSystemPath(folder_), [&](std::string_view item,
                                                          files::ItemKind kind) {
    if (kind != files::ItemKind::kFile) return true;
    const std::optional<int64_t> number = CacheFileIndex(item);
    const bool temporary = item.ends_with(".tmp");
    // Most items are the cache files of registrations: judged by number alone.
    if ((!number && !temporary) ||
        (number && (named.count(*number) != 0 || reRegistered.count(*number) != 0))) {
      return true;
    }
    UTF16String name;
    if (files::PathFromFileSystem(item, name) != 0) return true;
    if (temporary) {
      if (IsStaleTemporary(name, locks_)) {
        doomed.push_back(name);
      } else {
        walkDue_ = true;  // still being written
      }
    } else if (locks_.SaveInProgress(name)) {
      walkDue_ = true;  // its writer decides what it holds
    } else if (questions.lost.count(*number) != 0) {
      doomed.push_back(name);
    } else {
      PropList list;
      Load(folder + name, list);
      UTF16String owner16;
      list.GetString(kOwnerKey, &owner16);
      const UTF8String owner = baltrun::utility::UTF16to8(owner16);
      if (!owner.empty() && files::LexicallyNormalPath(std::string_view(owner)) == owner &&
          questions.reRegister(owner, folder + name)) {
        reRegistered.insert(*number);
        adopted = true;
      } else if (const auto stamp = StampOf(folder + name); stamp && stamp->modified < lostBefore) {
        doomed.push_back(name);
      } else {
        walkDue_ = true;  // too young yet
      }
    }
    return true;
  });
  for (const UTF16String& name : doomed) RemoveFile(name);
  return adopted;
}

// ---- 6. Failures told to the host ---------------------------------------------------

void NoteCacheFailure(uint32_t result, int systemError, const UTF16String& path) {
  std::lock_guard<std::mutex> hold(gFailureMutex);
  gFailure = zorfoundation::CacheFailure{result, systemError, path};
}

bool SharedCacheFolderAllowed() { return gSharedAllowed.load(); }

}  // namespace ZORFoundation::foldercache

namespace zorfoundation {

CacheFailure TakeCacheFailure() {
  std::lock_guard<std::mutex> hold(ZORFoundation::foldercache::gFailureMutex);
  return std::exchange(ZORFoundation::foldercache::gFailure, CacheFailure{});
}

void AllowSharedCacheFolder(bool allow) { ZORFoundation::foldercache::gSharedAllowed = allow; }

}  // namespace zorfoundation
