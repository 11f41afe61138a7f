// Processes sharing one cache folder: registrations and records are merged,
// never lost; a process killed in the middle of a save leaves whole files,
// and the next clean scan leaves nothing else behind; a file system that
// refuses locks changes nothing.
#include <zorfoundation/FolderCache.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foldercache/FolderCacheTestSupport.h"

namespace {

namespace fs = std::filesystem;
using baltrun::proplist::PropList;
using fctest::ProbeReport;
using fctest::RunProbe;
using fctest::U16;
using fctest::U8;

constexpr int64_t kSecond = 1'000'000'000;

// The entries of the master list in `cache`: key => cache file.
std::map<std::string, std::string> MasterList(const std::string& cache) {
  PropList list;
  baltrun::proplist::utils::LoadPropList(U16(cache + "/MasterFolderList.xml"), list);
  std::map<std::string, std::string> entries;
  for (const auto& [key, entry] : list.Children()) {
    UTF16String file;
    entry->GetString(FolderRegistrar::sCacheFileName, &file);
    entries[std::string(key)] = U8(file);
  }
  return entries;
}

// What `cache` holds beyond the master list, its lock file and the cache
// files the master list names (each of which must exist): empty when tidy.
std::set<std::string> Leftovers(const std::string& cache) {
  std::set<std::string> extra;
  for (const fs::directory_entry& item : fs::directory_iterator(cache)) {
    extra.insert(item.path().filename().string());
  }
  extra.erase("MasterFolderList.xml");
  extra.erase("MasterFolderList.lock");
  for (const auto& [key, file] : MasterList(cache)) {
    if (extra.erase(fs::path(file).filename().string()) == 0) extra.insert("missing " + file);
  }
  return extra;
}

// Makes every file of `cache` look an hour old, as left-overs look to a scan
// an hour after the crash that left them.
void AgeCacheFolder(const std::string& cache) {
  const int64_t hourAgo = (std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch()))
                              .count() -
                          3600 * kSecond;
  for (const fs::directory_entry& item : fs::directory_iterator(cache)) {
    fctest::SetModified(item.path().string(), hourAgo);
  }
}

// Runs `count` probes at once, each with its own arguments.
std::vector<ProbeReport> RunProbesAtOnce(
    int count, const std::function<std::vector<std::string>(int)>& arguments) {
  std::vector<ProbeReport> reports(count);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      const std::vector<std::string> a = arguments(i);
      reports[i] = RunProbe(a[0], a[1], a[2], std::vector<std::string>(a.begin() + 3, a.end()));
    });
  }
  for (std::thread& thread : threads) thread.join();
  return reports;
}

TEST(FolderCacheSharing, EightProcessesRegisteringAtOnceLoseNothing) {
  constexpr int kProcesses = 8, kFolders = 25;
  zortest::TempFolder root;
  for (int p = 0; p < kProcesses; ++p) {
    for (int f = 0; f < kFolders; ++f) {
      root.Write("media/" + std::to_string(p) + "/" + std::to_string(f) + "/a.mov", "a");
    }
  }
  const std::string cache = root.File("cache");
  const std::vector<ProbeReport> reports = RunProbesAtOnce(kProcesses, [&](int p) {
    return std::vector<std::string>{cache, root.File("media/" + std::to_string(p)), "mov",
                                    "--recursive"};
  });
  for (const ProbeReport& report : reports) {
    ASSERT_EQ(report.status, 0);
    EXPECT_EQ(report.Count("generated"), kFolders);
  }
  const std::map<std::string, std::string> entries = MasterList(cache);
  EXPECT_EQ(entries.size(), static_cast<size_t>(kProcesses * kFolders));
  std::set<std::string> files;
  for (const auto& [key, file] : entries) files.insert(file);
  EXPECT_EQ(files.size(), entries.size()) << "two folders share a cache file";
  EXPECT_TRUE(Leftovers(cache).empty());

  const ProbeReport again = RunProbe(cache, root.File("media"), "mov", {"--recursive"});
  EXPECT_EQ(again.Count("generated"), 0) << "a registration's records were lost";
}

