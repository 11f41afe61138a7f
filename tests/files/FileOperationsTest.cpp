#include <zorfoundation/Files.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/FileSystemPaths.h"
#include "support/TempFolder.h"

namespace pu = Korvanta::PathUtilities;
namespace fs = std::filesystem;
using baltrun::utility::UTF8to16;

namespace {

// A folder with one of each kind of item that the queries tell apart.
class FileQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    temp.Write("file.txt", "abc");
    fs::create_directory(temp.Path() / "folder");
    fs::create_symlink(temp.File("file.txt"), temp.Path() / "link-to-file");
    fs::create_symlink(temp.File("folder"), temp.Path() / "link-to-folder");
    fs::create_symlink(temp.File("missing"), temp.Path() / "dangling");
  }
  zortest::TempFolder temp;
};

TEST_F(FileQueries, ExistsFolderAlias) {
  struct Case {
    std::string name;
    bool exists, folder, alias;
  };
  const std::vector<Case> cases = {
      {"file.txt", true, false, false},     {"folder", true, true, false},
      {"folder/", true, true, false},       {"link-to-file", true, false, true},
      {"link-to-folder", true, true, true}, {"dangling", false, false, false},
      {"missing", false, false, false},     {"file.txt/x", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UTF16String path = temp.File16(c.name);
    EXPECT_EQ(pu::ExistsOnDisk(path), c.exists);
    EXPECT_EQ(pu::IsFolder(path), c.folder);
    EXPECT_EQ(pu::IsAlias(path), c.alias);
  }
  EXPECT_TRUE(pu::ExistsOnDisk(u"/"));
  EXPECT_TRUE(pu::IsFolder(u"/"));
  EXPECT_FALSE(pu::ExistsOnDisk(u""));
}

TEST_F(FileQueries, NonAsciiNamesKeepTheirBytes) {
  const std::string name = "caf\xC3\xA9 \xE2\x9C\x93.txt";  // precomposed é and a check mark
  temp.Write(name, "x");
  EXPECT_TRUE(pu::ExistsOnDisk(temp.File16(name)));
  // The decomposed spelling names another file on Linux.
  EXPECT_FALSE(pu::ExistsOnDisk(temp.File16("cafe\xCC\x81 \xE2\x9C\x93.txt")));
  EXPECT_EQ(pu::ConvertToFSRepresentation(name), name);
}

TEST(PathBridges, ReadBackKeepsTheLimit) {
  namespace files = ZORFoundation::files;
  UTF16String out = u"stale";
  EXPECT_EQ(files::PathFromFileSystem("/a/caf\xC3\xA9", out), 0);
  EXPECT_EQ(out, u"/a/caf\u00e9");

  const std::string longest(files::kMaxPathBytes - 1, 'a');
  EXPECT_EQ(files::PathFromFileSystem(longest, out), 0);
  EXPECT_EQ(out.size(), longest.size());

  out = u"stale";
  EXPECT_EQ(files::PathFromFileSystem(longest + "a", out), -1);
  EXPECT_TRUE(out.empty());

  EXPECT_EQ(files::ToFileSystemPath(u"/a/caf\u00e9"), "/a/caf\xC3\xA9");
}

}  // namespace
