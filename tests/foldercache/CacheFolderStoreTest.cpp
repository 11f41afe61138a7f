#include "foldercache/CacheFolderStore.h"

#include <zorfoundation/FolderCache.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>

#include "foldercache/FolderCacheInternal.h"
#include "foldercache/FolderCacheTestSupport.h"
#include "foundation/os/SystemCalls.h"
#include "support/SystemCallFaults.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
namespace fc = ZORFoundation::foldercache;
namespace os = ZORFoundation::os;
using baltrun::proplist::PropList;
using fctest::RunProbe;

// A cache folder of the user's own, mode 0700, made in `root`.
fs::path OwnCacheFolder(const zortest::TempFolder& root, const std::string& name) {
  const fs::path cache = root.Path() / name;
  fs::create_directory(cache);
  chmod(cache.c_str(), 0700);
  return cache;
}

// ---- The merge of cache files ------------------------------------------------

struct Record {
  int64_t changed;  // status-change time; INT64_MIN: a record without a stamp
  int64_t size;     // -1: racy
  const char* value;
};

void Put(PropList& file, const char* name, const Record& record) {
  PropList* child = file.CreateChild(name);
  child->SetString("Codec", baltrun::utility::UTF8to16(record.value));
  if (record.changed == INT64_MIN) return;
  child->SetInt64(zor::kDateModifiedKey, record.changed);
  child->SetInt64(zor::kFileSizeKey, record.size);
  child->SetInt64(zor::kFileInodeKey, 7);
  child->SetInt64(zor::kDateStatusChangedKey, record.changed);
}

TEST(CacheFolderStoreMerge, TheNewerOfTwoRecordsWinsAndNoRecordIsLost) {
  const struct Case {
    const char* name;
    std::optional<Record> ours, theirs;
    const char* kept;
  } cases[] = {
      {"theirs regenerated later", Record{100, 5, "ours"}, Record{200, 5, "theirs"}, "theirs"},
      {"ours regenerated later", Record{200, 5, "ours"}, Record{100, 5, "theirs"}, "ours"},
      {"same change, theirs trusted", Record{100, -1, "ours"}, Record{100, 5, "theirs"}, "theirs"},
      {"same change, ours trusted", Record{100, 5, "ours"}, Record{100, -1, "theirs"}, "ours"},
      {"a full tie keeps ours", Record{100, 5, "ours"}, Record{100, 5, "theirs"}, "ours"},
      {"ours has no stamp", Record{INT64_MIN, 0, "ours"}, Record{1, 5, "theirs"}, "theirs"},
      {"only theirs", std::nullopt, Record{100, 5, "theirs"}, "theirs"},
      {"only ours (unsaved)", Record{100, 5, "ours"}, std::nullopt, "ours"},
  };
  for (const Case& c : cases) {
    PropList ours, theirs;
    ours.SetString(fc::kOwnerKey, u"/ours#mov");
    theirs.SetString(fc::kOwnerKey, u"/theirs#mov");
    if (c.ours) Put(ours, "a.mov", *c.ours);
    if (c.theirs) Put(theirs, "a.mov", *c.theirs);
    Put(theirs, "other.mov", {50, 5, "other"});
    fc::CacheFolderStore::MergeCacheFile(ours, theirs);
    UTF16String value, owner;
    ASSERT_NE(ours.FindChild("a.mov"), nullptr) << c.name;
    ours.FindChild("a.mov")->GetString("Codec", &value);
    EXPECT_EQ(fctest::U8(value), c.kept) << c.name;
    EXPECT_NE(ours.FindChild("other.mov"), nullptr) << c.name;
    ours.GetString(fc::kOwnerKey, &owner);
    EXPECT_EQ(owner, u"/ours#mov") << c.name << ": the file's owner is its own";
  }
}

// ---- Cache folders that are not the user's own -----------------------------------

