/*
 * Checks how a folder and extension pair maps to one cache file, how MasterFolderList.xml saves
 * that mapping, and how both kinds of file recover from damage or outside edits. The
 * FolderRegistrar tests run in this process and share one cache folder and one database, so they
 * register folder names of their own and must pass in whatever order they run. The
 * FolderRegistrarProcess tests give RunProbe a cache folder of their own, and a second probe on
 * that folder plays the part of a restart. A probe's report carries the evidence: its result, the
 * cache file it used, and how many records it generated or accepted.
 */
#include <zorfoundation/FolderCache.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/WorkingFolder.h"
#include "foldercache/FolderCacheTestSupport.h"
#include "foundation/os/SystemCalls.h"
#include "support/SystemCallFaults.h"

namespace {

namespace fs = std::filesystem;
namespace os = ZORFoundation::os;
using DataBase = FolderRegistrar::FolderDataBase;
using baltrun::proplist::PropList;
using fctest::RunProbe;
using fctest::U16;
using fctest::U8;

// Counts the top-level entries, one for each registered key. It reads the file and not this
// process's database, so it sees what a probe saved.
size_t MasterListSize(const std::string& cache) {
  PropList list;
  baltrun::proplist::utils::LoadPropList(U16(cache + "/MasterFolderList.xml"), list);
  return list.Children().size();
}

// Uses EXPECT because an ASSERT cannot stand in a function that returns a value. After a failure
// the test goes on with whatever RegisterFolder left in cacheFile.
UTF16String Register(const UTF16String& folder, const UTF16String& extension) {
  UTF16String cacheFile;
  EXPECT_EQ(FolderRegistrar::RegisterFolder(folder, extension, cacheFile), ZOR::kResultSuccess);
  return cacheFile;
}

TEST(FolderRegistrar, KeyIsTheFolderWithoutTrailingSlashThenTheExtension) {
  // Keys are normalised as text: in "/Media/./Clips/../Takes" the dot is dropped and ".." cancels
  // "Clips", which leaves "/Media/Takes". The root keeps its only slash, ".." cannot climb above
  // it, and an empty extension adds no "#". One expected key is split after \xA9 because a hex
  // escape takes in every hex digit that follows, and the "d" of "dia" is one.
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
      {u"/Media/./Clips/../Takes", u"mov", "/Media/Takes#mov"},
      {u"/abs//path/", u"", "/abs/path"},
      {u"/..", u"mov", "/#mov"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderRegistrar::GetKey(c.folder, c.extension), c.key) << c.key;
  }
}

// Relative spellings are taken against the working folder; a link keeps its
// own name, apart from the folder it leads to.
TEST(FolderRegistrar, EverySpellingOfAFolderSharesItsCacheFileAndNoOther) {
  // Called for its effect alone: the cache folder has to be in place before the first registration
  // uses the database.
  fctest::SharedCacheFolder();
  zortest::TempFolder root;
  root.Write("a/x.mov", "x");
  root.Write("b/x.mov", "x");
  fs::create_directory_symlink(root.File("a"), root.File("link"));
  UTF16String a;
  {
    // Lasts to the end of the block, so the relative spellings below start from a, while the
    // registration after the block shows that the absolute path leads to the same cache file from
    // elsewhere.
    const zortest::WorkingFolder in(root.File("a"));
    a = Register(u".", u"mov");
    for (const std::string& spelling : {std::string("./"), std::string("../a"),
                                        std::string("../a/../a/"), root.Path().string() + "//a/",
                                        root.Path().string() + "/a/."}) {
      EXPECT_EQ(Register(U16(spelling), u"mov"), a) << spelling;
    }
    // The key holds the absolute path, not the "." that was passed in. Otherwise two processes in
    // different working folders would share one entry for different folders.
    EXPECT_EQ(FolderRegistrar::GetKey(u".", u"mov"), root.File("a") + "#mov");
    EXPECT_NE(Register(u"../b", u"mov"), a);
    // If links were resolved, this key would become that of a and the two cache files would be the
    // same.
    EXPECT_NE(Register(u"../link", u"mov"), a);
  }
  EXPECT_EQ(Register(U16(root.File("a")), u"mov"), a);
}

