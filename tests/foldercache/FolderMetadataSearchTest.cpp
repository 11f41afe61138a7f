/*
 * Checks folder scans against real files: which paths a search accepts, which it generates anew,
 * and what it leaves in the folder's cache file. In the fixture, Scan runs a fresh search with the
 * counting generator and filter, Generated drains the paths the generator saw, and CacheFileOf
 * asks the registrar which file to inspect. Because Generated empties the list, tests call it
 * after a first scan so that the next one is counted from nothing. The library and its cache
 * folder are shared by the process, so tests keep apart by using temporary media folders of their
 * own. The full-disk test scans through the probe, in separate processes.
 */
#include <zorfoundation/FolderCache.h>
#include <zorfoundation/Files.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>

#include "foldercache/FolderCacheTestSupport.h"
#include "foundation/os/SystemCalls.h"
#include "support/SystemCallFaults.h"

namespace {

namespace fs = std::filesystem;
namespace os = ZORFoundation::os;
using baltrun::proplist::PropList;
using fctest::CountingGenerator;
using fctest::NameFilter;
using fctest::U16;
using fctest::U8;

constexpr int64_t kSecond = 1'000'000'000;
// A whole second, so that adding 1 or 2 changes nothing but the nanoseconds.
constexpr int64_t kSomeTime = 1'700'000'000 * kSecond;

// A media folder of this test, and the searches over it.
class FolderMetadataSearchTest : public ::testing::Test {
 protected:
  // Called for its effect: the first call starts the library, which has to happen before a search
  // is made.
  void SetUp() override { fctest::SharedCacheFolder(); }