// A scan with a cache folder that fails the judgement answers every file
// afresh and keeps nothing, and touches nothing the folder points at.
TEST(CacheFolderStoreJudgement, AFolderThatIsNotTheUsersOwnIsNeverUsed) {
  zortest::TempFolder root;
  root.Write("media/a.mov", "a");
  root.Write("media/b.mov", "b");
  fs::create_directories(root.Path() / "elsewhere");
  const bool asRoot = geteuid() == 0;
  const struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::vector<std::string> options;
    uint32_t result;
  } cases[] = {
      {"writable by all", [](const fs::path& f) { fs::create_directory(f); chmod(f.c_str(), 0777); },
       {}, ZOR::kResultCacheFolderUnsafe},
      {"writable by its group", [](const fs::path& f) { fs::create_directory(f); chmod(f.c_str(), 0770); },
       {}, ZOR::kResultCacheFolderUnsafe},
      {"a link to a folder", [&](const fs::path& f) { fs::create_directory_symlink(root.Path() / "elsewhere", f); },
       {}, ZOR::kResultCacheFolderUnsafe},
      {"a link, shared folders allowed",
       [&](const fs::path& f) { fs::create_directory_symlink(root.Path() / "elsewhere", f); },
       {"--allow-shared"}, ZOR::kResultCacheFolderUnsafe},
      {"writable by all, shared folders allowed",
       [](const fs::path& f) { fs::create_directory(f); chmod(f.c_str(), 0777); }, {"--allow-shared"},
       ZOR::kResultSuccess},
      {"its own, mode 0700", [](const fs::path& f) { fs::create_directory(f); chmod(f.c_str(), 0700); },
       {}, ZOR::kResultSuccess},
  };
  int index = 0;
  for (const Case& c : cases) {
    const fs::path cache = root.Path() / ("cache" + std::to_string(index++));
    c.make(cache);
    const fctest::ProbeReport report = RunProbe(cache.string(), root.File("media"), "mov", c.options);
    ASSERT_EQ(report.status, 0) << c.name;
    EXPECT_EQ(report.Result(), c.result) << c.name;
    EXPECT_EQ(report.Count("generated"), 2) << c.name;
    EXPECT_EQ(report.Count("accepted"), 2) << c.name;
    if (c.result != ZOR::kResultSuccess) {
      EXPECT_EQ(report.Get("cachefile"), "none") << c.name;
      EXPECT_EQ(static_cast<uint32_t>(std::stoul(report.Get("failure"))), c.result) << c.name;
      EXPECT_TRUE(fs::is_empty(cache)) << c.name << ": something was written";
    }
  }
  EXPECT_TRUE(fs::is_empty(root.Path() / "elsewhere")) << "a link was followed";
  if (!asRoot) GTEST_SKIP() << "a folder owned by another user needs root to make (chown)";
  const fs::path foreign = root.Path() / "foreign";
  fs::create_directory(foreign);
  chmod(foreign.c_str(), 0700);
  ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  const fctest::ProbeReport report = RunProbe(foreign.string(), root.File("media"), "mov");
  EXPECT_EQ(report.Result(), ZOR::kResultCacheFolderUnsafe);
  EXPECT_EQ(report.Count("accepted"), 2);
  EXPECT_TRUE(fs::is_empty(foreign));
}

// ---- Lock files -------------------------------------------------------------------

