/*
 * Takes lists from the folder cache by path, changes them in memory and checks what reaches the
 * disk. A test takes a list with GetFromCache and gives it back with ReturnToCache, whose last
 * argument asks for a save; Flush then writes lists so marked once more. The cache is one instance
 * for the whole process, so each test works on paths in a TempFolder of its own. List pointers are
 * still used after the give-back, to change or compare a list that no thread holds.
 */
#include <zorfoundation/FolderCache.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "foldercache/FolderCacheTestSupport.h"
#include "foundation/os/SystemCalls.h"
#include "support/SystemCallFaults.h"

namespace {

namespace Cache = zor::FolderCacheCache;
namespace os = ZORFoundation::os;
using baltrun::proplist::PropList;
using baltrun::proplist::utils::LoadPropList;
using baltrun::proplist::utils::SavePropList;
using fctest::Inode;
using fctest::U16;
using namespace std::string_literals;

// A cache file of two records, as a scan writes them.
void WriteTwoRecords(const std::string& path) {
  PropList list;
  for (const char* name : {"a.mov", "b.mov"}) {
    PropList* record = list.CreateChild(name);
    record->SetInt64(zor::kDateModifiedKey, 1'700'000'000'123'456'789);
    record->SetString("Name", baltrun::utility::UTF8to16(name));
  }
  // Saved straight to disk, past the cache, so the first GetFromCache of this path has a file to
  // read.
  SavePropList(U16(path), list);
}

// Takes the list of `path` and gives it back unsaved.
PropList* Peek(const UTF16String& path) {
  PropList* list = nullptr;
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_EQ(Cache::GetFromCache(path, &list), ZOR::kResultSuccess);
  EXPECT_EQ(Cache::ReturnToCache(path, list, false), ZOR::kResultSuccess);
  return list;
}

// True when another thread can take and give back the list of `path`, that
// is, when nobody holds it any more.
bool FreeForOthers(const UTF16String& path) {
  // Asked from a second thread, because the hold under test was taken by the calling one.
  auto other = std::async(std::launch::async, [&] { return Peek(path) != nullptr; });
  // The && keeps get() from being reached on a timeout, since get() waits without limit.
  return other.wait_for(std::chrono::seconds(20)) == std::future_status::ready && other.get();
}

TEST(FolderCacheCache, HandsOutOneListPerPathReadOnlyOnce) {
  zortest::TempFolder folder;
  const std::string file = folder.File("ZORCacheAAAAAAAA.vpc");
  WriteTwoRecords(file);

  PropList* first = Peek(U16(file));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->FindChild("a.mov"), nullptr);
  // Overwritten behind the cache's back: a second read would find no records, so b.mov below can
  // only come from memory.
  folder.Write("ZORCacheAAAAAAAA.vpc", "no longer a property list");
  PropList* second = Peek(U16(file));
  EXPECT_EQ(second, first);
  EXPECT_NE(second->FindChild("b.mov"), nullptr) << "the file was read again";
}

TEST(FolderCacheCache, AMissingFileGivesAnEmptyListThatIsWrittenOnReturn) {
  zortest::TempFolder folder;
  const UTF16String file = folder.File16("new.vpc");
  PropList* list = nullptr;
  ASSERT_EQ(Cache::GetFromCache(file, &list), ZOR::kResultSuccess);
  EXPECT_TRUE(list->Children().empty());
  list->CreateChild("a.mov")->SetInt64(zor::kDateModifiedKey, 7);
  // False asks for no save, yet a path that had no file gets one on this return.
  EXPECT_EQ(Cache::ReturnToCache(file, list, false), ZOR::kResultSuccess);

  PropList onDisk;
  LoadPropList(file, onDisk);
  EXPECT_TRUE(onDisk == *list);
}

TEST(FolderCacheCache, ReturningWithoutSaveWritesNothingAndFlushLeavesItClean) {
  zortest::TempFolder folder;
  const std::string file = folder.File("kept.vpc");
  WriteTwoRecords(file);
  // A save puts a new file in place by renaming, which changes the inode; an equal inode later
  // shows that nothing was written, even if the content would be the same.
  const uint64_t inode = Inode(file);
  PropList* list = Peek(U16(file));
  list->CreateChild("c.mov");  // changed in memory, but never given back for saving
  EXPECT_EQ(Cache::CacheDataBase::Instance().Flush(), ZOR::kResultSuccess);
  EXPECT_EQ(Inode(file), inode);
}

TEST(FolderCacheCache, FlushRewritesSavedListsWhoseFilesStillExist) {
  zortest::TempFolder folder;
  const UTF16String kept = folder.File16("kept.vpc");
  const UTF16String deleted = folder.File16("deleted.vpc");
  for (const UTF16String& path : {kept, deleted}) {
    PropList* list = nullptr;
    ASSERT_EQ(Cache::GetFromCache(path, &list), ZOR::kResultSuccess);
    list->CreateChild("a.mov");
    // Saving with true also keeps the list among those Flush writes again, which the rest of the
    // test depends on.
    ASSERT_EQ(Cache::ReturnToCache(path, list, true), ZOR::kResultSuccess);
  }
  std::filesystem::remove(fctest::U8(deleted));
  // Changed after its last save and given back with false, so only Flush can bring b.mov to disk.
  Peek(kept)->CreateChild("b.mov");

  EXPECT_EQ(Cache::CacheDataBase::Instance().Flush(), ZOR::kResultSuccess);
  EXPECT_FALSE(std::filesystem::exists(fctest::U8(deleted))) << "a deleted file came back";
  PropList onDisk;
  LoadPropList(kept, onDisk);
  EXPECT_NE(onDisk.FindChild("b.mov"), nullptr);
}

