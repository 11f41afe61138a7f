// Output targets: what each kind of item becomes, and the leftovers of
// writers that are gone.
#include <zorfoundation/app/OutputFile.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

std::span<const std::byte> Bytes(std::string_view text) { return std::as_bytes(std::span(text)); }

mode_t TypeOf(const fs::path& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

void Make(const fs::path& path, const char* contents) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs(contents, file);
  std::fclose(file);
}

// Writes "new contents" to `target`; the error of the first step that fails.
std::error_code WriteWhole(const fs::path& target) {
  std::error_code error;
  zorfoundation::OutputFile out = zorfoundation::OutputFile::Create(target, error);
  if (!error) out.Write(Bytes("new contents"), error);
  if (!error) out.Commit(error);
  return error;
}

class OutputFileTest : public ::testing::Test {
 protected:
  zortest::TempFolder folder_;
  const fs::path dir_ = folder_.Path();
};

// Each kind of target, what it holds afterwards, and what stays of it.
TEST_F(OutputFileTest, EachKindOfTargetIsWrittenByItsRule) {
  const struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;  // makes `target`
    std::errc refused;                          // std::errc() when written
    mode_t typeAfter;                           // of the target itself
    std::string contentsAt;                     // where "new contents" lands ("" none)
  } cases[] = {
      {"a new name", [](const fs::path&) {}, std::errc(), S_IFREG, "target"},
      {"a link to a name of 255 bytes",
       [](const fs::path& t) { fs::create_symlink(std::string(255, 'n'), t); }, std::errc(),
       S_IFLNK, std::string(255, 'n')},
      {"a regular file",
       [](const fs::path& t) {
         Make(t, "old");
         chmod(t.c_str(), 0640);
       },
       std::errc(), S_IFREG, "target"},
      {"a link to a regular file",
       [](const fs::path& t) {
         Make(t.parent_path() / "real", "old");
         fs::create_symlink("real", t);
       },
       std::errc(), S_IFLNK, "real"},
      {"a dangling link", [](const fs::path& t) { fs::create_symlink("made", t); }, std::errc(),
       S_IFLNK, "made"},
      {"a chain of links",
       [](const fs::path& t) {
         fs::create_symlink("second", t);
         fs::create_symlink(t.parent_path() / "end", t.parent_path() / "second");
       },
       std::errc(), S_IFLNK, "end"},
      // Root may write any file, as a shell's `>` lets it; anyone else
      // replaces only a file they may write.
      {"a read-only file of one's own",
       [](const fs::path& t) {
         Make(t, "old");
         chmod(t.c_str(), 0444);
       },
       geteuid() == 0 ? std::errc() : std::errc::permission_denied, S_IFREG,
       geteuid() == 0 ? "target" : ""},
      {"a folder", [](const fs::path& t) { fs::create_directory(t); },
       std::errc::is_a_directory, S_IFDIR, ""},
      {"a link to a folder",
       [](const fs::path& t) {
         fs::create_directory(t.parent_path() / "sub");
         fs::create_symlink("sub", t);
       },
       std::errc::is_a_directory, S_IFLNK, ""},
      {"a link to itself", [](const fs::path& t) { fs::create_symlink("target", t); },
       std::errc::too_many_symbolic_link_levels, S_IFLNK, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path case_dir = dir_ / "case";
    fs::remove_all(case_dir);
    fs::create_directory(case_dir);
    const fs::path target = case_dir / "target";
    c.make(target);
    const std::set<std::string> before = zortest::NamesIn(case_dir);
    struct stat old {};
    const bool hadFile = stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    const std::error_code error = WriteWhole(target);
    if (c.refused == std::errc()) {
      EXPECT_FALSE(error) << error.message();
    } else {
      EXPECT_EQ(error, c.refused) << error.message();
    }
    EXPECT_EQ(TypeOf(target), c.typeAfter);
    if (!c.contentsAt.empty()) {
      EXPECT_EQ(zortest::TempFolder::Read(case_dir / c.contentsAt), "new contents");
      std::set<std::string> after = before;
      after.insert(c.contentsAt);
      EXPECT_EQ(zortest::NamesIn(case_dir), after);  // no temporary file left
      if (hadFile) {
        struct stat now {};
        stat(target.c_str(), &now);
        EXPECT_EQ(now.st_mode & 07777, old.st_mode & 07777);
      }
    } else {
      EXPECT_EQ(zortest::NamesIn(case_dir), before);
      if (hadFile) {
        EXPECT_EQ(zortest::TempFolder::Read(target), "old");
      }
    }
  }
}

// Root replacing another user's file leaves it theirs: owner, group and
// permissions as they were (a set-group-ID bit too, which a change of owner
// would clear).
TEST_F(OutputFileTest, AFileReplacedByRootKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const fs::path target = dir_ / "theirs";
  Make(target, "old");
  ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(target.c_str(), 02640), 0);
  ASSERT_FALSE(WriteWhole(target));
  struct stat now {};
  ASSERT_EQ(stat(target.c_str(), &now), 0);
  EXPECT_EQ(now.st_uid, 65534u);
  EXPECT_EQ(now.st_gid, 65534u);
  EXPECT_EQ(now.st_mode & 07777, 02640u);
  EXPECT_EQ(zortest::TempFolder::Read(target), "new contents");
}