// A lock file or a master list that is a link or a FIFO is never followed,
// read or written through: it is replaced by a regular file, and the scan
// goes on and keeps its registration.
TEST(CacheFolderStoreLocks, ALockFileOrMasterListThatIsNotARegularFileIsReplaced) {
  zortest::TempFolder root;
  root.Write("media/a.mov", "a");
  const std::string outside = root.Write("outside.txt", "keep me");
  const struct Plant {
    const char* name;
    std::function<void(const std::string&)> make;
  } plants[] = {
      {"a link to a file", [&](const std::string& item) { fs::create_symlink(outside, item); }},
      {"a dangling link", [&](const std::string& item) { fs::create_symlink(root.File("nowhere"), item); }},
      {"a FIFO", [](const std::string& item) { ASSERT_EQ(mkfifo(item.c_str(), 0600), 0); }},
  };
  int index = 0;
  for (const char* item : {"MasterFolderList.lock", "MasterFolderList.xml"}) {
    for (const Plant& plant : plants) {
      const std::string what = std::string(item) + " as " + plant.name;
      const fs::path cache = OwnCacheFolder(root, "cache" + std::to_string(index++));
      const std::string planted = (cache / item).string();
      plant.make(planted);
      const fctest::ProbeReport first = RunProbe(cache.string(), root.File("media"), "mov");
      EXPECT_EQ(first.Result(), ZOR::kResultSuccess) << what;
      EXPECT_EQ(first.Count("accepted"), 1) << what;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(planted))) << what;
      const fctest::ProbeReport second = RunProbe(cache.string(), root.File("media"), "mov");
      EXPECT_EQ(second.Count("generated"), 0) << what << ": the registration was not kept";
    }
  }
  EXPECT_EQ(zortest::TempFolder::Read(outside), "keep me");
  EXPECT_FALSE(fs::exists(root.File("nowhere")));
}

// A cache file replaced by a link is not read, even when what it names
// holds the right records, and the next save replaces the link.
TEST(CacheFolderStoreLocks, ACacheFileThatIsALinkIsNeverRead) {
  zortest::TempFolder root;
  root.Write("media/a.mov", "a");
  const fs::path cache = OwnCacheFolder(root, "cache");
  const fctest::ProbeReport first = RunProbe(cache.string(), root.File("media"), "mov");
  ASSERT_EQ(first.Count("generated"), 1);
  const std::string cacheFile = first.Get("cachefile");
  const std::string copy = root.File("copy.vpc");
  fs::copy_file(cacheFile, copy);
  fs::remove(cacheFile);
  fs::create_symlink(copy, cacheFile);
  const std::string before = zortest::TempFolder::Read(copy);
  const fctest::ProbeReport second = RunProbe(cache.string(), root.File("media"), "mov");
  EXPECT_EQ(second.Count("generated"), 1) << "the link was followed";
  EXPECT_EQ(second.Count("accepted"), 1);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cacheFile)));
  EXPECT_EQ(zortest::TempFolder::Read(copy), before) << "written through the link";
}

int RefuseUnnamedFiles(int folderFd, const char* name, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return os::DefaultSystemCalls().openat(folderFd, name, flags, mode);
}

// A new cache file appears whole under its name, never replacing an item
// already there; where unnamed files cannot be made, nothing is made and the
// caller's ordinary save takes over.
TEST(CacheFolderStoreCommit, ANewFileAppearsWholeAndReplacesNothing) {
  const struct Case {
    const char* name;
    const char* there;  // nullptr: nothing; "link": a link to a file outside
    bool refuseUnnamed;
    bool made;
  } cases[] = {
      {"nothing there", nullptr, false, true},
      {"a file there", "another process's file", false, false},
      {"a link there", "link", false, false},
      {"no unnamed files", nullptr, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zortest::TempFolder root;
    const fs::path cache = OwnCacheFolder(root, "cache");
    const fs::path file = cache / "ZORCacheAAAAAAAA.vpc";
    const std::string outside = root.Write("outside.txt", "outside");
    if (c.there != nullptr && std::string_view(c.there) == "link") {
      fs::create_symlink(outside, file);
    } else if (c.there != nullptr) {
      std::ofstream(file) << c.there;
    }
    fc::CacheFolderStore store(fctest::U16(cache.string()));
    ASSERT_EQ(store.Judgement(), ZOR::kResultSuccess);
    PropList list;
    list.SetString(fc::kOwnerKey, u"/media#mov");
    std::optional<os::ScopedSystemCall<int (*)(int, const char*, int, mode_t)>> refused;
    if (c.refuseUnnamed) refused.emplace(&os::SystemCallTable::openat, &RefuseUnnamedFiles);
    const std::optional<fc::FileStamp> made = store.CreateCacheFile(fctest::U16(file.string()), list);
    refused.reset();
    EXPECT_EQ(made.has_value(), c.made);
    EXPECT_EQ(zortest::TempFolder::Read(outside), "outside");
    if (c.made) {
      EXPECT_EQ(made, store.StampOf(fctest::U16(file.string())));
      PropList onDisk;
      EXPECT_TRUE(store.Load(fctest::U16(file.string()), onDisk));
      EXPECT_TRUE(onDisk == list);
    } else if (c.there == nullptr) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    } else if (std::string_view(c.there) != "link") {
      EXPECT_EQ(zortest::TempFolder::Read(file.string()), c.there);
    } else {
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
    }
    size_t items = 0;
    for ([[maybe_unused]] const auto& item : fs::directory_iterator(cache)) ++items;
    EXPECT_EQ(items, c.made || c.there != nullptr ? 1u : 0u) << "a leftover";
  }
}