  // Scans `folder` and returns the accepted paths, sorted.
  std::vector<std::string> Scan(const std::string& folder, bool recursive = false,
                                uint32_t expected = ZOR::kResultSuccess) {
    // Without this wait, files the test has just written could get a record that the next scan
    // does not trust, and tests expecting a quiet rescan would fail by chance.
    fctest::WaitForTheNextClockTick();
    // A new search for each call, so whatever a rescan remembers comes from the library's cache
    // and not from the search object.
    zor::FolderMetadataSearch search(U16(folder), u"mov", recursive, generator_);
    std::vector<UTF16String> accepted;
    EXPECT_EQ(search.GetFileList(filter_, accepted), expected);
    std::vector<std::string> paths;
    for (const UTF16String& path : accepted) paths.push_back(U8(path));
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  // The generated paths since the last call, sorted.
  std::vector<std::string> Generated() {
    // Take also sets generator_.Calls() back to zero. The counts of filter_ are not reset and add
    // up over all scans of a test.
    std::vector<std::string> paths = generator_.Take();
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  // Returns an empty string when the registrar does not find the folder for "mov", which lets
  // tests check that a folder was not registered.
  std::string CacheFileOf(const std::string& folder) {
    UTF16String cacheFile;
    return FolderRegistrar::FindFolder(U16(folder), u"mov", cacheFile) == 0 ? U8(cacheFile) : "";
  }

  zortest::TempFolder media_;
  CountingGenerator generator_;
  NameFilter filter_;
};

TEST_F(FolderMetadataSearchTest, TheFirstScanGeneratesEachFileOnceAndSavesTheCacheFile) {
  const std::string a = media_.Write("a.mov", "a");
  const std::string b = media_.Write("b.mov", "b");
  // Near misses of the extension: another case, another extension, "mov" in the middle, a name
  // without a dot, and a name with a further suffix. None may reach the generator or the filter.
  for (const char* other : {"c.MOV", "d.txt", "e.mov.bak", "mov", ".mov.tmp"}) {
    media_.Write(other, "x");
  }
  fctest::SetModified(a, kSomeTime + 1);

  EXPECT_EQ(Scan(media_.Path()), (std::vector<std::string>{a, b}));
  EXPECT_EQ(Generated(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(filter_.Calls(), 2);
  EXPECT_EQ(filter_.WithoutMetadata(), 0);

  PropList onDisk;
  baltrun::proplist::utils::LoadPropList(U16(CacheFileOf(media_.Path())), onDisk);
  ASSERT_EQ(onDisk.Children().size(), 2u);
  for (const std::string& path : {a, b}) {
    // Records are keyed by the bare file name, not by the full path.
    const PropList* record = onDisk.FindChild(fs::path(path).filename().c_str());
    ASSERT_NE(record, nullptr) << path;
    int64_t modified = 0;
    EXPECT_TRUE(record->GetInt64(zor::kDateModifiedKey, &modified));
    EXPECT_EQ(modified, baltrun::filesupport::File(U16(path)).Modified());
  }
  int64_t modified = 0;
  onDisk.FindChild("a.mov")->GetInt64(zor::kDateModifiedKey, &modified);
  // The last digit is the point: at this size a double can only step by 256, so a time that passed
  // through one would lose the added nanosecond.
  EXPECT_EQ(modified, kSomeTime + 1) << "times are kept to the nanosecond";
}

TEST_F(FolderMetadataSearchTest, AnUnchangedRescanGeneratesAndSavesNothing) {
  const std::vector<std::string> files = {media_.Write("a.mov", "a"), media_.Write("b.mov", "b")};
  Scan(media_.Path());
  Generated();
  const std::string cacheFile = CacheFileOf(media_.Path());
  const std::string masterList = U8(FolderRegistrar::FolderDataBase::Instance().MasterListPath());
  // An atomic save gives the file a new inode, so an equal inode after the rescan shows that
  // nothing was saved, even if the content would have been the same.
  const uint64_t cacheInode = fctest::Inode(cacheFile);
  const uint64_t masterInode = fctest::Inode(masterList);

  EXPECT_EQ(Scan(media_.Path()), files);
  EXPECT_TRUE(Generated().empty());
  // Two files over two scans: the filter runs again for cached files, while the generator does
  // not.
  EXPECT_EQ(filter_.Calls(), 4);
  EXPECT_EQ(filter_.WithoutMetadata(), 0) << "the filter must see the cached metadata";
  EXPECT_EQ(fctest::Inode(cacheFile), cacheInode) << "an unchanged scan saved the cache file";
  EXPECT_EQ(fctest::Inode(masterList), masterInode);
}

// Each file's stamp is read by its name within the folder: a name that is not
// UTF-8, or one with blanks, must still name the same file on the next scan.
TEST_F(FolderMetadataSearchTest, NamesThatAreNotUTF8AreFoundCurrentOnARescan) {
  // The byte E9 followed by a dot is not a valid UTF-8 sequence. The other name has two blanks in
  // a row, which would be lost if blanks were collapsed.
  media_.Write("caf\xE9.mov", "latin-1");
  media_.Write("two  words.mov", "blanks");
  EXPECT_EQ(Scan(media_.Path()).size(), 2u);
  EXPECT_EQ(Generated().size(), 2u);

  EXPECT_EQ(Scan(media_.Path()).size(), 2u);
  EXPECT_TRUE(Generated().empty());
}

TEST_F(FolderMetadataSearchTest, ATouchedFileIsRegeneratedAloneEvenWithinOneSecond) {
  const std::string a = media_.Write("a.mov", "a");
  media_.Write("b.mov", "b");
  fctest::SetModified(a, kSomeTime);
  Scan(media_.Path());
  Generated();
  const std::string cacheFile = CacheFileOf(media_.Path());

  // The first two steps stay within one second, and the last goes back in time. A file must count
  // as changed when its time differs, not just when it is newer.
  for (int64_t time : {kSomeTime + 1, kSomeTime + 2, kSomeTime - kSecond}) {
    fctest::SetModified(a, time);
    // Read anew in each round, because the save of the round before has already given the cache
    // file another inode.
    const uint64_t inode = fctest::Inode(cacheFile);
    Scan(media_.Path());
    EXPECT_EQ(Generated(), std::vector<std::string>{a}) << time;
    EXPECT_NE(fctest::Inode(cacheFile), inode) << "the change was not saved";
  }
}

TEST_F(FolderMetadataSearchTest, AFileWithoutARecordIsGeneratedWhateverItsTime) {
  const std::string epoch = media_.Write("epoch.mov", "e");
  // Time 0 is what an absent stamp would read as if it defaulted to zero. A missing record must
  // therefore be told apart from a matching one, or this file would be passed on without metadata.
  fctest::SetModified(epoch, 0);
  Scan(media_.Path());
  EXPECT_EQ(Generated(), std::vector<std::string>{epoch});
  EXPECT_EQ(filter_.WithoutMetadata(), 0);
}

TEST_F(FolderMetadataSearchTest, NewFilesAreGeneratedAloneAndGoneFilesKeepTheirRecords) {
  const std::string a = media_.Write("a.mov", "a");
  const std::string c = media_.Write("c.mov", "c");
  const std::string e = media_.Write("e.mov", "e");
  Scan(media_.Path());
  Generated();
  fs::remove(c);
  // The new names sort between and after the old ones, so records must be matched by name and not
  // by their position in the listing.
  const std::string b = media_.Write("b.mov", "b");
  const std::string d = media_.Write("d.mov", "d");

  EXPECT_EQ(Scan(media_.Path()), (std::vector<std::string>{a, b, d, e}));
  EXPECT_EQ(Generated(), (std::vector<std::string>{b, d}));
  EXPECT_EQ(filter_.WithoutMetadata(), 0);
  PropList onDisk;
  baltrun::proplist::utils::LoadPropList(U16(CacheFileOf(media_.Path())), onDisk);
  // Five records are a, b, c, d and e: c is gone from the answer but not from the cache file.
  EXPECT_EQ(onDisk.Children().size(), 5u) << "the record of a removed file is kept";
}

TEST_F(FolderMetadataSearchTest, ARecursiveScanCoversTheTreeWithOneCacheFilePerFolder) {
  media_.Write("root.txt", "r");
  // Already in the sorted order in which Scan and Generated return paths, so the lists can be
  // compared directly.
  const std::vector<std::string> files = {media_.Write("a/1.mov", "1"), media_.Write("a/2.mov", "2"),
                                          media_.Write("a/b/3.mov", "3"),
                                          media_.Write("c/d/4.mov", "4")};
  const std::string root = media_.Path().string();
  EXPECT_TRUE(Scan(root).empty()) << "without recursion the root has no matching file";
  EXPECT_EQ(Scan(root, true), files);
  EXPECT_EQ(Generated(), files);

  EXPECT_EQ(CacheFileOf(root), "") << "a folder without matching files registers nothing";
  // Folder c holds nothing but the subfolder d, so it is walked through without getting a cache
  // file of its own.
  EXPECT_EQ(CacheFileOf(root + "/c"), "");
  const std::string caches[] = {CacheFileOf(root + "/a"), CacheFileOf(root + "/a/b"),
                                CacheFileOf(root + "/c/d")};
  for (const std::string& cache : caches) EXPECT_FALSE(cache.empty());
  EXPECT_NE(caches[0], caches[1]);
  EXPECT_NE(caches[1], caches[2]);

  EXPECT_EQ(Scan(root, true), files);
  EXPECT_TRUE(Generated().empty());
}

TEST_F(FolderMetadataSearchTest, FilesOfOneNameInTwoFoldersKeepTheirOwnRecords) {
  const std::string a = media_.Write("a/x.mov", "a");
  const std::string b = media_.Write("b/x.mov", "b");
  // Name, size and modification time are the same for both files, so the folder is what has to
  // keep their records apart.
  fctest::SetModified(a, kSomeTime);
  fctest::SetModified(b, kSomeTime);
  Scan(media_.Path(), true);
  EXPECT_EQ(Generated(), (std::vector<std::string>{a, b}));
  EXPECT_NE(CacheFileOf(media_.File("a")), CacheFileOf(media_.File("b")));

  fctest::SetModified(b, kSomeTime + 1);
  Scan(media_.Path(), true);
  // If the two shared a record, a change to b would disturb a as well; b alone is expected.
  EXPECT_EQ(Generated(), std::vector<std::string>{b});
}

// Replacements that keep the modification time: each is regenerated, and
// the other file is not.
TEST_F(FolderMetadataSearchTest, AFileReplacedUnderTheSameTimeIsRegenerated) {
  using Replace = void (*)(const zortest::TempFolder& media, const std::string& path);
  // Each case changes a.mov in a way that leaves one sign fewer to notice it by: first the size,
  // then the inode, then nothing but the status-change time.
  const struct Case {
    const char* name;
    Replace replace;
  } cases[] = {
      {"another size",
       [](const zortest::TempFolder& media, const std::string&) { media.Write("a.mov", "2ch"); }},
      {"the same size, a new inode (rename)",
       [](const zortest::TempFolder& media, const std::string& path) {
         // Both contents are one byte long, so the size stays the same while the rename brings in
         // another file's inode.
         media.Write("a.new", "A");
         fs::rename(media.File("a.new"), path);
       }},
      {"touch -r: the same size and inode, only the status-change time tells",
       [](const zortest::TempFolder& media, const std::string&) {
         // Opening for both reading and writing does not truncate, so the one byte is overwritten
         // in place and the file keeps its size and inode.
         std::fstream(media.File("a.mov"), std::ios::in | std::ios::out).write("A", 1);
       }},
  };
  for (const Case& c : cases) {
    // A folder for each case, so that no record from the case before can affect the result.
    zortest::TempFolder media;
    const std::string a = media.Write("a.mov", "a");
    media.Write("b.mov", "b");
    fctest::SetModified(a, kSomeTime);
    Scan(media.Path().string());
    Generated();
    c.replace(media, a);
    fctest::SetModified(a, kSomeTime);  // as touch -r, cp -p and archives do
    Scan(media.Path().string());
    EXPECT_EQ(Generated(), std::vector<std::string>{a}) << c.name;
    // A further scan without a change shows that the new stamp was stored, and that the file is
    // not generated again on every scan.
    Scan(media.Path().string());
    EXPECT_TRUE(Generated().empty()) << c.name;
  }
}

// A regenerated record holds what the generator wrote for the file as it is
// now, and nothing of what it wrote for the file before.
TEST_F(FolderMetadataSearchTest, ARegeneratedRecordForgetsTheValuesOfTheOldFile) {
  struct Describe final : zor::FolderMetadataGeneratorFunc {
    int32_t operator()(const UTF16String& path, zor::MetadataList& metadata) override {
      const std::string text = zortest::TempFolder::Read(U8(path));
      metadata.SetValue(u"Name", Korvanta::PathUtilities::ZORGetFileName(path));
      // Written for one content only, so a value that survives the second generation can only come
      // from the old record.
      if (text == "with mask") metadata.SetValue(u"Mask", u"0x3F");
      return 0;
    }
  } describe;
  const std::string a = media_.Write("a.mov", "with mask");
  // Scans the folder and returns the "Mask" the filter was shown. The folder holds a single file,
  // so the value left in the filter is that of a.mov.
  const auto mask = [&] {
    fctest::WaitForTheNextClockTick();
    zor::FolderMetadataSearch search(U16(media_.Path()), u"mov", false, describe);
    struct ReadMask final : zor::FileFilterFunc {
      int32_t operator()(const UTF16String&, zor::MetadataList& metadata) override {
        // Cleared first, so that a record without "Mask" gives an empty text whatever GetValue
        // does with its output on failure.
        value.clear();
        metadata.GetValue(u"Mask", value);
        return 0;
      }
      UTF16String value;
    } read;
    std::vector<UTF16String> accepted;
    search.GetFileList(read, accepted);
    return read.value;
  };
  EXPECT_EQ(mask(), u"0x3F");
  // The text shrinks from 9 bytes to 5, so the size alone is enough to make the next scan
  // regenerate the record.
  media_.Write("a.mov", "plain");
  EXPECT_EQ(mask(), u"") << "the old file's value outlived it";
}

// A file written in the clock tick in which its scan began may be written
// again within that tick with no time showing it: the next scan checks it
// again. The tick may pass before the scan begins, hence the tries.
TEST_F(FolderMetadataSearchTest, AFileWrittenAsItsScanBeganIsGeneratedAgainOnce) {
  const std::string a = media_.Write("a.mov", "a");
  bool racy = false;
  for (int attempt = 0; attempt < 50 && !racy; ++attempt) {
    media_.Write("a.mov", "a");
    // The search is built here and not through Scan, because Scan would wait for the next tick and
    // the situation under test could not arise.
    zor::FolderMetadataSearch search(U16(media_.Path()), u"mov", false, generator_);
    std::vector<UTF16String> accepted;
    ASSERT_EQ(search.GetFileList(filter_, accepted), ZOR::kResultSuccess);
    PropList onDisk;
    baltrun::proplist::utils::LoadPropList(U16(CacheFileOf(media_.Path())), onDisk);
    int64_t size = 0;
    // A record made in the same tick is saved with size -1. No real file has that size, so the
    // comparison in the next scan cannot match. The loop ends at the first such record.
    racy = onDisk.FindChild("a.mov")->GetInt64(zor::kFileSizeKey, &size) && size == -1;
  }
  ASSERT_TRUE(racy) << "no scan began in the tick of its file's writing";
  // Drops what the tries generated, leaving the next check with the paths of the following scan
  // alone.
  Generated();
  // Scan waits for the tick to pass, so this time the record gets a real size and the scan after
  // it finds the file current.
  Scan(media_.Path());
  EXPECT_EQ(Generated(), std::vector<std::string>{a}) << "a racy record was trusted";
  Scan(media_.Path());
  EXPECT_TRUE(Generated().empty());
}

// A text under a stamp's key would give the key two kinds of value, which a
// cache file cannot hold: the view refuses it, and the folder is cached.
TEST_F(FolderMetadataSearchTest, AGeneratorCannotWriteOverTheStamp) {
  struct StampWriter final : zor::FolderMetadataGeneratorFunc {
    int32_t operator()(const UTF16String&, zor::MetadataList& metadata) override {
      ++calls;
      for (const char16_t* key : {u"DateModified", u"FileSize", u"FileInode", u"DateStatusChanged"}) {
        EXPECT_EQ(metadata.SetValue(key, u"text"), ZOR::kResultInvalidArgument);
      }
      // An ordinary key is still accepted after the refusals, so a refused key does not spoil the
      // rest of the record.
      EXPECT_EQ(metadata.SetValue(u"Name", u"a"), ZOR::kResultSuccess);
      return 0;
    }
    int calls = 0;
  } stampWriter;
  media_.Write("a.mov", "a");
  for (int scan = 0; scan < 2; ++scan) {
    fctest::WaitForTheNextClockTick();
    zor::FolderMetadataSearch search(U16(media_.Path()), u"mov", false, stampWriter);
    // Not checked: the generator stores "a" while the file is called a.mov, so NameFilter rejects
    // it. The results and the number of generator calls are what count here.
    std::vector<UTF16String> accepted;
    EXPECT_EQ(search.GetFileList(filter_, accepted), ZOR::kResultSuccess);
  }
  EXPECT_EQ(stampWriter.calls, 1) << "the second scan read the record from the cache";
}

TEST_F(FolderMetadataSearchTest, RejectedFilesAreCachedToo) {
  struct RejectB final : zor::FileFilterFunc {
    int32_t operator()(const UTF16String& path, zor::MetadataList&) override {
      return Korvanta::PathUtilities::ZORGetFileName(path) == u"b.mov" ? 1 : 0;
    }
  } rejectB;
  const std::string a = media_.Write("a.mov", "a");
  media_.Write("b.mov", "b");
  // One wait is enough for both scans, since no file is written after it.
  fctest::WaitForTheNextClockTick();
  for (int scan = 0; scan < 2; ++scan) {
    zor::FolderMetadataSearch search(U16(media_.Path()), u"mov", false, generator_);
    std::vector<UTF16String> accepted;
    EXPECT_EQ(search.GetFileList(rejectB, accepted), ZOR::kResultSuccess);
    EXPECT_EQ(accepted, std::vector<UTF16String>{U16(a)});
  }
  // If b.mov were not cached because of its rejection, the second scan would generate it again and
  // the count would be 3.
  EXPECT_EQ(generator_.Calls(), 2) << "each file once, over both scans";
}

TEST_F(FolderMetadataSearchTest, AThrowingGeneratorKeepsWhatWasDoneAndFreesTheFolder) {
  struct ThrowOnSecond final : zor::FolderMetadataGeneratorFunc {
    int calls = 0;
    int32_t operator()(const UTF16String& path, zor::MetadataList& metadata) override {
      // The first file is finished and the second fails, so one of the three records is complete
      // when the exception leaves the scan.
      if (++calls == 2) throw std::runtime_error("generator failed");
      metadata.SetValue(u"Name", Korvanta::PathUtilities::ZORGetFileName(path));
      return 0;
    }
  } throwing;
  for (const char* name : {"a.mov", "b.mov", "c.mov"}) media_.Write(name, name);
  fctest::WaitForTheNextClockTick();
  // This search is still alive while the other thread scans, so the folder has to be released as
  // the exception passes through and not when the search is destroyed.
  zor::FolderMetadataSearch failing(U16(media_.Path()), u"mov", false, throwing);
  std::vector<UTF16String> accepted;
  EXPECT_THROW(failing.GetFileList(filter_, accepted), std::runtime_error);

  // Another thread can scan the folder now, and regenerates only the files
  // the failed scan did not finish.
  auto other = std::async(std::launch::async, [&] { return Scan(media_.Path()).size(); });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "the folder stayed reserved";
  EXPECT_EQ(other.get(), 3u);
  // Three files less the one finished before the exception. Had the failed scan kept nothing, this
  // would be 3.
  EXPECT_EQ(generator_.Calls(), 2);
}

TEST_F(FolderMetadataSearchTest, AFailedSaveKeepsTheOldCacheFileAndTheAnswer) {
  const std::vector<std::string> files = {media_.Write("a.mov", "a"), media_.Write("b.mov", "b")};
  Scan(media_.Path());
  const std::string cacheFile = CacheFileOf(media_.Path());
  const std::string before = zortest::TempFolder::Read(cacheFile);
  // Gives the next scan a changed record, and so a reason to save; an unchanged folder would not
  // reach the rename.
  fctest::SetModified(files[0], kSomeTime + 7);
  {
    // The replacement must be a plain function pointer, which the plus sign makes of the lambda.
    // The inner braces limit it to the one scan, so that the later Flush can rename again.
    os::ScopedSystemCall failing(&os::SystemCallTable::rename, +[](const char*, const char*) {
      errno = EIO;
      return -1;
    });
    // The result reports the failed write, yet the list of accepted files is complete.
    EXPECT_EQ(Scan(media_.Path(), false, ZOR::kResultWriteFailed), files);
  }
  EXPECT_EQ(zortest::TempFolder::Read(cacheFile), before);
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(cacheFile).parent_path())) {
    EXPECT_NE(entry.path().extension(), ".tmp") << "a temporary file was left behind";
  }

  // No file is scanned again here: the new time can reach the disk only from what the failed scan
  // left in memory.
  EXPECT_EQ(zor::FolderCacheCache::CacheDataBase::Instance().Flush(), ZOR::kResultSuccess);
  PropList onDisk;
  baltrun::proplist::utils::LoadPropList(U16(cacheFile), onDisk);
  int64_t modified = 0;
  onDisk.FindChild("a.mov")->GetInt64(zor::kDateModifiedKey, &modified);
  EXPECT_EQ(modified, kSomeTime + 7) << "Flush did not write the metadata kept in memory";
}

TEST_F(FolderMetadataSearchTest, PythonsPlistlibReadsTheMasterListAndTheCacheFile) {
  if (!zortest::OnPath("python3")) GTEST_SKIP() << "python3 is not installed";
  const std::string a = media_.Write("a.mov", "a");
  fctest::SetModified(a, kSomeTime + 5);
  Scan(media_.Path());
  // Looks up the folder's entry in the master list by its key, compares the cache file named there
  // with the expected path, and prints two values of the record of a.mov. With "-c" the arguments
  // after the script start at index 1.
  const std::string script = R"(
import plistlib, sys
master_path, key, cache_path = sys.argv[1:4]
with open(master_path, "rb") as f:
    master = plistlib.load(f)
cache_file = master[key]["CacheFile"]
with open(cache_path, "rb") as f:
    records = plistlib.load(f)
record = records["a.mov"]
print(cache_file == cache_path, record["DateModified"], record["Name"])
)";
  const zortest::ProgramResult run = zortest::RunProgram(
      "python3", {"-c", script, U8(FolderRegistrar::FolderDataBase::Instance().MasterListPath()),
                  FolderRegistrar::GetKey(U16(media_.Path()), u"mov"), CacheFileOf(media_.Path())});
  EXPECT_EQ(run.status, 0) << run.err;
  // The expected line is "True 1700000000000000005 a.mov": an independent reader sees the time as
  // an integer with all its digits.
  EXPECT_EQ(run.out, "True " + std::to_string(kSomeTime + 5) + " a.mov\n");
}

// Which items each FileKinds lists: a link to a file under its own name
// with its target's stamp, never a FIFO unless asked for all, never a
// dangling link, a loop or a link to a folder (whose files a recursive
// scan would otherwise reach twice).
TEST_F(FolderMetadataSearchTest, FileKindsChooseWhichItemsAreListed) {
  using Kinds = zor::FolderMetadataSearch::FileKinds;
  const std::string file = media_.Write("file.mov", "a file");
  media_.Write("sub/inner.mov", "inside");
  const std::string folder = media_.Path().string();
  fs::create_symlink("file.mov", folder + "/link.mov");
  // Points to itself, so resolving it fails without end of the chain, unlike the next link, whose
  // target does not exist.
  fs::create_symlink("loop.mov", folder + "/loop.mov");
  fs::create_symlink("nowhere.mov", folder + "/dangling.mov");
  // The link's name ends in ".mov", so the extension does not keep it out; its kind has to.
  fs::create_directory_symlink("sub", folder + "/sublink.mov");
  // Leads from sub back to sub. A recursive scan that followed it would list inner.mov again at
  // each level.
  fs::create_directory_symlink(".", folder + "/sub/up");
  ASSERT_EQ(mkfifo((folder + "/fifo.mov").c_str(), 0644), 0);
  struct Case {
    Kinds kinds;
    std::vector<std::string> listed;  // by name, sorted
  };
  const Case cases[] = {
      {Kinds::kAllButLinks, {"fifo.mov", "file.mov", "inner.mov"}},
      {Kinds::kRegular, {"file.mov", "inner.mov"}},
      {Kinds::kRegularAndLinks, {"file.mov", "inner.mov", "link.mov"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kinds));
    fctest::WaitForTheNextClockTick();
    zor::FolderMetadataSearch search(U16(folder), u"mov", true, generator_);
    // kAllButLinks is left unset on purpose, so its case checks the default of a new search.
    if (c.kinds != Kinds::kAllButLinks) search.SetFileKinds(c.kinds);
    std::vector<UTF16String> accepted;
    EXPECT_EQ(search.GetFileList(filter_, accepted), ZOR::kResultSuccess);
    std::vector<std::string> names;
    for (const UTF16String& path : accepted) names.push_back(fs::path(U8(path)).filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.listed);
  }
  // The last case listed links, so the cache file now has a record for link.mov.
  PropList onDisk;
  baltrun::proplist::utils::LoadPropList(U16(CacheFileOf(folder)), onDisk);
  int64_t linked = 0, target = 0;
  ASSERT_NE(onDisk.FindChild("link.mov"), nullptr);
  onDisk.FindChild("link.mov")->GetInt64(zor::kFileInodeKey, &linked);
  onDisk.FindChild("file.mov")->GetInt64(zor::kFileInodeKey, &target);
  // The link's record holds the inode of its target, not of the link itself, so replacing the
  // target shows in the stamp.
  EXPECT_EQ(linked, target);
  EXPECT_EQ(linked, static_cast<int64_t>(fctest::Inode(file)));
}

// A folder that cannot be listed is named with its reason, whatever the
// result; the rest of the tree is still answered.
TEST_F(FolderMetadataSearchTest, AFolderThatCannotBeListedIsNamedWithItsReason) {
  const std::string listed = media_.Write("a/1.mov", "1");
  media_.Write("shut/2.mov", "2");
  const std::string root = media_.Path().string();
  const std::string shut = root + "/shut";
  // Scans the tree and returns the unlisted folders with their error numbers. It also checks at
  // each use that the result is success and that a/1.mov is still accepted.
  const auto unlisted = [&] {
    fctest::WaitForTheNextClockTick();
    zor::FolderMetadataSearch search(U16(root), u"mov", true, generator_);
    std::vector<UTF16String> accepted;
    EXPECT_EQ(search.GetFileList(filter_, accepted), ZOR::kResultSuccess);
    EXPECT_EQ(accepted, std::vector<UTF16String>{U16(listed)});
    std::vector<std::pair<std::string, int>> folders;
    for (const auto& folder : search.UnlistedFolders()) {
      folders.emplace_back(U8(folder.path), folder.systemError);
    }
    return folders;
  };
  const std::vector<std::pair<std::string, int>> expected = {{shut, EACCES}};
  {
    os::ScopedSystemCall refusing(&os::SystemCallTable::opendir, +[](const char* path) -> DIR* {
      // Refuses this one folder and passes other paths to the real call, so the root and folder a
      // are listed as usual.
      if (!std::string_view(path).ends_with("/shut")) return ::opendir(path);
      errno = EACCES;
      return nullptr;
    });
    EXPECT_EQ(unlisted(), expected);
  }
  if (geteuid() != 0) {  // root lists every folder
    fs::permissions(shut, fs::perms::none);
    EXPECT_EQ(unlisted(), expected);
    // The rights must be restored before remove_all, which has to list the folder to delete what
    // is in it.
    fs::permissions(shut, fs::perms::owner_all);
  }
  fs::remove_all(shut);
  // A folder that no longer exists is not reported, so earlier refusals are not carried over into
  // a new search.
  EXPECT_TRUE(unlisted().empty());
}

// A root that is not a folder is refused with its reason, and is never
// opened: a FIFO would block its opener, a device could act on the open.
TEST_F(FolderMetadataSearchTest, ARootThatIsNotAFolderIsNamedAndNeverOpened) {
  const std::string file = media_.Write("file.mov", "x");
  const std::string fifo = media_.Path().string() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // Things that exist but are not folders give ENOTDIR, a missing path gives ENOENT. The extension
  // of file.mov matches, yet a root that is a file is not accepted as a result.
  const std::pair<std::string, int> cases[] = {
      {file, ENOTDIR}, {fifo, ENOTDIR}, {"/dev/null", ENOTDIR}, {fifo + "-missing", ENOENT}};
  for (const auto& [root, error] : cases) {
    SCOPED_TRACE(root);
    zor::FolderMetadataSearch search(U16(root), u"mov", true, generator_);
    std::vector<UTF16String> accepted;
    // The scan still succeeds with an empty list, so a caller learns of the bad root from
    // UnlistedFolders and not from the result.
    EXPECT_EQ(search.GetFileList(filter_, accepted), ZOR::kResultSuccess);
    EXPECT_TRUE(accepted.empty());
    ASSERT_EQ(search.UnlistedFolders().size(), 1u);
    EXPECT_EQ(search.UnlistedFolders()[0].systemError, error);
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(GetFilePropList, FindsOrCreatesTheRecordNamedAfterTheFile) {
  PropList records;
  // No such file exists: the function works from the text of the path and creates the record when
  // the name is new.
  PropList* clip = zor::GetFilePropList(records, u"/Media/Clips/clip.mov");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(records.FindChild("clip.mov"), clip);
  EXPECT_EQ(zor::GetFilePropList(records, u"/Other/clip.mov"), clip) << "the key is the name alone";
  PropList* summer = zor::GetFilePropList(records, u"/Media/\u00e9t\u00e9.mov");
  EXPECT_EQ(records.FindChild("\xC3\xA9t\xC3\xA9.mov"), summer) << "keys are UTF-8";
  // Two records for three calls, as the second call found clip.mov and added nothing.
  EXPECT_EQ(records.Children().size(), 2u);
}

TEST(FolderMetadataSearchProcess, AFullDiskKeepsTheOldCacheFileAndTheAnswer) {
  zortest::TempFolder root;
  // The cache goes on the small disk and the media stay outside it, so filling the disk affects
  // saving and not the files being scanned.
  zortest::SmallDisk disk(root.Path() / "disk", 256 * 1024);
  const std::string a = root.Write("media/a.mov", "a");
  root.Write("media/b.mov", "b");
  const std::string cache = (disk.Path() / "cache").string();
  const fctest::ProbeReport first = fctest::RunProbe(cache, root.File("media"), "mov");
  ASSERT_EQ(first.Count("result"), 0);
  const std::string cacheFile = first.Get("cachefile");
  const std::string before = zortest::TempFolder::Read(cacheFile);

  disk.FillUp();
  // Changes one of the two files, which forces a save and explains the counts below: 1 generated,
  // 2 accepted.
  fctest::SetModified(a, kSomeTime + 3);
  // Without a tmpfs the probe, a process of its own, brings its full disk along.
  const fctest::ProbeReport full =
      fctest::RunProbe(cache, root.File("media"), "mov",
                       disk.IsTmpfs() ? std::vector<std::string>{} : std::vector<std::string>{"--full-disk"});
  // The probe itself ends normally; the failed write appears in its reported result.
  ASSERT_EQ(full.status, 0);
  EXPECT_EQ(static_cast<uint32_t>(std::stoul(full.Get("result"))), ZOR::kResultWriteFailed);
  EXPECT_EQ(full.Count("generated"), 1);
  EXPECT_EQ(full.Count("accepted"), 2);
  EXPECT_EQ(full.Get("cachefile"), cacheFile);
  EXPECT_EQ(zortest::TempFolder::Read(cacheFile), before);
}

}  // namespace
