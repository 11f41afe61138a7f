// The probe: scans in a process of its own, for the tests of restarts, of
// cache folders in every condition, and of processes sharing one.
//
//   foldercache_probe CACHE_FOLDER MEDIA_FOLDER EXTENSION [OPTION...]
//
// An empty CACHE_FOLDER gives a host without a cache folder. Options:
//   --failing-renames  every rename, and every link that puts a new file in
//                      place, fails during the scan (so no save can
//                      complete) and works again before the process ends
//   --full-disk        every write fails with ENOSPC during the scan (the
//                      disk of a test that cannot mount one)
//   --refused-locks    the file system refuses every lock during the scan
//   --lock-wait-ms=N   a lock held by another process is waited for N ms
//   --allow-shared     the host allows a cache folder shared between users
//   --recursive        scans the subfolders too
//   --kill-at=POINT    the process kills itself with SIGKILL in the middle of
//                      a save: cachefile-written or masterlist-written (the
//                      temporary file, or a new cache file not yet linked
//                      into place, is written), masterlist-synced (and
//                      fsync'ed), cachefile-renamed or masterlist-renamed
//                      (and renamed over the old file)
//   --count-master-list-saves  reports masterlistsaves=, how often the scan
//                      replaced the master list
//   --watch=PROGRESS   scans again and again while another process rewrites
//                      the files. PROGRESS holds the version every file has
//                      reached, then "done" once the rewriting has ended.
//                      Each file holds its version as text, which the
//                      generator records; an answer older than the version
//                      read before its scan is stale, and so is any answer
//                      but the last version in the scan after "done".
// Prints result=, generated=, filtered=, accepted=, cachefile=,
// masterlist=, failure= and failureerror= (what TakeCacheFailure gave); with --watch also rounds=, stale= and failures= (scans that
// did not answer 0).
#include <zorfoundation/FolderCache.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "foldercache/CacheFolder.h"
#include "foldercache/FolderCacheTestSupport.h"
#include "foundation/os/SystemCalls.h"
#include "support/FakeServicesManager.h"
#include "support/SystemCallFaults.h"