// Processes that register one new folder at once each write a cache file for
// it; one registration wins, and the files of the others go at the next save.
TEST(FolderCacheSharing, ProcessesRegisteringOneFolderAtOnceLeaveOneCacheFile) {
  constexpr int kProcesses = 6, kFolders = 3, kFiles = 20;
  zortest::TempFolder root;
  const std::string cache = root.File("cache");
  for (int folder = 0; folder < kFolders; ++folder) {
    for (int f = 0; f < kFiles; ++f) {
      root.Write("media/" + std::to_string(folder) + "/" + std::to_string(f) + ".mov", "a");
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the racy tick
  // Each round races for a folder of its own, so that some round has losers.
  for (int folder = 0; folder < kFolders; ++folder) {
    const std::string media = root.File("media/" + std::to_string(folder));
    const std::vector<ProbeReport> reports = RunProbesAtOnce(kProcesses, [&](int) {
      return std::vector<std::string>{cache, media, "mov"};
    });
    for (const ProbeReport& report : reports) ASSERT_EQ(report.Result(), 0u);
  }

  const ProbeReport clean = RunProbe(cache, root.File("media"), "mov", {"--recursive"});
  EXPECT_EQ(clean.Count("accepted"), kFolders * kFiles);
  EXPECT_EQ(clean.Count("generated"), 0);
  EXPECT_EQ(MasterList(cache).size(), static_cast<size_t>(kFolders));
  EXPECT_EQ(Leftovers(cache), std::set<std::string>());
}

// The planted fault this catches: a save that writes its own entries without
// merging what is on disk. The other process registers after this one has
// read the master list, so only the merge can keep its entry.
TEST(FolderCacheSharing, ASaveKeepsWhatAnotherProcessRegisteredMeanwhile) {
  const std::string cache = fctest::SharedCacheFolder().string();
  zortest::TempFolder media;
  media.Write("theirs/a.mov", "a");
  UTF16String ours;
  ASSERT_EQ(FolderRegistrar::RegisterFolder(u"/sharing/first", u"mov", ours), 0u);

  const ProbeReport theirs = RunProbe(cache, media.File("theirs"), "mov");
  ASSERT_EQ(theirs.Result(), 0u);
  ASSERT_EQ(FolderRegistrar::RegisterFolder(u"/sharing/second", u"mov", ours), 0u);

  const std::map<std::string, std::string> entries = MasterList(cache);
  EXPECT_EQ(entries.count(media.File("theirs") + "#mov"), 1u) << "the other process's entry was lost";
  EXPECT_EQ(entries.count("/sharing/first#mov"), 1u);
  EXPECT_EQ(entries.count("/sharing/second#mov"), 1u);
}

TEST(FolderCacheSharing, FourScannersAndARewriterAgreeOnEveryAnswer) {
  constexpr int kScanners = 4, kFiles = 12, kVersions = 60;
  zortest::TempFolder root;
  const std::string progress = root.File("progress");
  // Each file holds its version in six digits. Half of them are rewritten
  // in place, keeping their size and inode (and often their clock tick); the
  // others are replaced by a rename.
  const auto rewrite = [&](int version) {
    char text[8];
    std::snprintf(text, sizeof text, "%06d", version);
    for (int f = 0; f < kFiles; ++f) {
      const std::string name = root.File("media/" + std::to_string(f) + ".mov");
      if (f % 2 == 0 && fs::exists(name)) {
        std::fstream(name, std::ios::in | std::ios::out | std::ios::binary).write(text, 6);
      } else {
        root.Write("media/new", text);
        fs::rename(root.File("media/new"), name);
      }
    }
  };
  rewrite(0);
  root.Write("progress", "0");
  const std::string cache = root.File("cache");

  std::atomic<bool> started{false};
  std::thread rewriter([&] {
    while (!started.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int version = 1; version <= kVersions; ++version) {
      rewrite(version);
      root.Write("progress.new", std::to_string(version));
      fs::rename(root.File("progress.new"), progress);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    root.Write("progress.new", std::to_string(kVersions) + " done");
    fs::rename(root.File("progress.new"), progress);
  });
  const std::vector<ProbeReport> reports = RunProbesAtOnce(kScanners, [&](int s) {
    if (s == 0) started = true;
    return std::vector<std::string>{cache, root.File("media"), "mov", "--watch=" + progress};
  });
  rewriter.join();

  for (const ProbeReport& report : reports) {
    ASSERT_EQ(report.status, 0);
    EXPECT_EQ(report.Count("failures"), 0);
    EXPECT_EQ(report.Count("stale"), 0) << "a scan answered from a record older than the file";
    EXPECT_GE(report.Count("rounds"), 1);
  }
  PropList records;
  baltrun::proplist::utils::LoadPropList(U16(reports[0].Get("cachefile")), records);
  for (int f = 0; f < kFiles; ++f) {
    EXPECT_NE(records.FindChild((std::to_string(f) + ".mov").c_str()), nullptr) << f;
  }
}

// A process killed at each step of a save leaves the file old or new and
// whole; a clean scan afterwards leaves only what belongs in the folder.
TEST(FolderCacheSharing, AProcessKilledMidSaveLeavesWholeFilesAndNoLeftovers) {
  const struct Case {
    const char* point;
    bool firstScan;  // killed in the scan that registers the folder
  } cases[] = {
      {"masterlist-written", true}, {"masterlist-synced", true}, {"masterlist-renamed", true},
      {"cachefile-written", true},  {"cachefile-written", false}, {"cachefile-renamed", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point + std::string(c.firstScan ? " in the first scan" : " in a rescan"));
    zortest::TempFolder root;
    root.Write("media/a.mov", "a");
    root.Write("media/b.mov", "b");
    root.Write("other/c.mov", "c");
    const std::string cache = root.File("cache");
    ASSERT_EQ(RunProbe(cache, root.File("other"), "mov").Result(), 0u);
    if (!c.firstScan) {
      ASSERT_EQ(RunProbe(cache, root.File("media"), "mov").Result(), 0u);
      root.Write("media/b.mov", "bb");
    }
    const ProbeReport killed =
        RunProbe(cache, root.File("media"), "mov", {std::string("--kill-at=") + c.point});
    EXPECT_EQ(killed.status, -1) << "the probe was not killed";

    // Every property list in the folder loads whole.
    for (const fs::directory_entry& item : fs::directory_iterator(cache)) {
      const std::string name = item.path().filename().string();
      // Empty: a registration whose cache file was never saved.
      if (name.ends_with(".tmp") || name.ends_with(".lock") || fs::file_size(item) == 0) continue;
      PropList list;
      EXPECT_NO_THROW(baltrun::proplist::utils::LoadPropList(U16(item.path().string()), list))
          << name;
    }
    AgeCacheFolder(cache);
    const ProbeReport clean = RunProbe(cache, root.File("media"), "mov");
    EXPECT_EQ(clean.Result(), 0u);
    EXPECT_EQ(clean.Count("accepted"), 2);
    EXPECT_EQ(Leftovers(cache), std::set<std::string>());
    EXPECT_EQ(RunProbe(cache, root.File("other"), "mov").Count("generated"), 0)
        << "another folder's records were lost";
    EXPECT_EQ(RunProbe(cache, root.File("media"), "mov").Count("generated"), 0);
  }
}

TEST(FolderCacheSharing, RefusedLocksChangeNothingOnDiskAndScansStillAnswer) {
  zortest::TempFolder root;
  root.Write("media/a.mov", "a");
  root.Write("known/b.mov", "b");
  const std::string cache = root.File("cache");
  ASSERT_EQ(RunProbe(cache, root.File("known"), "mov").Result(), 0u);
  root.Write("known/b.mov", "bb");
  const std::string masterList = zortest::TempFolder::Read(cache + "/MasterFolderList.xml");
  const std::set<std::string> before = Leftovers(cache);

  const ProbeReport unknown = RunProbe(cache, root.File("media"), "mov", {"--refused-locks"});
  EXPECT_EQ(unknown.Result(), ZOR::kResultLockFailed);
  EXPECT_EQ(unknown.Count("accepted"), 1);
  const ProbeReport known = RunProbe(cache, root.File("known"), "mov", {"--refused-locks"});
  EXPECT_EQ(known.Result(), ZOR::kResultLockFailed) << "a cache file was saved without its lock";
  EXPECT_EQ(known.Count("accepted"), 1);

  EXPECT_EQ(zortest::TempFolder::Read(cache + "/MasterFolderList.xml"), masterList);
  EXPECT_EQ(Leftovers(cache), before);
  EXPECT_EQ(RunProbe(cache, root.File("known"), "mov").Count("generated"), 1);
}

}  // namespace