// A process that holds the master list's lock makes others give up after
// the bound, as busy, with every answer still right.
TEST(CacheFolderStoreLocks, ALockHeldPastTheBoundGivesUpAsBusy) {
  zortest::TempFolder root;
  root.Write("media/a.mov", "a");
  const fs::path cache = OwnCacheFolder(root, "cache");
  const int fd = open((cache / "MasterFolderList.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  struct flock byte0 {};
  byte0.l_type = F_WRLCK;
  byte0.l_whence = SEEK_SET;
  byte0.l_len = 1;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &byte0), 0);
  const fctest::ProbeReport report =
      RunProbe(cache.string(), root.File("media"), "mov", {"--lock-wait-ms=100"});
  close(fd);
  ASSERT_EQ(report.status, 0);
  EXPECT_EQ(report.Result(), ZOR::kResultCacheFolderBusy);
  EXPECT_EQ(static_cast<uint32_t>(std::stoul(report.Get("failure"))), ZOR::kResultCacheFolderBusy);
  EXPECT_EQ(report.Count("accepted"), 1);
  EXPECT_EQ(report.Get("cachefile"), "none");
}

// A signal that interrupts the lock's wait makes it try again, not fail.
std::atomic<int> gInterruptions{0};
int InterruptedThenReal(int fd, int command, struct flock* range) {
  if (gInterruptions.fetch_sub(1) > 0) {
    errno = EINTR;
    return -1;
  }
  return os::DefaultSystemCalls().fcntlLock(fd, command, range);
}

TEST(CacheFolderStoreLocks, AnInterruptedLockIsTriedAgain) {
  fctest::SharedCacheFolder();
  zortest::TempFolder media;
  gInterruptions = 3;
  os::ScopedSystemCall<int (*)(int, int, struct flock*)> interrupted(&os::SystemCallTable::fcntlLock,
                                                                   &InterruptedThenReal);
  UTF16String cacheFile;
  EXPECT_EQ(FolderRegistrar::RegisterFolder(media.File16("."), u"mov", cacheFile), ZOR::kResultSuccess);
  EXPECT_LT(gInterruptions.load(), 0);
}

// ---- The tidy ----------------------------------------------------------------------