namespace {

namespace os = ZORFoundation::os;
using Rename = int (*)(const char*, const char*);
using Sync = int (*)(int);
using FcntlLock = int (*)(int, int, struct flock*);
using Link = int (*)(int, const char*, int, const char*, int);

// ---- Deaths in the middle of a save -------------------------------------------

std::string gKillAt;      // the point, without the file it names
int gMasterListSaves = 0;  // renames onto the master list

// The file a save writes to, from its target path or its temporary file.
bool SavesMasterList(std::string_view path) {
  return path.find("MasterFolderList.xml") != std::string_view::npos;
}
bool SavesCacheFile(std::string_view path) {
  return path.find(".vpc") != std::string_view::npos;
}
bool Aims(const std::string& point, std::string_view path) {
  return gKillAt == point && (point.starts_with("masterlist") ? SavesMasterList(path)
                                                              : SavesCacheFile(path));
}
[[noreturn]] void Die() {
  raise(SIGKILL);
  _exit(99);
}

int RenameThenMaybeDie(const char* from, const char* to) {
  if (Aims("cachefile-written", to) || Aims("masterlist-synced", to)) Die();
  const int result = os::DefaultSystemCalls().rename(from, to);
  if (Aims("cachefile-renamed", to) || Aims("masterlist-renamed", to)) Die();
  return result;
}

int LinkOrDie(int fromFolderFd, const char* from, int toFolderFd, const char* to, int flags) {
  if (Aims("cachefile-written", to)) Die();
  return os::DefaultSystemCalls().linkat(fromFolderFd, from, toFolderFd, to, flags);
}

int SyncThenMaybeDie(int fd) {
  char link[64];
  char target[4096] = {};
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const bool named = readlink(link, target, sizeof target - 1) > 0;
  const bool temporary = named && std::string_view(target).ends_with(".tmp");
  if (temporary && Aims("masterlist-written", target)) Die();
  return os::DefaultSystemCalls().fsync(fd);
}

// ---- Scans while another process rewrites the files ------------------------------

// Records the version a file holds.
class VersionGenerator final : public zor::FolderMetadataGeneratorFunc {
 public:
  int32_t operator()(const UTF16String& path, zor::MetadataList& metadata) override {
    ++calls;
    metadata.SetValue(u"Version", fctest::U16(zortest::TempFolder::Read(fctest::U8(path))));
    return 0;
  }
  int calls = 0;
};

// Counts the files answered with a version below `oldest` (or, for the last
// scan, other than `exactly`). A file holds its version, or 100000 plus it.
class VersionFilter final : public zor::FileFilterFunc {
 public:
  int32_t operator()(const UTF16String&, zor::MetadataList& metadata) override {
    ++calls;
    UTF16String text;
    long version = -1;
    if (metadata.GetValue(u"Version", text) == 0) {
      std::istringstream(fctest::U8(text)) >> version;
      version %= 100000;
    }
    if (version < oldest || (exactly >= 0 && version != exactly)) ++stale;
    return 0;
  }
  long oldest = 0;
  long exactly = -1;
  int calls = 0;
  int stale = 0;
};

struct Progress {
  long version = 0;
  bool done = false;
};

Progress ReadProgress(const std::string& path) {
  std::istringstream text(zortest::TempFolder::Read(path));
  Progress progress;
  std::string word;
  text >> progress.version >> word;
  progress.done = word == "done";
  return progress;
}

// Scans until the rewriting has ended, then once more.
int Watch(zor::FolderMetadataSearch& search, VersionGenerator& generator, const std::string& path,
          uint32_t* lastResult) {
  VersionFilter filter;
  int rounds = 0, failures = 0;
  for (bool last = false; !last; ++rounds) {
    const Progress progress = ReadProgress(path);
    last = progress.done;
    filter.oldest = progress.version;
    filter.exactly = last ? progress.version : -1;
    std::vector<UTF16String> accepted;
    *lastResult = search.GetFileList(filter, accepted);
    if (*lastResult != 0) ++failures;
  }
  std::printf("rounds=%d\nstale=%d\nfailures=%d\n", rounds, filter.stale, failures);
  return generator.calls;
}

std::optional<std::string> Option(int argc, char** argv, const std::string& name) {
  for (int i = 4; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == name) return "";
    if (argument.starts_with(name + "=")) return argument.substr(name.size() + 1);
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: foldercache_probe CACHE MEDIA EXTENSION [OPTION...]\n", stderr);
    return 2;
  }
  std::optional<os::ScopedSystemCall<Rename>> renames;
  std::optional<os::ScopedSystemCall<Sync>> syncs;
  std::optional<os::ScopedSystemCall<FcntlLock>> locks;
  std::optional<os::ScopedSystemCall<Link>> links;
  if (Option(argc, argv, "--failing-renames")) {
    renames.emplace(&os::SystemCallTable::rename, +[](const char*, const char*) {
      errno = EIO;
      return -1;
    });
    links.emplace(&os::SystemCallTable::linkat, +[](int, const char*, int, const char*, int) {
      errno = EIO;
      return -1;
    });
  }
  std::optional<zortest::NoRoomAfter> fullDisk;
  if (Option(argc, argv, "--full-disk")) fullDisk.emplace(0);
  if (Option(argc, argv, "--refused-locks")) {
    locks.emplace(&os::SystemCallTable::fcntlLock, +[](int, int, struct flock*) {
      errno = ENOLCK;
      return -1;
    });
  }
  const bool countSaves = Option(argc, argv, "--count-master-list-saves").has_value();
  if (countSaves) {
    renames.emplace(&os::SystemCallTable::rename, +[](const char* from, const char* to) {
      if (SavesMasterList(to)) ++gMasterListSaves;
      return os::DefaultSystemCalls().rename(from, to);
    });
  }
  if (const std::optional<std::string> point = Option(argc, argv, "--kill-at")) {
    gKillAt = *point;
    renames.emplace(&os::SystemCallTable::rename, &RenameThenMaybeDie);
    links.emplace(&os::SystemCallTable::linkat, &LinkOrDie);
    syncs.emplace(&os::SystemCallTable::fsync, &SyncThenMaybeDie);
  }
  if (const std::optional<std::string> wait = Option(argc, argv, "--lock-wait-ms")) {
    ZORFoundation::foldercache::SetLockWaitBound(std::chrono::milliseconds(std::stoi(*wait)));
  }
  if (Option(argc, argv, "--allow-shared")) zorfoundation::AllowSharedCacheFolder(true);
  zortest::FakeServicesManager host;
  if (argv[1][0] != '\0') host.SetFolder(ZOR::Paths::kCacheFolderEntry, std::string(argv[1]));
  ZORFoundation::Initialize(&host);

  const UTF16String media = baltrun::utility::UTF8to16(argv[2]);
  const UTF16String extension = baltrun::utility::UTF8to16(argv[3]);
  const bool recursive = Option(argc, argv, "--recursive").has_value();
  uint32_t result = 0;
  int generated = 0, filtered = 0;
  size_t accepted = 0;
  if (const std::optional<std::string> progress = Option(argc, argv, "--watch")) {
    VersionGenerator generator;
    zor::FolderMetadataSearch search(media, extension, recursive, generator);
    generated = Watch(search, generator, *progress, &result);
  } else {
    fctest::CountingGenerator generator;
    fctest::NameFilter filter;
    zor::FolderMetadataSearch search(media, extension, recursive, generator);
    std::vector<UTF16String> paths;
    result = search.GetFileList(filter, paths);
    generated = generator.Calls();
    filtered = filter.Calls();
    accepted = paths.size();
  }
  renames.reset();
  links.reset();
  locks.reset();
  fullDisk.reset();
  UTF16String cacheFile;
  const bool found = FolderRegistrar::FindFolder(media, extension, cacheFile) == 0;

  std::printf("result=%u\ngenerated=%d\nfiltered=%d\naccepted=%zu\ncachefile=%s\nmasterlist=%s\n",
              result, generated, filtered, accepted,
              found ? fctest::U8(cacheFile).c_str() : "none",
              fctest::U8(FolderRegistrar::FolderDataBase::Instance().MasterListPath()).c_str());
  const zorfoundation::CacheFailure failure = zorfoundation::TakeCacheFailure();
  std::printf("failure=%u\nfailureerror=%d\n", failure.result, failure.systemError);
  if (countSaves) std::printf("masterlistsaves=%d\n", gMasterListSaves);
  ZORFoundation::Terminate(&host);
  return 0;
}