TEST(FolderRegistrar, EachFolderAndExtensionKeepsOneCacheFile) {
  const fs::path& cache = fctest::SharedCacheFolder();
  // Registered with a trailing slash here and without one further down, so the repeat also depends
  // on the normalised key.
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
  // A save puts a new file in place by rename, which gives the path another inode. An unchanged
  // inode therefore shows that the list was not written, which comparing the contents could not
  // show.
  const uint64_t inode = fctest::Inode(masterList);
  // Counts what lies directly in the cache folder, so that a second cache file made for a known
  // folder would be noticed even if the first one's name were returned.
  const size_t files = std::distance(fs::directory_iterator(cache), fs::directory_iterator());
  EXPECT_EQ(Register(u"/registrar/stable", u"mov"), mov);
  EXPECT_EQ(fctest::Inode(masterList), inode) << "a known folder rewrote the master list";
  EXPECT_EQ(std::distance(fs::directory_iterator(cache), fs::directory_iterator()), files);

  UTF16String found;
  EXPECT_EQ(FolderRegistrar::FindFolder(u"/registrar/stable///", u"mp4", found), 0u);
  EXPECT_EQ(found, mp4);
  // Loaded from disk, because the database would also answer from memory for an entry that was
  // never saved.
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
  // A marker value: a failed search must leave the caller's string as it was.
  UTF16String found = u"untouched";
  EXPECT_EQ(FolderRegistrar::FindFolder(u"/registrar/never", u"mov", found), ZOR::kResultNotFound);
  EXPECT_EQ(found, u"untouched");

  const UTF16String kept = Register(u"/registrar/kept", u"mov");
  // Unregistering reports success but keeps the entry, so the same cache file is still found
  // afterwards. Callers cannot use it to give a folder a new cache file.
  EXPECT_EQ(FolderRegistrar::UnRegisterFolder(u"/registrar/kept", u"mov"), ZOR::kResultSuccess);
  EXPECT_EQ(FolderRegistrar::FindFolder(u"/registrar/kept", u"mov", found), ZOR::kResultSuccess);
  EXPECT_EQ(found, kept);
  // Initialize must also succeed when the database is already in use.
  EXPECT_EQ(FolderRegistrar::Initialize(), ZOR::kResultSuccess);
}