TEST(FolderCacheCache, DamagedFilesLoadWhatCanBeReadAndAreRepairedBySaving) {
  zortest::TempFolder folder;
  const std::string whole = folder.File("whole.vpc");
  WriteTwoRecords(whole);
  const std::string text = zortest::TempFolder::Read(whole);
  const std::string secondRecord = "<key>b.mov</key>";
  // Guards the cut below: with npos, adding 30 would wrap round to 29 and silently truncate in the
  // wrong place.
  ASSERT_NE(text.find(secondRecord), std::string::npos);

  // The key text is 16 characters, so a cut 30 past its start ends 14 characters into the second
  // record and leaves the first complete. The garbage needs the s suffix: it starts with a zero
  // byte, and as a plain literal it would become an empty string. In the last case a.mov exists
  // but is an integer, so it does not count as a record.
  const struct Case {
    const char* name;
    std::string bytes;
    bool keepsFirstRecord;
  } cases[] = {
      {"truncated in the second record", text.substr(0, text.find(secondRecord) + 30), true},
      {"truncated in the first byte", text.substr(0, 1), false},
      {"empty", "", false},
      {"garbage", "\x00\xff\xfe<<<&&&\x01 not xml"s, false},
      {"wrong root", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string>"
                     "</array></plist>", false},
      {"record of the wrong kind", "<plist version=\"1.0\"><dict><key>a.mov</key><integer>1"
                                   "</integer></dict></plist>", false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // A fresh name for each case, because a path already in the cache would not be read from disk
    // again.
    const std::string name = "damaged" + std::to_string(i) + ".vpc";
    const UTF16String path = U16(folder.Write(name, c.bytes));
    PropList* list = nullptr;
    ASSERT_EQ(Cache::GetFromCache(path, &list), ZOR::kResultSuccess) << c.name;
    const PropList* first = list->FindChild("a.mov");
    int64_t modified = 0;
    // The date is read as well, so a first record that survives only as an empty shell does not
    // pass.
    EXPECT_EQ(first != nullptr && first->GetInt64(zor::kDateModifiedKey, &modified),
              c.keepsFirstRecord)
        << c.name;
    ASSERT_EQ(Cache::ReturnToCache(path, list, true), ZOR::kResultSuccess) << c.name;
    PropList repaired;
    EXPECT_NO_THROW(LoadPropList(path, repaired)) << c.name;
  }
}

TEST(FolderCacheCache, NullArgumentsAreRefused) {
  zortest::TempFolder folder;
  const UTF16String path = folder.File16("null.vpc");
  EXPECT_EQ(Cache::GetFromCache(path, nullptr), ZOR::kResultNotFound);
  EXPECT_EQ(Cache::ReturnToCache(path, nullptr, true), ZOR::kResultNullPointer);
  // Neither refused call may create the file, not even the one that asked for a save.
  EXPECT_FALSE(std::filesystem::exists(fctest::U8(path)));
}

// Changes the list of `file` (a saved cache file), saves it while saves
// fail, and checks that the old file is whole, the list is free for others,
// and Flush reports the failure.
void ExpectFailedSaveKeepsTheOldFile(const std::string& file) {
  const std::string before = zortest::TempFolder::Read(file);
  const UTF16String path = U16(file);
  PropList* list = nullptr;
  ASSERT_EQ(Cache::GetFromCache(path, &list), ZOR::kResultSuccess);
  // The long name makes the new content far larger than the old file, so on a full disk the save
  // cannot fit in the space that file took.
  list->CreateChild("c.mov")->SetString("Name", UTF16String(8000, u'x'));
  // A failed save throws here, while Flush below reports the same condition as a result code. The
  // hold must end on the throwing path too.
  EXPECT_THROW(Cache::ReturnToCache(path, list, true), std::exception);
  EXPECT_EQ(zortest::TempFolder::Read(file), before);
  EXPECT_TRUE(FreeForOthers(path)) << "the failed save kept the list reserved";
  // The list still waits to be saved, although FreeForOthers gave it back with false in between,
  // so Flush tries again and fails again.
  EXPECT_EQ(Cache::CacheDataBase::Instance().Flush(), ZOR::kResultWriteFailed);
  EXPECT_EQ(zortest::TempFolder::Read(file), before);
}

TEST(FolderCacheCache, AFailedRenameLeavesTheOldFileWhole) {
  zortest::TempFolder folder;
  WriteTwoRecords(folder.File("renamed.vpc"));
  // Installed after the file is written, so that it starts out whole. The unary plus turns the
  // lambda into the plain function pointer that the table entry holds.
  os::ScopedSystemCall failing(&os::SystemCallTable::rename, +[](const char*, const char*) {
    errno = EIO;
    return -1;
  });
  ExpectFailedSaveKeepsTheOldFile(folder.File("renamed.vpc"));
}

TEST(FolderCacheCache, AFullDiskLeavesTheOldFileWhole) {
  zortest::TempFolder folder;
  // Declared after the folder that contains it, so it is destroyed first.
  zortest::SmallDisk disk(folder.Path() / "disk", 64 * 1024);
  const std::string file = (disk.Path() / "full.vpc").string();
  WriteTwoRecords(file);
  // Filled only once the old file is complete; from here on a save finds no room.
  disk.FillUp();
  ExpectFailedSaveKeepsTheOldFile(file);
  disk.Free();
  // The failed list was kept for saving, so with room again the same change goes through without
  // being made anew.
  EXPECT_EQ(Cache::CacheDataBase::Instance().Flush(), ZOR::kResultSuccess) << "Flush retries";
}

}  // namespace
