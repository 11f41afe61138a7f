/*
 * Runs whole folder scans and bare cache calls on several threads and checks that they neither
 * lose nor repeat work. Scan gives each call its own generator and filter, so the cache and the
 * registrar are what the threads share. The counts it returns show where answers came from: a
 * generated file had no usable record, and a rescan that generates nothing was answered from the
 * cache. The last test leaves scans aside and checks the hold on a single list.
 */
#include <zorfoundation/FolderCache.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foldercache/FolderCacheTestSupport.h"

namespace {

using fctest::U16;

constexpr int kThreads = 8;
constexpr int kFiles = 40;

void WriteFolder(const zortest::TempFolder& media, const std::string& folder) {
  for (int i = 0; i < kFiles; ++i) media.Write(folder + "/" + std::to_string(i) + ".mov", "m");
  // A record made in the same clock tick as its file's last change cannot be trusted to be newer,
  // so without this wait a rescan might generate files again.
  fctest::WaitForTheNextClockTick();
}

struct ScanCounts {
  int generated = 0;
  int withoutMetadata = 0;
  size_t accepted = 0;
  uint32_t result = 0;
};

ScanCounts Scan(const std::string& folder) {
  fctest::CountingGenerator generator;
  fctest::NameFilter filter;
  zor::FolderMetadataSearch search(U16(folder), u"mov", false, generator);
  std::vector<UTF16String> accepted;
  ScanCounts counts;
  counts.result = search.GetFileList(filter, accepted);
  // The counters are read after GetFileList, which is what drives the generator and the filter.
  counts.generated = generator.Calls();
  counts.withoutMetadata = filter.WithoutMetadata();
  counts.accepted = accepted.size();
  return counts;
}

TEST(FolderCacheConcurrency, EightThreadsScanEightFolders) {
  fctest::SharedCacheFolder();
  zortest::TempFolder media;
  for (int t = 0; t < kThreads; ++t) WriteFolder(media, "f" + std::to_string(t));

  // Sized before the threads start: each writes only its own elements, so no lock is needed and
  // nothing is reallocated.
  std::vector<ScanCounts> first(kThreads), second(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      const std::string folder = media.File("f" + std::to_string(t));
      first[t] = Scan(folder);
      second[t] = Scan(folder);
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::set<UTF16String> cacheFiles;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(first[t].result, ZOR::kResultSuccess) << t;
    EXPECT_EQ(first[t].generated, kFiles) << t;
    EXPECT_EQ(second[t].generated, 0) << t;
    // Both scans accept every file: 40 + 40 = 80.
    EXPECT_EQ(first[t].accepted + second[t].accepted, 2u * kFiles) << t;
    EXPECT_EQ(first[t].withoutMetadata + second[t].withoutMetadata, 0) << t;
    UTF16String cacheFile;
    EXPECT_EQ(FolderRegistrar::FindFolder(U16(media.File("f" + std::to_string(t))), u"mov",
                                          cacheFile),
              ZOR::kResultSuccess);
    cacheFiles.insert(cacheFile);
  }
  // Folders registered at the same moment must still get a cache file each, so eight names remain
  // after duplicates collapse.
  EXPECT_EQ(cacheFiles.size(), static_cast<size_t>(kThreads));
}

// Scans of one folder on several threads, with flushes beside them, take
// turns with its list: every file is generated exactly once overall.
TEST(FolderCacheConcurrency, ScansOfOneFolderAndFlushesTakeTurns) {
  fctest::SharedCacheFolder();
  zortest::TempFolder media;
  WriteFolder(media, "shared");
  const std::string folder = media.File("shared");

  std::atomic<int> generated{0};
  std::atomic<int> withoutMetadata{0};
  std::atomic<bool> scanning{true};
  std::thread flusher([&] {
    while (scanning.load()) {
      EXPECT_EQ(zor::FolderCacheCache::CacheDataBase::Instance().Flush(), ZOR::kResultSuccess);
      EXPECT_EQ(FolderRegistrar::Flush(), ZOR::kResultSuccess);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // let the scanners in
    }
  });
  std::vector<std::thread> scanners;
  for (int t = 0; t < kThreads; ++t) {
    scanners.emplace_back([&] {
      // 8 threads with 5 rounds make 40 scans of 40 files, yet the total generated must stay 40:
      // the first scan to hold the list fills it and the other 39 find the records.
      for (int round = 0; round < 5; ++round) {
        const ScanCounts counts = Scan(folder);
        generated += counts.generated;
        withoutMetadata += counts.withoutMetadata;
        // A file without metadata is not accepted, so the two counts together cover the folder in
        // each scan.
        EXPECT_EQ(counts.accepted + counts.withoutMetadata, static_cast<size_t>(kFiles));
      }
    });
  }
  for (std::thread& scanner : scanners) scanner.join();
  // Cleared only after the scanners are joined, so flushes run beside them to the end; the flusher
  // is joined last because it loops until it sees this.
  scanning = false;
  flusher.join();
  EXPECT_EQ(generated.load(), kFiles);
  EXPECT_EQ(withoutMetadata.load(), 0);
}

// A thread that gives back a list it never took saves it under its own
// hold, after the holder's: the holder's reservation is never ended by it.
TEST(FolderCacheConcurrency, AListGivenBackByAnotherThreadStaysWithItsHolder) {
  namespace Cache = zor::FolderCacheCache;
  zortest::TempFolder folder;
  const UTF16String path = folder.File16("held.vpc");
  baltrun::proplist::PropList* list = nullptr;
  ASSERT_EQ(Cache::GetFromCache(path, &list), ZOR::kResultSuccess);
  // Blocks inside ReturnToCache until the holder below gives the list back, then saves it.
  auto stranger = std::async(std::launch::async, [&] {
    return Cache::ReturnToCache(path, list, true);
  });
  auto other = std::async(std::launch::async, [&] {
    baltrun::proplist::PropList* mine = nullptr;
    Cache::GetFromCache(path, &mine);
    // True only if this thread got the list after the holder's change, which is made late and
    // while still holding.
    const bool onlyAfterTheHolder = mine->FindChild("by the holder") != nullptr;
    Cache::ReturnToCache(path, mine, false);
    return onlyAfterTheHolder;
  });
  // The time-out is the expected outcome: with the list held, this thread must still be waiting.
  EXPECT_EQ(other.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "another thread took a list still reserved";
  list->CreateChild("by the holder");
  // Has to come before the get() calls, since both tasks wait for this hold to end.
  ASSERT_EQ(Cache::ReturnToCache(path, list, false), ZOR::kResultSuccess);
  EXPECT_EQ(stranger.get(), ZOR::kResultSuccess);
  EXPECT_TRUE(other.get());
}

}  // namespace