// A master list is outside input: an entry naming some other file must never
// make the cache write there.
TEST(FolderRegistrar, EntriesNamingOtherFilesAreReplaced) {
  const std::string cache = fctest::SharedCacheFolder().string();
  zortest::TempFolder elsewhere;
  const std::string victim = elsewhere.Write("ZORCacheAAAAAAAA.vpc", "precious");
  // These paths break the form of a cache file path in different ways: another folder, a way out
  // through "..", a subfolder, an added suffix, or a character that the name does not allow. The
  // one with "/ZORCache/../x.vpc" starts with the right prefix and ends with the right suffix, so
  // comparing only the two ends of the string would let it through.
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
    // Each path gets a folder of its own, /registrar/foreign/0, then 1 and so on, so that a cache
    // file assigned in one round cannot answer for the next.
    const UTF16String folder = U16("/registrar/foreign/" + std::to_string(n++));
    // Puts the entry straight into the database, past RegisterFolder, which would choose the path
    // itself.
    DataBase::Instance()
        .CreateChild(FolderRegistrar::GetKey(folder, u"mov").c_str())
        ->SetString(FolderRegistrar::sCacheFileName, U16(path));
    UTF16String found;
    // An entry with an unusable path counts as absent. That is what lets the registration below
    // assign a new cache file in its place.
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
  // Reads the file anew on each call, so it tells what has reached the disk and not what the
  // database holds.
  const auto saved = [&] {
    if (!fs::exists(masterList)) return false;  // when this test runs first
    baltrun::proplist::PropList onDisk;
    baltrun::proplist::utils::LoadPropList(U16(masterList), onDisk);
    return onDisk.FindChild(key.c_str()) != nullptr;
  };
  UTF16String cacheFile;
  {
    // Fails the last step of a save as a full disk would, until the end of the block. The plus
    // sign turns the lambda into the plain function pointer that the system call table holds.
    os::ScopedSystemCall failing(&os::SystemCallTable::rename, +[](const char*, const char*) {
      errno = ENOSPC;
      return -1;
    });
    EXPECT_EQ(FolderRegistrar::RegisterFolder(u"/registrar/pending", u"mov", cacheFile),
              ZOR::kResultSuccess) << "the registration holds for this run";
    // RegisterFolder hides the failed save, so Flush is where a caller learns that the list is not
    // on disk.
    EXPECT_EQ(FolderRegistrar::Flush(), ZOR::kResultWriteFailed);
  }
  // Renames work again here, yet the entry stays off the disk until the next Flush tries once
  // more.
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
  // Another process adds its entry to the shared cache folder, behind the back of a database that
  // earlier tests may already have built here.
  const fctest::ProbeReport theirs = RunProbe(cache, media.File("theirs"), "mov");
  ASSERT_EQ(theirs.Count("result"), 0);

  // This save has to merge with the list on disk. Writing out only what this process knows would
  // drop the other entry, and both checks below would fail.
  Register(u"/registrar/ours", u"mov");  // saves the master list of this process
  UTF16String found;
  EXPECT_EQ(FolderRegistrar::FindFolder(U16(media.File("theirs")), u"mov", found),
            ZOR::kResultSuccess);
  EXPECT_EQ(U8(found), theirs.Get("cachefile"));
  const fctest::ProbeReport again = RunProbe(cache, media.File("theirs"), "mov");
  EXPECT_EQ(again.Get("cachefile"), theirs.Get("cachefile"));
  // Zero generated records show that the other process's cache file kept its contents as well as
  // its name.
  EXPECT_EQ(again.Count("generated"), 0);
}

// Entries of a master list written by another program or an older version:
// each is used only when it can be placed and names a file of the cache
// folder that no other folder owns.
// A master-list entry as another program could write it.
std::string Entry(const std::string& key, const std::string& cacheFile) {
  // Key and path go in without XML escaping, so neither may contain "&" or "<".
  return "<key>" + key + "</key><dict><key>CacheFile</key><string>" + cacheFile +
         "</string></dict>";
}

std::string MasterListOf(const std::string& entries) {
  return "<plist version=\"1.0\"><dict>" + entries + "</dict></plist>";
}