// A FIFO, /dev/null and (as root) a device node made here are written in
// place: opened for writing, never replaced, truncated or unlinked.
TEST_F(OutputFileTest, DevicesAndFifosAreWrittenInPlace) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A reader first, so that opening for writing does not wait.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(WriteWhole(fifo));
  char buffer[64] = {};
  EXPECT_EQ(read(reader, buffer, sizeof buffer), 12);
  EXPECT_EQ(std::string(buffer), "new contents");
  close(reader);
  EXPECT_EQ(TypeOf(fifo), S_IFIFO);

  EXPECT_FALSE(WriteWhole("/dev/null"));
  EXPECT_EQ(TypeOf("/dev/null"), S_IFCHR);

  const fs::path full = dir_ / "full";
  if (mknod(full.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "making a device node needs root; /dev/null covered the rule";
  }
  // The device's own reason for refusing the bytes comes back at Commit.
  EXPECT_EQ(WriteWhole(full), std::errc::no_space_on_device);
  EXPECT_EQ(TypeOf(full), S_IFCHR);
  // Any other kind of item, a block device say, is refused untouched.
  const fs::path block = dir_ / "block";
  ASSERT_EQ(mknod(block.c_str(), S_IFBLK | 0600, makedev(7, 0)), 0);
  EXPECT_EQ(WriteWhole(block), std::errc::invalid_argument);
  EXPECT_EQ(TypeOf(block), S_IFBLK);
  EXPECT_EQ(zortest::NamesIn(dir_), (std::set<std::string>{"block", "fifo", "full"}));
}

// A socket cannot be opened by name: refused with the system's reason, and
// the socket stays.
TEST_F(OutputFileTest, ASocketIsNeverReplaced) {
  const fs::path socketPath = dir_ / "socket";
  ASSERT_EQ(mknod(socketPath.c_str(), S_IFSOCK | 0600, 0), 0);
  EXPECT_EQ(WriteWhole(socketPath), std::errc::no_such_device_or_address);
  EXPECT_EQ(TypeOf(socketPath), S_IFSOCK);
}

// Bad input: a clear error with the path, and nothing left behind.
TEST_F(OutputFileTest, BadTargetsAreRefusedWithThePathAndTheReason) {
  const struct {
    fs::path target;
    std::errc error;
  } cases[] = {
      {"", std::errc::no_such_file_or_directory},
      {dir_ / "no" / "such" / "x", std::errc::no_such_file_or_directory},
      {dir_ / "caf\xE9" / "x", std::errc::no_such_file_or_directory},
      {dir_, std::errc::is_a_directory},
      {dir_ / "new-folder/", std::errc::is_a_directory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    try {
      zorfoundation::OutputFile::Create(c.target);
      ADD_FAILURE() << "no exception";
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.code(), c.error);
      EXPECT_EQ(e.path1(), c.target);
      EXPECT_NE(std::string(e.what()).find(std::make_error_code(c.error).message()),
                std::string::npos);
    }
  }
  EXPECT_TRUE(zortest::NamesIn(dir_).empty());
  // A name that is not UTF-8 is a name like any other.
  EXPECT_FALSE(WriteWhole(dir_ / "caf\xE9.txt"));
  EXPECT_EQ(zortest::NamesIn(dir_), std::set<std::string>{"caf\xE9.txt"});
}

// An OutputFile that is never committed leaves nothing; one that is still
// open keeps its temporary file from the next writer's tidy, while an
// unlocked leftover of the same target goes.
TEST_F(OutputFileTest, LeftoversOfGoneWritersGoAndLiveOnesStay) {
  const fs::path target = dir_ / "take.wav";
  {
    zorfoundation::OutputFile abandoned = zorfoundation::OutputFile::Create(target);
    abandoned.Write(Bytes("half"));
  }
  EXPECT_TRUE(zortest::NamesIn(dir_).empty());

  // A gone writer's file, another target's and a look-alike of another name.
  for (const char* name : {".take.wav.zorpart.AbCd1234", ".other.wav.zorpart.AbCd1234",
                           ".take.wav.zorpart.short", "take.wav.zorpart.AbCd1234"}) {
    folder_.Write(name, "left");
  }
  zorfoundation::OutputFile live = zorfoundation::OutputFile::Create(target);
  std::set<std::string> names = zortest::NamesIn(dir_);
  EXPECT_FALSE(names.contains(".take.wav.zorpart.AbCd1234"));
  EXPECT_TRUE(names.contains(".other.wav.zorpart.AbCd1234"));
  EXPECT_TRUE(names.contains(".take.wav.zorpart.short"));
  EXPECT_TRUE(names.contains("take.wav.zorpart.AbCd1234"));
  EXPECT_EQ(names.size(), 4u);  // three look-alikes and the live writer's file

  EXPECT_FALSE(WriteWhole(target));  // another writer of the same target meanwhile
  EXPECT_EQ(zortest::NamesIn(dir_).size(), 5u);  // the live file stays, beside the finished one
  live.Write(Bytes("live"));
  live.Commit();
  EXPECT_EQ(zortest::TempFolder::Read(target), "live");
  EXPECT_EQ(zortest::NamesIn(dir_).size(), 4u);
}

}  // namespace
