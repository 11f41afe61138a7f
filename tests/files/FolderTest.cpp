/*
 * Checks folder listings, filtered recursive walks, the creation of folder chains and the free
 * space query against real temporary folders. The FolderTree fixture builds one tree of files,
 * empty folders and links for each of its tests, and its helpers turn UTF-16 results back into
 * UTF-8 for comparison. The remaining tests make smaller trees of their own. Faults are injected
 * by replacing readdir or mkdir in the system call table for a scope; the replacements forward to
 * DefaultSystemCalls for the calls that should succeed.
 */
#include <zorfoundation/Files.h>

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/os/SystemCalls.h"
#include "files/WorkingFolder.h"
#include "support/TempFolder.h"

using Korvanta::FileUtils::Folder;
namespace fs = std::filesystem;

namespace {

UTF16String U16(const std::string& text) { return baltrun::utility::UTF8to16(text); }

// Directory order is unspecified, so both sides of a comparison are sorted first. Duplicates stay,
// so an item listed twice still fails the test.
std::vector<std::string> Sorted(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  return items;
}

// A tree with hidden files, links (one back to the root), nested empty
// folders and mixed-case extensions:
//   a.txt  B.TXT  .hidden  xabcx.dat  noext
//   link-file -> a.txt   link-root -> .   dangling -> missing
//   sub1/c.txt  sub1/deep/d.txt  sub1/deep/link-up -> ..
//   sub2/  sub2/emptychild/
//   sub3/e.Txt
class FolderTree : public ::testing::Test {
 protected:
  // Write has to make parent folders itself, since sub1 does not exist when "sub1/c.txt" is
  // written. sub2 holds no file and is therefore created explicitly.
  void SetUp() override {
    for (const char* file : {"a.txt", "B.TXT", ".hidden", "xabcx.dat", "noext", "sub1/c.txt",
                             "sub1/deep/d.txt", "sub3/e.Txt"}) {
      temp_.Write(file, "x");
    }
    fs::create_directories(Root() / "sub2/emptychild");
    fs::create_symlink("a.txt", Root() / "link-file");
    // This link leads back to the folder that holds it, so a walk that followed links would meet
    // the same tree again at every level.
    fs::create_symlink(".", Root() / "link-root");
    fs::create_symlink("missing", Root() / "dangling");
    fs::create_symlink("..", Root() / "sub1/deep/link-up");
  }

  const fs::path& Root() const { return temp_.Path(); }
  std::string Item(const std::string& name) const { return temp_.File(name); }
  std::vector<std::string> Items(std::initializer_list<const char*> names) const {
    std::vector<std::string> items;
    for (const char* name : names) items.push_back(Item(name));
    return items;
  }
  Folder RootFolder() const { return Folder(U16(Root().string())); }

  static std::vector<std::string> Paths(const std::vector<UTF16String>& files) {
    std::vector<std::string> paths;
    for (const UTF16String& file : files) paths.push_back(baltrun::utility::UTF16to8(file));
    return paths;
  }
  static std::vector<std::string> Paths(const std::vector<Folder>& folders) {
    std::vector<std::string> paths;
    for (const Folder& folder : folders) {
      paths.push_back(baltrun::utility::UTF16to8(folder.GetFullPath()));
    }
    return paths;
  }

  zortest::TempFolder temp_;
};

// A readdir of a file system that does not fill in the item type.
struct dirent* UntypedReaddir(DIR* dir) {
  struct dirent* entry = ZORFoundation::os::DefaultSystemCalls().readdir(dir);
  if (entry != nullptr) entry->d_type = DT_UNKNOWN;
  return entry;
}

}  // namespace

TEST_F(FolderTree, DirectListingHasHiddenFilesAndNoLinks) {
  for (bool typed : {true, false}) {
    // The optional belongs to one loop pass, so the override is installed for the untyped pass
    // only and is destroyed with it.
    std::optional<ZORFoundation::os::ScopedSystemCall<struct dirent* (*)(DIR*)>> untyped;
    if (!typed) untyped.emplace(&ZORFoundation::os::SystemCallTable::readdir, &UntypedReaddir);
    // The stale entries must be gone afterwards: this two-argument listing replaces the contents
    // of its outputs.
    std::vector<UTF16String> files{u"stale"};
    std::vector<Folder> folders{Folder(u"stale")};
    RootFolder().GetContainedFileAndFolderList(files, folders);
    EXPECT_EQ(Sorted(Paths(files)),
              Sorted(Items({"a.txt", "B.TXT", ".hidden", "xabcx.dat", "noext"})))
        << (typed ? "typed" : "untyped");
    EXPECT_EQ(Sorted(Paths(folders)), Sorted(Items({"sub1", "sub2", "sub3"})));
  }
}