TEST(FolderRegistrarProcess, MasterListEntriesThatCannotBeTrustedAreDropped) {
  // The folders a and b, b's cache file, a file outside the cache folder and
  // one inside it.
  struct Paths {
    std::string a, b, theirs, victim, inside;
  };
  // The entries are built by functions because the paths exist only once the loop has made its
  // temporary folder. In the second case a and b both claim b's cache file, and only b may keep
  // it.
  const struct Case {
    const char* name;
    std::string (*entries)(const Paths&);
  } cases[] = {
      {"a cache file of the right name outside the cache folder",
       [](const Paths& p) { return Entry(p.a + "#mov", p.victim); }},
      {"another folder's cache file",
       [](const Paths& p) { return Entry(p.a + "#mov", p.theirs) + Entry(p.b + "#mov", p.theirs); }},
      {"a relative key",
       [](const Paths& p) { return Entry("media/a#mov", p.inside) + Entry(p.b + "#mov", p.theirs); }},
  };
  for (const Case& c : cases) {
    zortest::TempFolder root;
    root.Write("media/a/1.mov", "1");
    root.Write("media/b/2.mov", "2");
    const std::string cache = root.File("cache");
    const std::string b = root.File("media/b");
    // A braced list is evaluated from left to right, so the probe has registered b before the two
    // files are written. The victim has a valid cache file name, which leaves its folder as the
    // only thing wrong with it.
    const Paths p{root.File("media/a"), b, RunProbe(cache, b, "mov").Get("cachefile"),
                  root.Write("elsewhere/ZORCacheAAAAAAAA.vpc", "precious"),
                  root.Write("cache/ZORCacheBBBBBBBB.vpc", "")};
    // Replaces the list that the probe for b has just saved, so it must come after that probe.
    root.Write("cache/MasterFolderList.xml", MasterListOf(c.entries(p)));

    const fctest::ProbeReport report = RunProbe(cache, p.a, "mov");
    EXPECT_EQ(report.Result(), 0u) << c.name;
    // Folder a holds one movie, and its record has to be generated because no usable cache file
    // belongs to a.
    EXPECT_EQ(report.Count("generated"), 1) << c.name;
    EXPECT_NE(report.Get("cachefile"), p.victim) << c.name;
    EXPECT_NE(report.Get("cachefile"), p.theirs) << c.name;
    EXPECT_EQ(zortest::TempFolder::Read(p.victim), "precious") << c.name;
    // The first case lists no entry for b at all, and still b must get its old cache file back
    // with its records in it.
    const fctest::ProbeReport owner = RunProbe(cache, p.b, "mov");
    EXPECT_EQ(owner.Count("generated"), 0) << c.name << ": b's records were touched";
    EXPECT_EQ(owner.Get("cachefile"), p.theirs) << c.name;
    // The dropped entries must also be gone from the saved list, or the next process would meet
    // them again.
    const std::string masterList = zortest::TempFolder::Read(cache + "/MasterFolderList.xml");
    EXPECT_EQ(masterList.find(p.victim), std::string::npos) << c.name;
    EXPECT_EQ(masterList.find("<key>media/a#mov"), std::string::npos) << c.name;
  }
}

// A cache file names the key it belongs to: a master list that hands it to
// another folder cannot make that folder read or write it.
TEST(FolderRegistrarProcess, ACacheFileOwnedByAnotherFolderIsLeftAlone) {
  zortest::TempFolder root;
  root.Write("media/a/1.mov", "1");
  root.Write("media/b/2.mov", "2");
  const std::string cache = root.File("cache");
  const std::string a = root.File("media/a"), b = root.File("media/b");
  const std::string theirs = RunProbe(cache, b, "mov").Get("cachefile");
  const std::string before = zortest::TempFolder::Read(theirs);
  // The list now holds a's entry and none for b, so nothing in it reveals a conflict. The true
  // owner can be known only from the key inside the cache file.
  root.Write("cache/MasterFolderList.xml", MasterListOf(Entry(a + "#mov", theirs)));
  const fctest::ProbeReport report = RunProbe(cache, a, "mov");
  EXPECT_EQ(report.Result(), 0u);
  EXPECT_NE(report.Get("cachefile"), theirs);
  EXPECT_EQ(zortest::TempFolder::Read(theirs), before) << "another folder's cache file was written";
  // The list no longer names b's file when a is scanned, so b gets it back through the key stored
  // in it.
  const fctest::ProbeReport again = RunProbe(cache, b, "mov");
  EXPECT_EQ(again.Get("cachefile"), theirs) << "the owner's registration did not come back";
  EXPECT_EQ(again.Count("generated"), 0);
}