// A cache file that no registration names goes once untouched for ten
// minutes, and stays while fresh; nothing but regular files is removed.
TEST(CacheFolderStoreTidy, ALostCacheFileGoesOnceOldAndNothingButRegularFilesIsRemoved) {
  const fs::path& cache = fctest::SharedCacheFolder();
  FolderRegistrar::FolderDataBase::Instance();
  zortest::TempFolder outside;
  const std::string target = outside.Write("target.txt", "keep me");
  const int64_t now = static_cast<int64_t>(time(nullptr)) * 1'000'000'000;
  const std::string aged = (cache / "ZORCacheAgedAged.vpc").string();
  const std::string fresh = (cache / "ZORCacheFreshOne.vpc").string();
  const std::string link = (cache / "ZORCacheLinkLink.vpc").string();
  const std::string fifo = (cache / ".ZORCacheFifoFifo.vpc.abcdef.tmp").string();
  std::ofstream(aged) << "x";
  std::ofstream(fresh) << "x";
  fctest::SetModified(aged, now - int64_t{11} * 60 * 1'000'000'000);
  fctest::SetModified(fresh, now - int64_t{9} * 60 * 1'000'000'000);
  fs::create_symlink(target, link);
  fctest::SetModified(target, now - int64_t{11} * 60 * 1'000'000'000);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(FolderRegistrar::FolderDataBase::Instance().Purge(), ZOR::kResultSuccess);
  EXPECT_FALSE(fs::exists(aged));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(zortest::TempFolder::Read(target), "keep me");
  fs::remove(fresh);
  fs::remove(link);
  fs::remove(fifo);
}

// ---- Durability -----------------------------------------------------------------

struct Counts {
  int generated, accepted;
};

Counts Scan(const zortest::TempFolder& media) {
  fctest::CountingGenerator generator;
  fctest::NameFilter filter;
  std::vector<UTF16String> accepted;
  zor::FolderMetadataSearch(media.File16("."), u"mov", false, generator).GetFileList(filter, accepted);
  return {generator.Calls(), static_cast<int>(accepted.size())};
}

// After a power cut, the master list is whole (it is synced before and
// after its rename), and a cache file that lost its unsynced data heals on
// the next scan; the records of a folder saved before are all still there.
TEST(CacheFolderStoreDurability, AfterAPowerCutTheMasterListIsWholeAndDamagedCacheFilesHeal) {
  fctest::SharedCacheFolder();
  zortest::TempFolder before, during;
  fctest::WriteMedia(before, {"a.mov", "b.mov"});
  fctest::WriteMedia(during, {"c.mov", "d.mov", "e.mov"});
  fctest::WaitForTheNextClockTick();
  ASSERT_EQ(Scan(before).generated, 2);
  {
    zortest::PowerCut power;
    ASSERT_EQ(Scan(during).generated, 3);
    EXPECT_GE(power.Cut(), 1) << "the new cache file was not followed";
  }
  fc::Internals::ReloadForTesting();  // as the process after the power cut
  UTF16String cacheFile;
  EXPECT_EQ(FolderRegistrar::FindFolder(before.File16("."), u"mov", cacheFile), ZOR::kResultSuccess);
  EXPECT_EQ(FolderRegistrar::FindFolder(during.File16("."), u"mov", cacheFile), ZOR::kResultSuccess)
      << "the master list lost a registration";
  const Counts healing = Scan(during);
  EXPECT_EQ(healing.generated, 3);
  EXPECT_EQ(healing.accepted, 3);
  EXPECT_EQ(Scan(during).generated, 0) << "the damaged cache file did not heal";
  EXPECT_EQ(Scan(before).generated, 0) << "another folder's records were lost";
}

// ---- The faults a developer makes in the protocol ----------------------------------

// A file whose status changed in the very tick the scan began is racy: the
// stamp is planted (the clock and the file's status-change time agree
// exactly), not left to this kernel's clock.
// An hour ahead, so that files written by the test changed well before it.
const int64_t kPlantedTick = (static_cast<int64_t>(time(nullptr)) + 3600) * 1'000'000'000;
int PlantedClock(clockid_t, struct timespec* time) {
  time->tv_sec = static_cast<time_t>(kPlantedTick / 1'000'000'000);
  time->tv_nsec = 0;
  return 0;
}
// A scan reads each file's stamp by its name within the folder.
int StatusChangedAtThePlantedTick(int folderFd, const char* name, struct stat* info, int flags) {
  const int result = os::DefaultSystemCalls().fstatat(folderFd, name, info, flags);
  if (result == 0 && std::string_view(name) == "racy.mov") {
    info->st_ctim = {static_cast<time_t>(kPlantedTick / 1'000'000'000), 0};
  }
  return result;
}

TEST(CacheFolderStoreFaults, AFileChangedInTheTickTheScanBeganIsRacy) {
  fctest::SharedCacheFolder();
  zortest::TempFolder media;
  fctest::WriteMedia(media, {"racy.mov", "calm.mov"});
  fctest::WaitForTheNextClockTick();
  os::ScopedSystemCall<int (*)(clockid_t, struct timespec*)> clock(&os::SystemCallTable::clock_gettime,
                                                                   &PlantedClock);
  os::ScopedSystemCall<int (*)(int, const char*, struct stat*, int)> stat(
      &os::SystemCallTable::fstatat, &StatusChangedAtThePlantedTick);
  EXPECT_EQ(Scan(media).generated, 2);
  // calm.mov changed long before the planted clock; racy.mov exactly at it.
  EXPECT_EQ(Scan(media).generated, 1) << "a file changed in the scan's own tick was trusted";
}

// A registration re-reads the master list under its lock: a folder another
// process registered and saved since this one last read the list reuses
// that process's cache file.
TEST(CacheFolderStoreFaults, ARegistrationReadsWhatAnotherProcessRegisteredMeanwhile) {
  const fs::path& cache = fctest::SharedCacheFolder();
  FolderRegistrar::FolderDataBase::Instance();  // this process has read the master list
  zortest::TempFolder media;
  fctest::WriteMedia(media, {"a.mov", "b.mov"});
  const fctest::ProbeReport other = RunProbe(cache.string(), media.File("."), "mov");
  ASSERT_EQ(other.Count("generated"), 2);
  EXPECT_EQ(Scan(media).generated, 0) << "the other process's registration was not read";
  UTF16String cacheFile;
  ASSERT_EQ(FolderRegistrar::FindFolder(media.File16("."), u"mov", cacheFile), ZOR::kResultSuccess);
  EXPECT_EQ(fctest::U8(cacheFile), other.Get("cachefile"));
}

// The master list's merge checks owners: a key on disk that names a cache
// file this process gave to another key does not take it.
TEST(CacheFolderStoreFaults, AKeyOnDiskDoesNotTakeACacheFileOwnedByAnotherKey) {
  fctest::SharedCacheFolder();
  zortest::TempFolder media, intruder;
  fctest::WriteMedia(media, {"a.mov"});
  fctest::WaitForTheNextClockTick();
  ASSERT_EQ(Scan(media).generated, 1);
  UTF16String cacheFile;
  ASSERT_EQ(FolderRegistrar::FindFolder(media.File16("."), u"mov", cacheFile), ZOR::kResultSuccess);
  const UTF16String masterList = FolderRegistrar::FolderDataBase::Instance().MasterListPath();
  PropList onDisk;  // another process's master list, which never knew `media`
  onDisk.CreateChild(FolderRegistrar::GetKey(intruder.File16("."), u"mov").c_str())
      ->SetString(FolderRegistrar::sCacheFileName, cacheFile);
  baltrun::proplist::utils::SavePropList(masterList, onDisk);
  UTF16String found;
  EXPECT_EQ(FolderRegistrar::FindFolder(intruder.File16("."), u"mov", found), ZOR::kResultNotFound);
  ASSERT_EQ(FolderRegistrar::FindFolder(media.File16("."), u"mov", found), ZOR::kResultSuccess);
  EXPECT_EQ(found, cacheFile);
  EXPECT_EQ(Scan(media).generated, 0);
}

// The merge never drops this process's unsaved records: when another
// process saves the cache file in between, the next scan generates nothing.
TEST(CacheFolderStoreFaults, UnsavedRecordsSurviveAnotherProcesssSave) {
  fctest::SharedCacheFolder();
  zortest::TempFolder media;
  fctest::WriteMedia(media, {"a.mov", "b.mov"});
  fctest::WaitForTheNextClockTick();
  ASSERT_EQ(Scan(media).generated, 2);
  fctest::WriteMedia(media, {"c.mov"});
  fctest::WaitForTheNextClockTick();
  {
    zortest::FailingCall<&os::SystemCallTable::rename> failing({.error = EIO});
    ASSERT_EQ(Scan(media).generated, 1);  // c.mov's record stays unsaved
  }
  UTF16String cacheFile;
  ASSERT_EQ(FolderRegistrar::FindFolder(media.File16("."), u"mov", cacheFile), ZOR::kResultSuccess);
  PropList theirs;  // another process's save: what was on disk, and one record more
  baltrun::proplist::utils::LoadPropList(cacheFile, theirs);
  Put(theirs, "elsewhere.mov", {1, 5, "theirs"});
  baltrun::proplist::utils::SavePropList(cacheFile, theirs);
  EXPECT_EQ(Scan(media).generated, 0) << "this process's unsaved record was dropped";
  EXPECT_EQ(zor::FolderCacheCache::CacheDataBase::Instance().Flush(), ZOR::kResultSuccess);
  PropList saved;
  baltrun::proplist::utils::LoadPropList(cacheFile, saved);
  EXPECT_NE(saved.FindChild("c.mov"), nullptr);
  EXPECT_NE(saved.FindChild("elsewhere.mov"), nullptr);
}

// A cache file whose owner key is relative or not normal, beside a damaged
// master list, is registered again under its normal key or not at all.
TEST(CacheFolderStoreFaults, AnOrphanWithAnAbnormalOwnerKeyIsNotRegisteredUnderIt) {
  zortest::TempFolder root;
  root.Write("media/a.mov", "a");
  const fs::path cache = OwnCacheFolder(root, "cache");
  const struct Orphan {
    const char* file;
    const char* owner;
  } orphans[] = {{"ZORCacheRelative.vpc", "rel/dir#mov"},
                 {"ZORCacheNotNorml.vpc", "/x/../y#mov"},
                 {"ZORCacheDotSlash.vpc", "/x/./y#mov"}};
  for (const Orphan& orphan : orphans) {
    PropList list;
    list.SetString(fc::kOwnerKey, baltrun::utility::UTF8to16(orphan.owner));
    baltrun::proplist::utils::SavePropList(fctest::U16(cache / orphan.file), list);
  }
  root.Write("cache/MasterFolderList.xml", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>");
  const fctest::ProbeReport report = RunProbe(cache.string(), root.File("media"), "mov");
  ASSERT_EQ(report.Result(), ZOR::kResultSuccess);
  PropList masterList;
  baltrun::proplist::utils::LoadPropList(fctest::U16(cache / "MasterFolderList.xml"), masterList);
  for (const auto& [key, entry] : masterList.Children()) {
    UTF16String file;
    entry->GetString(FolderRegistrar::sCacheFileName, &file);
    for (const Orphan& orphan : orphans) {
      EXPECT_NE(key, orphan.owner) << "registered under an abnormal key";
      if (fctest::U8(file).ends_with(orphan.file)) {
        EXPECT_EQ(fs::path(std::string(key)).lexically_normal().string(), std::string(key)) << key;
        EXPECT_TRUE(std::string(key).starts_with("/")) << key;
      }
    }
  }
}

// A master list damaged while this process runs (by a power cut in another
// process's save) lost registrations: the save that finds it so walks the
// folder and registers again the cache files that name their keys.
TEST(CacheFolderStoreFaults, ASaveThatFindsTheMasterListDamagedRegistersItsLostFilesAgain) {
  const fs::path& cache = fctest::SharedCacheFolder();
  fc::Internals::ReloadForTesting();
  zortest::TempFolder first, lost, next;
  fctest::WriteMedia(first, {"a.mov"});
  fctest::WriteMedia(next, {"b.mov"});
  ASSERT_EQ(Scan(first).accepted, 1);
  const fs::path orphan = cache / "ZORCacheLostFile.vpc";
  PropList list;
  list.SetString(fc::kOwnerKey, baltrun::utility::UTF8to16(FolderRegistrar::GetKey(lost.File16("."), u"mov")));
  baltrun::proplist::utils::SavePropList(fctest::U16(orphan), list);
  std::ofstream(cache / "MasterFolderList.xml") << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>";
  ASSERT_EQ(Scan(next).accepted, 1);
  UTF16String cacheFile;
  EXPECT_EQ(FolderRegistrar::FindFolder(lost.File16("."), u"mov", cacheFile), ZOR::kResultSuccess);
  EXPECT_EQ(fctest::U8(cacheFile), orphan.string());
}

}  // namespace