TEST_F(FolderTree, ItemsAreJoinedWithOneSlash) {
  std::vector<UTF16String> files;
  std::vector<Folder> folders;
  Folder(U16(Item("sub1") + "//")).GetContainedFileAndFolderList(files, folders);
  EXPECT_EQ(Paths(files), Items({"sub1/c.txt"}));
  EXPECT_EQ(Paths(folders), Items({"sub1/deep"}));

  // Listing the root must give "/tmp" and not "//tmp". This relies on /tmp being a real folder on
  // the machine, as links are not listed.
  Folder(u"/").GetContainedFileAndFolderList(files, folders);
  EXPECT_TRUE(std::any_of(folders.begin(), folders.end(),
                          [](const Folder& folder) { return folder.GetFullPath() == u"/tmp"; }));
}

TEST(FolderPath, PathOfATemporaryFolderOutlivesIt) {
  const UTF16String path = u"/media/" + UTF16String(64, u'f');  // long enough to live on the heap
  UTF16String walked;
  // The temporary Folder is destroyed before the loop body runs, so the path must not refer to
  // memory it owned.
  for (char16_t unit : Folder(path).GetFullPath()) walked.push_back(unit);
  EXPECT_EQ(walked, path);
}

TEST_F(FolderTree, ListingAFileOrAMissingPathGivesNothing) {
  // The outputs are emptied even when there is nothing to list. link-file exists but leads to a
  // file, so it gives nothing either.
  for (const char* path : {"a.txt", "missing", "link-file", "dangling"}) {
    std::vector<UTF16String> files{u"stale"};
    std::vector<Folder> folders{Folder(u"stale")};
    Folder(U16(Item(path))).GetContainedFileAndFolderList(files, folders);
    EXPECT_TRUE(files.empty()) << path;
    EXPECT_TRUE(folders.empty()) << path;
  }
}

TEST_F(FolderTree, LinkToAFolderIsListedThroughButNeverEntered) {
  std::vector<UTF16String> files;
  std::vector<Folder> folders;
  // Links are skipped as items of a listing, but a link given as the starting folder is resolved.
  // The counts match the direct listing of the root: five files and three folders.
  Folder(U16(Item("link-root"))).GetContainedFileAndFolderList(files, folders);
  EXPECT_EQ(files.size(), 5u);  // the folder a link names can be listed by that name
  EXPECT_EQ(folders.size(), 3u);
}

TEST_F(FolderTree, FilteredListingsByTitleExtensionAndDepth) {
  struct Case {
    const char16_t* pattern;
    const char* extension;
    bool recursive;
    std::vector<std::string> files;    // sorted
    std::vector<std::string> folders;  // sorted
  };
  // The pattern is found anywhere in the title regardless of case ("ABC" matches xabcx), whereas
  // the extension includes its dot and must match in case. A null extension accepts any file; an
  // empty one selects noext, the only name without a dot. A flat listing returns all direct
  // subfolders whether or not they hold a match. A recursive one drops those that gave none: for
  // ".txt", sub1 and sub1/deep stay, while sub2 and sub3, which has only e.Txt, go.
  const Case cases[] = {
      {nullptr, ".txt", true, Items({"a.txt", "sub1/c.txt", "sub1/deep/d.txt"}),
       Items({"sub1", "sub1/deep"})},
      {nullptr, ".TXT", false, Items({"B.TXT"}), Items({"sub1", "sub2", "sub3"})},
      {u"ABC", nullptr, false, Items({"xabcx.dat"}), Items({"sub1", "sub2", "sub3"})},
      {u"nothing", nullptr, true, {}, {}},
      {u"E", ".Txt", true, Items({"sub3/e.Txt"}), Items({"sub3"})},
      {u"", "", false, Items({"noext"}), Items({"sub1", "sub2", "sub3"})},
      {nullptr, nullptr, true,
       Items({"a.txt", "B.TXT", ".hidden", "xabcx.dat", "noext", "sub1/c.txt", "sub1/deep/d.txt",
              "sub3/e.Txt"}),
       Items({"sub1", "sub1/deep", "sub3"})},
  };
  for (const Case& c : cases) {
    std::vector<UTF16String> files;
    std::vector<Folder> folders;
    // The cast keeps a null extension null, so it still means any extension.
    RootFolder().GetContainedFileAndFolderList(
        c.pattern, reinterpret_cast<const unsigned char*>(c.extension), files, folders,
        c.recursive);
    const std::string label = std::string(c.extension ? c.extension : "(any)") +
                              (c.recursive ? " recursive" : " flat");
    EXPECT_EQ(Sorted(Paths(files)), Sorted(c.files)) << label;
    EXPECT_EQ(Sorted(Paths(folders)), Sorted(c.folders)) << label;
  }
}