TEST(FolderRegistrarProcess, ASearchSavesTheMasterListOnceForAllItsFolders) {
  zortest::TempFolder root;
  for (int f = 0; f < 20; ++f) root.Write("media/" + std::to_string(f) + "/a.mov", "a");
  const std::string cache = root.File("cache");
  fs::create_directories(cache);
  // A list without entries is put there first so that there is an inode to compare with after the
  // search.
  root.Write("cache/MasterFolderList.xml", MasterListOf(""));
  const uint64_t before = fctest::Inode(cache + "/MasterFolderList.xml");
  const fctest::ProbeReport report =
      RunProbe(cache, root.File("media"), "mov", {"--recursive", "--count-master-list-saves"});
  EXPECT_EQ(report.Result(), 0u);
  EXPECT_EQ(report.Count("generated"), 20);
  // Twenty new folders and one save: registrations made during a search are gathered, not written
  // one by one.
  EXPECT_EQ(report.Count("masterlistsaves"), 1);
  EXPECT_NE(fctest::Inode(cache + "/MasterFolderList.xml"), before);
  // The media folder itself holds no movie, only the twenty subfolders, so it adds no entry and
  // the count is not 21.
  EXPECT_EQ(MasterListSize(cache), 20u);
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
  // Both records must come from the cache file: nothing is generated, yet two files are accepted.
  EXPECT_EQ(second.Count("generated"), 0) << "the restart did not use the cache file";
  EXPECT_EQ(second.Count("accepted"), 2);
}

TEST(FolderRegistrarProcess, ARegistrationThatCouldNotBeSavedIsSavedAtExit) {
  zortest::TempFolder root;
  root.Write("media/a.mov", "a");
  const std::string cache = root.File("cache");
  // With renames failing, neither the cache file nor the master list can be saved during the scan.
  // The probe still names the cache file it was assigned.
  const fctest::ProbeReport failing =
      RunProbe(cache, root.File("media"), "mov", {"--failing-renames"});
  ASSERT_EQ(failing.status, 0);
  EXPECT_EQ(static_cast<uint32_t>(std::stoul(failing.Get("result"))), ZOR::kResultWriteFailed);
  ASSERT_NE(failing.Get("cachefile"), "none");

  // A new process gets the same name only if the entry reached the disk when the failing one
  // ended. The movie's record is generated again because the entry was saved but the records were
  // not.
  const fctest::ProbeReport next = RunProbe(cache, root.File("media"), "mov");
  EXPECT_EQ(next.Get("cachefile"), failing.Get("cachefile")) << "the master list was not saved at exit";
  EXPECT_EQ(next.Count("generated"), 1) << "the cache file itself could never be saved";
}

// Whether or not a master list exists, a process that uses the cache folder
// removes what interrupted saves left directly in it.
TEST(FolderRegistrarProcess, LeftOverTemporaryFilesAreRemoved) {
  zortest::TempFolder root;
  root.Write("media/a.mov", "a");
  const std::string media = root.File("media");
  const std::string cache = root.File("cache");
  // What marks a leftover is the lower-case ending ".tmp" directly in the cache folder. The kept
  // files have another ending, an upper-case one, or lie in a subfolder.
  const char* leftOvers[] = {"stale.tmp", ".MasterFolderList.xml.Ab12Cd.tmp",
                             ".ZORCacheAAAAAAAA.vpc.Xy34Zw.tmp"};
  const char* kept[] = {"keep.txt", "keep.TMP", "sub/nested.tmp"};
  // The first run starts without a master list. The second finds the one saved by the first, so
  // the cleaning is seen on both paths.
  for (int run = 0; run < 2; ++run) {
    for (const char* name : leftOvers) root.Write(std::string("cache/") + name, "x");
    for (const char* name : kept) root.Write(std::string("cache/") + name, "x");
    ASSERT_EQ(RunProbe(cache, media, "mov").status, 0);
    for (const char* name : leftOvers) {
      EXPECT_FALSE(fs::exists(cache + "/" + name)) << name << (run ? " with" : " without")
                                                    << " a master list";
    }
    for (const char* name : kept) EXPECT_TRUE(fs::exists(cache + "/" + name)) << name;
  }
}

