#include <zorfoundation/FolderCache.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foldercache/FolderCacheTestSupport.h"
#include "foundation/os/SystemCalls.h"
#include "support/SystemCallFaults.h"

namespace {

namespace fs = std::filesystem;
namespace os = ZORFoundation::os;
using DataBase = FolderRegistrar::FolderDataBase;
using fctest::RunProbe;
using fctest::U16;
using fctest::U8;

UTF16String Register(const UTF16String& folder, const UTF16String& extension) {
  UTF16String cacheFile;
  EXPECT_EQ(FolderRegistrar::RegisterFolder(folder, extension, cacheFile), ZOR::kResultSuccess);
  return cacheFile;
}

TEST(FolderRegistrar, KeyIsTheFolderWithoutTrailingSlashThenTheExtension) {
  const struct Case {
    const char16_t* folder;
    const char16_t* extension;
    const char* key;
  } cases[] = {
      {u"/Media/Clips/", u"mov", "/Media/Clips#mov"},
      {u"/Media/Clips", u"mov", "/Media/Clips#mov"},
      {u"/Media/Clips//", u"", "/Media/Clips"},
      {u"/", u"wav", "/#wav"},
      {u"/M\u00e9dia", u"m\u00f6v", "/M\xC3\xA9" "dia#m\xC3\xB6v"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderRegistrar::GetKey(c.folder, c.extension), c.key) << c.key;
  }
}

TEST(FolderRegistrar, EachFolderAndExtensionKeepsOneCacheFile) {
  const fs::path& cache = fctest::SharedCacheFolder();
  const UTF16String mov = Register(u"/registrar/stable/", u"mov");
  const UTF16String mp4 = Register(u"/registrar/stable", u"mp4");
  const UTF16String any = Register(u"/registrar/stable", u"");
  EXPECT_NE(mov, mp4);
  EXPECT_NE(mov, any);
  EXPECT_NE(mp4, any);
  for (const UTF16String& file : {mov, mp4, any}) {
    EXPECT_TRUE(DataBase::Instance().IsCacheFilePath(file)) << U8(file);
    EXPECT_EQ(fs::path(U8(file)).parent_path(), cache);
    EXPECT_TRUE(fs::is_regular_file(U8(file))) << "the cache file is created at registration";
  }

  const std::string masterList = (cache / "MasterFolderList.xml").string();
  EXPECT_EQ(U8(DataBase::Instance().MasterListPath()), masterList);
  const uint64_t inode = fctest::Inode(masterList);
  const size_t files = std::distance(fs::directory_iterator(cache), fs::directory_iterator());
  EXPECT_EQ(Register(u"/registrar/stable", u"mov"), mov);
  EXPECT_EQ(fctest::Inode(masterList), inode) << "a known folder rewrote the master list";
  EXPECT_EQ(std::distance(fs::directory_iterator(cache), fs::directory_iterator()), files);

  UTF16String found;
  EXPECT_EQ(FolderRegistrar::FindFolder(u"/registrar/stable///", u"mp4", found), 0u);
  EXPECT_EQ(found, mp4);
  baltrun::proplist::PropList onDisk;
  baltrun::proplist::utils::LoadPropList(U16(masterList), onDisk);
  const baltrun::proplist::PropList* entry = onDisk.FindChild("/registrar/stable#mov");
  ASSERT_NE(entry, nullptr);
  UTF16String saved;
  EXPECT_TRUE(entry->GetString(FolderRegistrar::sCacheFileName, &saved));
  EXPECT_EQ(saved, mov);
}

TEST(FolderRegistrar, UnknownFoldersAreNotFoundAndNothingIsEverUnregistered) {
  fctest::SharedCacheFolder();
  UTF16String found = u"untouched";
  EXPECT_EQ(FolderRegistrar::FindFolder(u"/registrar/never", u"mov", found), ZOR::kResultNotFound);
  EXPECT_EQ(found, u"untouched");

  const UTF16String kept = Register(u"/registrar/kept", u"mov");
  EXPECT_EQ(FolderRegistrar::UnRegisterFolder(u"/registrar/kept", u"mov"), ZOR::kResultSuccess);
  EXPECT_EQ(FolderRegistrar::FindFolder(u"/registrar/kept", u"mov", found), ZOR::kResultSuccess);
  EXPECT_EQ(found, kept);
  EXPECT_EQ(FolderRegistrar::Initialize(), ZOR::kResultSuccess);
}

// A master list is outside input: an entry naming some other file must never
// make the cache write there.
TEST(FolderRegistrar, EntriesNamingOtherFilesAreReplaced) {
  const std::string cache = fctest::SharedCacheFolder().string();
  zortest::TempFolder elsewhere;
  const std::string victim = elsewhere.Write("ZORCacheAAAAAAAA.vpc", "precious");
  const std::string foreign[] = {
      victim,
      cache + "/../ZORCacheAAAAAAAA.vpc",
      cache + "/ZORCache/../x.vpc",
      cache + "/ZORCacheAAAAAAAA.vpc.bak",
      cache + "/sub/ZORCacheAAAAAAAA.vpc",
      cache + "/ZORCacheAAAA-AAA.vpc",
      cache + "/MasterFolderList.xml",
      "relative/ZORCacheAAAAAAAA.vpc",
      "",
  };
  int n = 0;
  for (const std::string& path : foreign) {
    const UTF16String folder = U16("/registrar/foreign/" + std::to_string(n++));
    DataBase::Instance()
        .CreateChild(FolderRegistrar::GetKey(folder, u"mov").c_str())
        ->SetString(FolderRegistrar::sCacheFileName, U16(path));
    UTF16String found;
    EXPECT_EQ(FolderRegistrar::FindFolder(folder, u"mov", found), ZOR::kResultNotFound) << path;
    const UTF16String assigned = Register(folder, u"mov");
    EXPECT_NE(U8(assigned), path);
    EXPECT_TRUE(DataBase::Instance().IsCacheFilePath(assigned)) << path;
  }
  EXPECT_EQ(zortest::TempFolder::Read(victim), "precious");
}

TEST(FolderRegistrar, AMasterListThatCannotBeSavedStaysPendingUntilFlushed) {
  const std::string masterList = (fctest::SharedCacheFolder() / "MasterFolderList.xml").string();
  const std::string key = FolderRegistrar::GetKey(u"/registrar/pending", u"mov");
  const auto saved = [&] {
    if (!fs::exists(masterList)) return false;  // when this test runs first
    baltrun::proplist::PropList onDisk;
    baltrun::proplist::utils::LoadPropList(U16(masterList), onDisk);
    return onDisk.FindChild(key.c_str()) != nullptr;
  };
  UTF16String cacheFile;
  {
    os::ScopedSystemCall failing(&os::SystemCallTable::rename, +[](const char*, const char*) {
      errno = ENOSPC;
      return -1;
    });
    EXPECT_EQ(FolderRegistrar::RegisterFolder(u"/registrar/pending", u"mov", cacheFile),
              ZOR::kResultSuccess) << "the registration holds for this run";
    EXPECT_EQ(FolderRegistrar::Flush(), ZOR::kResultWriteFailed);
  }
  EXPECT_FALSE(saved());
  EXPECT_EQ(FolderRegistrar::Flush(), ZOR::kResultSuccess);
  EXPECT_TRUE(saved());
  const uint64_t inode = fctest::Inode(masterList);
  EXPECT_EQ(FolderRegistrar::Flush(), ZOR::kResultSuccess);
  EXPECT_EQ(fctest::Inode(masterList), inode) << "nothing pending, yet written again";
}

TEST(FolderRegistrar, SavingKeepsWhatAnotherProcessRegistered) {
  const std::string cache = fctest::SharedCacheFolder().string();
  zortest::TempFolder media;
  media.Write("theirs/a.mov", "a");
  const fctest::ProbeReport theirs = RunProbe(cache, media.File("theirs"), "mov");
  ASSERT_EQ(theirs.Count("result"), 0);

  Register(u"/registrar/ours", u"mov");  // saves the master list of this process
  UTF16String found;
  EXPECT_EQ(FolderRegistrar::FindFolder(U16(media.File("theirs")), u"mov", found),
            ZOR::kResultSuccess);
  EXPECT_EQ(U8(found), theirs.Get("cachefile"));
  const fctest::ProbeReport again = RunProbe(cache, media.File("theirs"), "mov");
  EXPECT_EQ(again.Get("cachefile"), theirs.Get("cachefile"));
  EXPECT_EQ(again.Count("generated"), 0);
}

// ---- In processes of their own: the database is built once per process ----

TEST(FolderRegistrarProcess, ARestartFindsTheSameCacheFile) {
  zortest::TempFolder root;
  root.Write("media/a.mov", "a");
  root.Write("media/b.mov", "b");
  const std::string cache = root.File("cache");
  const std::string media = root.File("media");

  const fctest::ProbeReport first = RunProbe(cache, media, "mov");
  ASSERT_EQ(first.status, 0);
  EXPECT_EQ(first.Count("result"), 0);
  EXPECT_EQ(first.Count("generated"), 2);
  EXPECT_EQ(fs::path(first.Get("cachefile")).parent_path(), fs::path(cache));

  const fctest::ProbeReport second = RunProbe(cache, media, "mov");
  ASSERT_EQ(second.status, 0);
  EXPECT_EQ(second.Get("cachefile"), first.Get("cachefile"));
  EXPECT_EQ(second.Count("generated"), 0) << "the restart did not use the cache file";
  EXPECT_EQ(second.Count("accepted"), 2);
}

TEST(FolderRegistrarProcess, ARegistrationThatCouldNotBeSavedIsSavedAtExit) {
  zortest::TempFolder root;
  root.Write("media/a.mov", "a");
  const std::string cache = root.File("cache");
  const fctest::ProbeReport failing =
      RunProbe(cache, root.File("media"), "mov", "--failing-renames");
  ASSERT_EQ(failing.status, 0);
  EXPECT_EQ(static_cast<uint32_t>(std::stoul(failing.Get("result"))), ZOR::kResultWriteFailed);
  ASSERT_NE(failing.Get("cachefile"), "none");

  const fctest::ProbeReport next = RunProbe(cache, root.File("media"), "mov");
  EXPECT_EQ(next.Get("cachefile"), failing.Get("cachefile")) << "the master list was not saved at exit";
  EXPECT_EQ(next.Count("generated"), 1) << "the cache file itself could never be saved";
}

TEST(FolderRegistrarProcess, AFreshCacheIsPurgedOfTemporaryFiles) {
  zortest::TempFolder root;
  root.Write("media/a.mov", "a");
  const std::string media = root.File("media");
  const std::string cache = root.File("cache");
  for (const char* name : {"stale.tmp", ".MasterFolderList.xml.Ab12Cd.tmp", "keep.txt",
                           "keep.TMP", "sub/nested.tmp"}) {
    root.Write(std::string("cache/") + name, "x");
  }
  ASSERT_EQ(RunProbe(cache, media, "mov").status, 0);
  EXPECT_FALSE(fs::exists(cache + "/stale.tmp"));
  EXPECT_FALSE(fs::exists(cache + "/.MasterFolderList.xml.Ab12Cd.tmp"));
  for (const char* kept : {"/keep.txt", "/keep.TMP", "/sub/nested.tmp"}) {
    EXPECT_TRUE(fs::exists(cache + kept)) << kept;
  }

  root.Write("cache/stale.tmp", "x");
  ASSERT_EQ(RunProbe(cache, media, "mov").status, 0);
  EXPECT_TRUE(fs::exists(cache + "/stale.tmp")) << "purged although the master list exists";
}

TEST(FolderRegistrarProcess, AMissingCacheFolderIsCreated) {
  zortest::TempFolder root;
  root.Write("media/a.mov", "a");
  const std::string cache = root.File("not/yet/cache");
  const fctest::ProbeReport report = RunProbe(cache, root.File("media"), "mov");
  ASSERT_EQ(report.status, 0);
  EXPECT_EQ(report.Count("result"), 0);
  EXPECT_EQ(fs::path(report.Get("cachefile")).parent_path(), fs::path(cache));
  EXPECT_TRUE(fs::exists(cache + "/MasterFolderList.xml"));
}

TEST(FolderRegistrarProcess, WithoutAUsableCacheFolderTheScanStillAnswers) {
  zortest::TempFolder root;
  root.Write("media/a.mov", "a");
  root.Write("media/b.mov", "b");
  root.Write("plain-file", "not a folder");
  zortest::ReadOnlyFolder readOnly(root.Path() / "readonly");
  const bool haveReadOnly = readOnly.MakeReadOnly();
  const struct Case {
    const char* name;
    std::string cache;
  } cases[] = {
      {"no cache folder", ""},
      {"a file in the way", root.File("plain-file/cache")},
      {"a read-only disk", haveReadOnly ? readOnly.Path().string() : ""},
  };
  const fs::path strayMasterList = fs::current_path() / "MasterFolderList.xml";
  const bool strayBefore = fs::exists(strayMasterList);
  for (const Case& c : cases) {
    const fctest::ProbeReport report = RunProbe(c.cache, root.File("media"), "mov");
    ASSERT_EQ(report.status, 0) << c.name;
    EXPECT_EQ(static_cast<uint32_t>(std::stoul(report.Get("result"))),
              ZOR::kResultRegistrationFailed) << c.name;
    EXPECT_EQ(report.Count("generated"), 2) << c.name;
    EXPECT_EQ(report.Count("accepted"), 2) << c.name;
    EXPECT_EQ(report.Get("cachefile"), "none") << c.name;
  }
  EXPECT_EQ(fs::exists(strayMasterList), strayBefore) << "a master list landed in the working folder";
  if (!haveReadOnly) GTEST_SKIP() << "root here can neither mount a tmpfs nor be kept out by permissions";
}

TEST(FolderRegistrarProcess, ADamagedMasterListLoadsWhatItCanAndScansStillAnswer) {
  // Each damage gets the saved master list, the offset of its second entry
  // and the key of its first.
  using Damage = std::string (*)(const std::string& text, size_t second, const std::string& key);
  const struct Case {
    const char* name;
    Damage damage;
    bool keepsFirstEntry;
  } cases[] = {
      {"truncated in the second entry",
       [](const std::string& text, size_t second, const std::string&) {
         return text.substr(0, second + 40);
       },
       true},
      {"empty", [](const std::string&, size_t, const std::string&) { return std::string(); },
       false},
      {"garbage",
       [](const std::string&, size_t, const std::string&) {
         return std::string("\x7f" "ELF\x02\x01 garbage <<");
       },
       false},
      {"wrong root",
       [](const std::string&, size_t, const std::string&) {
         return std::string("<?xml version=\"1.0\"?><plist><array/></plist>");
       },
       false},
      {"entry of the wrong kind",
       [](const std::string&, size_t, const std::string& key) {
         return "<plist version=\"1.0\"><dict><key>" + key +
                "</key><integer>5</integer></dict></plist>";
       },
       false},
  };
  for (const Case& c : cases) {
    zortest::TempFolder root;
    root.Write("media/a/1.mov", "1");
    root.Write("media/a/2.mov", "2");
    root.Write("media/b/3.mov", "3");
    const std::string cache = root.File("cache");
    const std::string a = root.File("media/a");
    const fctest::ProbeReport before = RunProbe(cache, a, "mov");
    ASSERT_EQ(RunProbe(cache, root.File("media/b"), "mov").status, 0);

    const std::string masterList = cache + "/MasterFolderList.xml";
    const std::string text = zortest::TempFolder::Read(masterList);
    const size_t second = text.find("<key>" + root.File("media/b"));
    ASSERT_NE(second, std::string::npos) << "entries are expected in key order";
    root.Write("cache/MasterFolderList.xml", c.damage(text, second, a + "#mov"));

    const fctest::ProbeReport after = RunProbe(cache, a, "mov");
    ASSERT_EQ(after.status, 0) << c.name;
    EXPECT_EQ(after.Count("result"), 0) << c.name;
    EXPECT_EQ(after.Count("accepted"), 2) << c.name;
    EXPECT_EQ(after.Get("cachefile") == before.Get("cachefile"), c.keepsFirstEntry) << c.name;
    EXPECT_EQ(after.Count("generated"), c.keepsFirstEntry ? 0 : 2) << c.name;
  }
}

}  // namespace