TEST(FolderOrder, SubfoldersFilesComeFirstAndFoldersFollowTheirDescendants) {
  zortest::TempFolder temp;
  // Each folder holds at most one file and one subfolder, so the result order does not depend on
  // readdir and can be compared unsorted.
  for (const char* file : {"f0.x", "s/f1.x", "s/t/f2.x", "s/t/u/f3.y"}) temp.Write(file, "");
  // Unlike the two-argument listing, this overload appends, so the entries already present must
  // stay in front.
  std::vector<UTF16String> files{u"kept"};
  std::vector<Folder> folders{Folder(u"kept")};
  Folder(U16(temp.Path().string()))
      .GetContainedFileAndFolderList(nullptr, reinterpret_cast<const unsigned char*>(".x"), files,
                                     folders, true);
  // The walk goes down before it takes a folder's own files: f2.x from s/t, then f1.x from s, then
  // f0.x.
  const std::vector<UTF16String> expectedFiles{u"kept", U16(temp.File("s/t/f2.x")),
                                               U16(temp.File("s/f1.x")), U16(temp.File("f0.x"))};
  EXPECT_EQ(files, expectedFiles);
  ASSERT_EQ(folders.size(), 3u);  // s/t/u gave no file
  EXPECT_EQ(folders[0].GetFullPath(), u"kept");
  EXPECT_EQ(folders[1].GetFullPath(), U16(temp.File("s/t")));
  EXPECT_EQ(folders[2].GetFullPath(), U16(temp.File("s")));

  std::vector<UTF16String> objects;
  Folder(U16(temp.Path().string()))
      .GetDynamicLoadObjects(nullptr, reinterpret_cast<const unsigned char*>(".x"), objects, true);
  // Files and folders share one list here: first all files in walk order, then the folders,
  // deepest first.
  const std::vector<UTF16String> expectedObjects{
      U16(temp.File("s/t/f2.x")), U16(temp.File("s/f1.x")), U16(temp.File("f0.x")),
      U16(temp.File("s/t")), U16(temp.File("s"))};
  EXPECT_EQ(objects, expectedObjects);
}

TEST(FolderLimits, ItemWhosePathReachesTheReadBackLimitEndsTheWalk) {
  zortest::TempFolder temp;
  // Each step adds 101 bytes, so a temporary path shorter than 900 ends up between 900 and 1000
  // bytes. That leaves 23 to 123 bytes for the file name, within the usual limit of 255 for one
  // name.
  std::string folder = temp.Path().string();
  while (folder.size() < 900) folder += "/" + std::string(100, 'd');
  fs::create_directories(folder);
  const std::string longName(1023 - folder.size(), 'n');  // folder + "/" + name = 1024 bytes
  temp.Write(fs::relative(folder + "/" + longName, temp.Path()).string(), "");

  std::vector<UTF16String> files;
  std::vector<Folder> folders;
  Folder(U16(folder)).GetContainedFileAndFolderList(files, folders);
  EXPECT_TRUE(files.empty());

  // Dropping one character from the name brings the path to 1023 bytes, and the same folder now
  // lists its file. The pair of checks pins the limit to the exact byte.
  fs::rename(folder + "/" + longName, folder + "/" + longName.substr(1));  // 1023 bytes: fits
  Folder(U16(folder)).GetContainedFileAndFolderList(files, folders);
  EXPECT_EQ(files.size(), 1u);
}

namespace {
// A readdir that fails with EIO in place of the item after the first
// `gItemsBeforeError` items (`.` and `..` do not count).
int gItemsBeforeError = 0;
struct dirent* FailingReaddir(DIR* dir) {
  struct dirent* entry = ZORFoundation::os::DefaultSystemCalls().readdir(dir);
  if (entry == nullptr || entry->d_name[0] == '.') return entry;
  if (gItemsBeforeError-- <= 0) {
    // readdir returns null both at the end of a folder and on error; errno is what tells them
    // apart.
    errno = EIO;
    return nullptr;
  }
  return entry;
}
}  // namespace