TEST(FolderRegistrarProcess, AMissingCacheFolderIsCreated) {
  zortest::TempFolder root;
  root.Write("media/a.mov", "a");
  // Three levels are missing, so creating just the last one would not be enough.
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
  // False where no read-only folder can be made. The third case then runs with the same path as
  // the first, and the test is marked as skipped at its end.
  const bool haveReadOnly = readOnly.MakeReadOnly();
  const struct Case {
    const char* name;
    std::string cache;
  } cases[] = {
      {"no cache folder", ""},
      {"a file in the way", root.File("plain-file/cache")},
      {"a read-only disk", haveReadOnly ? readOnly.Path().string() : ""},
  };
  // A list path built from an empty folder could end up in the working folder. The state before is
  // noted because a file of that name may already be there.
  const fs::path strayMasterList = fs::current_path() / "MasterFolderList.xml";
  const bool strayBefore = fs::exists(strayMasterList);
  for (const Case& c : cases) {
    const fctest::ProbeReport report = RunProbe(c.cache, root.File("media"), "mov");
    ASSERT_EQ(report.status, 0) << c.name;
    EXPECT_EQ(static_cast<uint32_t>(std::stoul(report.Get("result"))),
              ZOR::kResultRegistrationFailed) << c.name;
    // Registration fails, but the scan still generates and accepts both movies. Only the saving of
    // the work is lost.
    EXPECT_EQ(report.Count("generated"), 2) << c.name;
    EXPECT_EQ(report.Count("accepted"), 2) << c.name;
    EXPECT_EQ(report.Get("cachefile"), "none") << c.name;
  }
  EXPECT_EQ(fs::exists(strayMasterList), strayBefore) << "a master list landed in the working folder";
  // Comes last so that the checks of the other cases have run before the skip is reported.
  if (!haveReadOnly) GTEST_SKIP() << "root here can neither mount a tmpfs nor be kept out by permissions";
}

// A damaged master list loads what it can; the cache files it lost name
// their keys, so they are registered again and nothing is regenerated.
TEST(FolderRegistrarProcess, ADamagedMasterListHealsFromTheCacheFiles) {
  using Damage = std::string (*)(const std::string& text, const std::string& key);
  const struct Case {
    const char* name;
    Damage damage;
  } cases[] = {
      {"truncated in its first entry",
       [](const std::string& text, const std::string& key) {
         // Cuts inside the key: the end of it, "/media/a#mov", is already twelve characters long,
         // so ten characters from its start cannot reach the closing tag.
         return text.substr(0, text.find(key) + 10);
       }},
      {"empty", [](const std::string&, const std::string&) { return std::string(); }},
      {"garbage",
       [](const std::string&, const std::string&) {
         // The literal is split because "E" is a hex digit and would be taken into the escape
         // \x7f.
         return std::string("\x7f" "ELF\x02\x01 garbage <<");
       }},
      {"wrong root",
       [](const std::string&, const std::string&) {
         return std::string("<?xml version=\"1.0\"?><plist><array/></plist>");
       }},
      {"entry of the wrong kind",
       [](const std::string&, const std::string& key) {
         return "<plist version=\"1.0\"><dict><key>" + key +
                "</key><integer>5</integer></dict></plist>";
       }},
      {"nested 300 levels deep",
       [](const std::string& text, const std::string&) {
         std::string deep;
         for (int i = 0; i < 300; ++i) deep += "<key>k</key><dict>";
         for (int i = 0; i < 300; ++i) deep += "</dict>";
         // Six is the length of "<dict>", so the nested levels go in as the first content of the
         // root dictionary and the real entries follow them.
         const size_t root = text.find("<dict>") + 6;
         return text.substr(0, root) + deep + text.substr(root);
       }},
  };
  for (const Case& c : cases) {
    zortest::TempFolder root;
    root.Write("media/a/1.mov", "1");
    root.Write("media/a/2.mov", "2");
    root.Write("media/b/3.mov", "3");
    const std::string cache = root.File("cache");
    const std::string a = root.File("media/a");
    // Taken while the list is whole, to have the name that a must get back after the damage.
    const fctest::ProbeReport before = RunProbe(cache, a, "mov");
    ASSERT_EQ(RunProbe(cache, root.File("media/b"), "mov").status, 0);

    const std::string masterList = cache + "/MasterFolderList.xml";
    root.Write("cache/MasterFolderList.xml",
               c.damage(zortest::TempFolder::Read(masterList), a + "#mov"));

    const fctest::ProbeReport after = RunProbe(cache, a, "mov");
    ASSERT_EQ(after.status, 0) << c.name;
    EXPECT_EQ(after.Result(), 0u) << c.name;
    EXPECT_EQ(after.Count("accepted"), 2) << c.name;
    EXPECT_EQ(after.Get("cachefile"), before.Get("cachefile")) << c.name;
    EXPECT_EQ(after.Count("generated"), 0) << c.name;
    PropList healed;
    EXPECT_NO_THROW(baltrun::proplist::utils::LoadPropList(U16(masterList), healed)) << c.name;
    // Folder b was not scanned since the damage, so this shows that healing a did not cost b its
    // cache file.
    EXPECT_EQ(RunProbe(cache, root.File("media/b"), "mov").Count("generated"), 0) << c.name;
  }
}

