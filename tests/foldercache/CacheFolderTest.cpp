#include "foldercache/CacheFolder.h"

#include <zorfoundation/Foundation.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "foundation/os/SystemCalls.h"
#include "support/TempFolder.h"

namespace {

namespace fc = ZORFoundation::foldercache;

TEST(CacheFileIndex, NumbersExactlyTheCacheFileNames) {
  EXPECT_EQ(fc::CacheFileIndex(u"ZORCache00000000.vpc"), 0);
  EXPECT_EQ(fc::CacheFileIndex(u"ZORCache00000010.vpc"), 62);
  EXPECT_EQ(fc::CacheFileIndex(u"ZORCachezzzzzzzz.vpc"), 218340105584895);  // 62^8 - 1
  EXPECT_NE(fc::CacheFileIndex(u"ZORCacheAbCdEf12.vpc"), fc::CacheFileIndex(u"ZORCacheabCdEf12.vpc"));
  for (const char16_t* other : {u"ZORCache0000000.vpc", u"ZORCache000000000.vpc", u"ZORCache0000000-.vpc",
                                u"zorcache00000000.vpc", u"ZORCache00000000.VPC", u"MasterFolderList.xml",
                                u"ZORCache0000000\u00e9.vpc", u""}) {
    EXPECT_FALSE(fc::CacheFileIndex(other).has_value()) << baltrun::utility::UTF16to8(other);
  }
}

// Locks on the lock file exclude every other holder: another thread of this
// process, and another process, even one forked while this one kept spare
// descriptors.
TEST(CacheFolderLocks, ASaveLockExcludesOtherThreadsAndProcesses) {
  zortest::TempFolder folder;
  const fc::CacheFolderLocks locks(baltrun::utility::UTF8to16(folder.Path().string()));
  const std::u16string_view name = u"ZORCacheAAAAAAAA.vpc";
  { fc::CacheFolderLock warm = locks.LockSave(u"ZORCacheBBBBBBBB.vpc"); }  // leaves a spare descriptor

  std::atomic<bool> released{false};
  std::atomic<bool> acquiredBeforeRelease{false};
  fc::CacheFolderLock held = locks.LockSave(name);
  ASSERT_TRUE(held);
  EXPECT_TRUE(locks.SaveInProgress(name));
  EXPECT_FALSE(locks.SaveInProgress(u"ZORCacheCCCCCCCC.vpc"));
  std::thread other([&] {
    fc::CacheFolderLock mine = locks.LockSave(name);
    acquiredBeforeRelease = !released.load();
  });

  const pid_t child = fork();
  if (child == 0) {
    // The child must see the parent's lock, and its own lock must bind the parent.
    const bool sees = locks.SaveInProgress(name);
    fc::CacheFolderLock own = locks.LockSave(u"ZORCacheDDDDDDDD.vpc");
    sleep(1);
    _exit(sees && own ? 0 : 1);
  }
  usleep(200'000);
  EXPECT_TRUE(locks.SaveInProgress(u"ZORCacheDDDDDDDD.vpc")) << "the child's lock did not bind";
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not see the lock";
  EXPECT_FALSE(locks.SaveInProgress(u"ZORCacheDDDDDDDD.vpc")) << "a dead holder kept its lock";

  released = true;
  held = fc::CacheFolderLock();
  other.join();
  EXPECT_FALSE(acquiredBeforeRelease.load());
  EXPECT_FALSE(locks.SaveInProgress(name));
}

TEST(CacheFolderLocks, ALockFileThatCannotBeMadeRefusesEveryLock) {
  zortest::TempFolder folder;
  const fc::CacheFolderLocks locks(baltrun::utility::UTF8to16(folder.File("missing")));
  const fc::CacheFolderLock master = locks.LockMasterList();
  EXPECT_FALSE(master);
  EXPECT_EQ(master.Result(), ZOR::kResultOpenFailed);
  EXPECT_EQ(ZOR::LastSystemError(), ENOENT);
  EXPECT_TRUE(locks.SaveInProgress(u"ZORCacheAAAAAAAA.vpc")) << "nothing may be removed on a guess";
  EXPECT_EQ(locks.LockSave(u"not a cache file").Result(), ZOR::kResultInvalidArgument);
}

// Counts the lock attempts of the folder cache's waits.
std::atomic<int> gLockAttempts{0};
int CountedFcntlLock(int fd, int command, struct flock* range) {
  ++gLockAttempts;
  return ZORFoundation::os::DefaultSystemCalls().fcntlLock(fd, command, range);
}

// A wait that gave up as busy makes the waits right after it try once, so a
// scan whose folder stays busy waits the bound once, not once per lock.
TEST(CacheFolderLocks, AfterAWaitGivesUpTheNextWaitTriesOnce) {
  zortest::TempFolder folder;
  const fc::CacheFolderLocks locks(baltrun::utility::UTF8to16(folder.Path().string()));
  fc::CacheFolderLock held = locks.LockMasterList();
  ASSERT_TRUE(held);
  const std::chrono::milliseconds bound = fc::LockWaitBound();
  fc::SetLockWaitBound(std::chrono::milliseconds(300));
  ZORFoundation::os::ScopedSystemCall counted(&ZORFoundation::os::SystemCallTable::fcntlLock,
                                              &CountedFcntlLock);
  // `held` has the lock through a description of its own, as another process would.
  EXPECT_EQ(locks.LockMasterList().Result(), ZOR::kResultCacheFolderBusy);
  EXPECT_GT(gLockAttempts.exchange(0), 2) << "the first wait waited";
  EXPECT_EQ(locks.LockMasterList().Result(), ZOR::kResultCacheFolderBusy);
  EXPECT_EQ(gLockAttempts.exchange(0), 1) << "the next wait tried once";
  held = fc::CacheFolderLock();
  EXPECT_TRUE(locks.LockMasterList()) << "a free lock is taken at once";
  fc::SetLockWaitBound(bound);
}

}  // namespace