TEST(FolderFaults, ReadErrorKeepsWhatWasGathered) {
  zortest::TempFolder temp;
  for (const char* file : {"1", "2", "3", "4", "5", "6"}) temp.Write(file, "");
  // Calls for real items see 3, 2 and 1 and succeed; the fourth sees 0 and fails. Which three
  // files arrive depends on the folder order, so only their number is checked.
  gItemsBeforeError = 3;
  ZORFoundation::os::ScopedSystemCall fail(&ZORFoundation::os::SystemCallTable::readdir,
                                           &FailingReaddir);
  std::vector<UTF16String> files;
  std::vector<Folder> folders;
  Folder(U16(temp.Path().string())).GetContainedFileAndFolderList(files, folders);
  EXPECT_EQ(files.size(), 3u);
}

TEST(FolderOnDisk, TestsAreTrueOnlyForFolders) {
  zortest::TempFolder temp;
  temp.Write("file", "");
  fs::create_symlink(temp.Path(), temp.Path() / "link");
  EXPECT_TRUE(Folder::IsFolder(U16(temp.Path().string())));
  // A link to a folder counts as a folder on disk.
  EXPECT_TRUE(Folder::ExistsOnDisk(U16(temp.File("link"))));
  EXPECT_FALSE(Folder::IsFolder(U16(temp.File("file"))));
  EXPECT_FALSE(Folder::ExistsOnDisk(U16(temp.File("missing"))));
}

TEST(FolderOnDisk, CreateOnDiskMakesTheWholeChainOnce) {
  zortest::TempFolder temp;
  const UTF16String chain = U16(temp.File("new1/new2/"));
  // True means that something was created: the same call on an existing chain returns false, so
  // callers cannot read false as "the folder is not there".
  EXPECT_TRUE(Folder::CreateOnDisk(chain));
  EXPECT_TRUE(fs::is_directory(temp.File("new1/new2")));
  EXPECT_FALSE(Folder::CreateOnDisk(chain));          // exists already
  EXPECT_FALSE(Folder::CreateOnDisk(U16(temp.Path().string())));

  temp.Write("file", "");
  EXPECT_FALSE(Folder::CreateOnDisk(U16(temp.File("file/below"))));  // ancestor is a file
  EXPECT_FALSE(Folder::CreateOnDisk(u""));

  // A relative chain is made in the working folder.
  zortest::WorkingFolder inside(temp.Path());
  EXPECT_TRUE(Folder::CreateOnDisk(u"rel1/rel2"));
  EXPECT_TRUE(Folder::CreateOnDisk(u"bare"));
  EXPECT_TRUE(fs::is_directory(temp.File("rel1/rel2")));
  EXPECT_TRUE(fs::is_directory(temp.File("bare")));
  EXPECT_FALSE(Folder::CreateOnDisk(u"bare"));
}

TEST(FolderOnDisk, FailedCreationKeepsTheFoldersMadeBeforeIt) {
  zortest::TempFolder temp;
  // Static storage lets the captureless lambda use the counter. It is reset by hand because the
  // value would otherwise carry over when the test is repeated in one process.
  static int mkdirCalls;
  mkdirCalls = 0;
  ZORFoundation::os::ScopedSystemCall failSecond(
      &ZORFoundation::os::SystemCallTable::mkdir, +[](const char* path, mode_t mode) {
        // The first call makes new1 and the second, for new1/new2, fails. Creation stops there and
        // new1 is not rolled back.
        if (++mkdirCalls == 2) {
          errno = EACCES;
          return -1;
        }
        return ZORFoundation::os::DefaultSystemCalls().mkdir(path, mode);
      });
  EXPECT_FALSE(Folder::CreateOnDisk(U16(temp.File("new1/new2/new3"))));
  EXPECT_TRUE(fs::is_directory(temp.File("new1")));
  EXPECT_FALSE(fs::exists(temp.File("new1/new2")));
}

TEST(FolderOnDisk, FreeSpaceIsTheVolumesAvailableBytes) {
  zortest::TempFolder temp;
  struct statvfs info;
  ASSERT_EQ(statvfs(temp.Path().c_str(), &info), 0);
  // f_bavail counts blocks of f_frsize bytes. Widening before the multiplication keeps the product
  // in 64 bits.
  const uint64_t expected = uint64_t{info.f_bavail} * info.f_frsize;
  const uint64_t measured = Folder::GetFreeSpaceOnDisk(U16(temp.Path().string()));
  // Other processes may write to the volume between the two readings, hence the tolerance of 64
  // MiB.
  EXPECT_NEAR(static_cast<double>(measured), static_cast<double>(expected), 64.0 * 1024 * 1024);
  // A missing path gives 0, the same value a full volume would give.
  EXPECT_EQ(Folder::GetFreeSpaceOnDisk(U16(temp.File("missing"))), 0u);
}