// Cache files damaged in these ways load what they can; the next scan
// regenerates the rest and saves a whole file, and the scan after it answers
// every file from the cache.
TEST(FolderRegistrarProcess, ADamagedCacheFileHealsInOneScan) {
  using Damage = std::string (*)(const std::string& text);
  // The last number is the most records a scan may have to generate. Cutting at "3.mov" leaves the
  // records of 1.mov and 2.mov whole, so one is enough there, while an empty file loses all three.
  const struct Case {
    const char* name;
    Damage damage;
    int regenerated;
  } cases[] = {
      {"truncated", [](const std::string& text) { return text.substr(0, text.find("3.mov")); }, 1},
      {"empty", [](const std::string&) { return std::string(); }, 3},
      {"nested 300 levels deep",
       [](const std::string& text) {
         std::string deep;
         for (int i = 0; i < 300; ++i) deep += "<key>k</key><dict>";
         for (int i = 0; i < 300; ++i) deep += "</dict>";
         // The inner search finds the name 1.mov and the outer one the first dictionary after it,
         // so the nesting lands inside that movie's record and not at the root.
         const size_t record = text.find("<dict>", text.find("1.mov")) + 6;
         return text.substr(0, record) + deep + text.substr(record);
       },
       3},
  };
  for (const Case& c : cases) {
    zortest::TempFolder root;
    for (const char* name : {"1.mov", "2.mov", "3.mov"}) root.Write(std::string("media/") + name, name);
    const std::string cache = root.File("cache");
    const std::string media = root.File("media");
    const std::string cacheFile = RunProbe(cache, media, "mov").Get("cachefile");
    // Write takes a path relative to the temporary folder, so only the file name of the absolute
    // cache path is used.
    root.Write("cache/" + fs::path(cacheFile).filename().string(),
               c.damage(zortest::TempFolder::Read(cacheFile)));

    const fctest::ProbeReport healing = RunProbe(cache, media, "mov");
    EXPECT_EQ(healing.Result(), 0u) << c.name;
    EXPECT_EQ(healing.Count("accepted"), 3) << c.name;
    // An upper limit and not an exact count: a loader that rescues more of the damaged file also
    // passes.
    EXPECT_LE(healing.Count("generated"), c.regenerated) << c.name;
    PropList healed;
    EXPECT_NO_THROW(baltrun::proplist::utils::LoadPropList(U16(cacheFile), healed)) << c.name;
    const fctest::ProbeReport healed2 = RunProbe(cache, media, "mov");
    EXPECT_EQ(healed2.Count("generated"), 0) << c.name;
    // The healed file keeps its name, so the damage did not lead to a new registration.
    EXPECT_EQ(healed2.Get("cachefile"), cacheFile) << c.name;
  }
}

}  // namespace
