/*
 * Runs the path and file functions of the library on real files in a temporary folder, from
 * queries through copy, move and trash to volume lookup and error reporting. Results are read back
 * through std::filesystem and TempFolder. Failures that a healthy disk does not give on demand are
 * injected with ScopedSystemCall, which replaces one entry of the system-call table while the
 * object lives. The replacements are plain function pointers without captures, so they share state
 * with the tests through globals that a test sets before it calls the library. LastSystemError()
 * has to be read right after the failing call, since a later operation may overwrite it.
 */
#include <zorfoundation/Files.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <optional>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "files/FileSystemPaths.h"
#include "files/WorkingFolder.h"
#include "files/MountTable.h"
#include "foundation/os/SystemCalls.h"
#include "support/TempFolder.h"

namespace pu = Korvanta::PathUtilities;
namespace fs = std::filesystem;
namespace os = ZORFoundation::os;
using baltrun::utility::UTF8to16;
using zortest::TempFolder;

namespace {

// A folder with one of each kind of item that the queries tell apart.
class FileQueries : public ::testing::Test {
 protected:
  // The target of "dangling" is never created; a symbolic link can be made without one.
  void SetUp() override {
    temp.Write("file.txt", "abc");
    fs::create_directory(temp.Path() / "folder");
    fs::create_symlink(temp.File("file.txt"), temp.Path() / "link-to-file");
    fs::create_symlink(temp.File("folder"), temp.Path() / "link-to-folder");
    fs::create_symlink(temp.File("missing"), temp.Path() / "dangling");
  }
  zortest::TempFolder temp;
};

// The queries follow links. A link to a folder is both folder and alias, while a dangling link
// counts as missing and is not even reported as an alias.
TEST_F(FileQueries, ExistsFolderAlias) {
  struct Case {
    std::string name;
    bool exists, folder, alias;
  };
  // A trailing slash on a folder changes nothing, and a path that continues below a regular file
  // names nothing.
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
  // An empty path does not stand for the working folder.
  EXPECT_FALSE(pu::ExistsOnDisk(u""));
}

TEST_F(FileQueries, NonAsciiNamesKeepTheirBytes) {
  const std::string name = "caf\xC3\xA9 \xE2\x9C\x93.txt";  // precomposed é and a check mark
  temp.Write(name, "x");
  EXPECT_TRUE(pu::ExistsOnDisk(temp.File16(name)));
  // The decomposed spelling names another file on Linux.
  EXPECT_FALSE(pu::ExistsOnDisk(temp.File16("cafe\xCC\x81 \xE2\x9C\x93.txt")));
  // Only the text encoding may change on the way to the file system. Normalising the name would
  // make the file just written unreachable.
  EXPECT_EQ(pu::ConvertToFSRepresentation(name), name);
}

TEST(PathBridges, ReadBackKeepsTheLimit) {
  namespace files = ZORFoundation::files;
  // Filled beforehand, so that the test can see the output being replaced on success and emptied
  // on failure.
  UTF16String out = u"stale";
  EXPECT_EQ(files::PathFromFileSystem("/a/caf\xC3\xA9", out), 0);
  EXPECT_EQ(out, u"/a/caf\u00e9");

  // One byte below kMaxPathBytes is the longest path accepted; the same text with one more byte is
  // refused further down.
  const std::string longest(files::kMaxPathBytes - 1, 'a');
  EXPECT_EQ(files::PathFromFileSystem(longest, out), 0);
  EXPECT_EQ(out.size(), longest.size());

  out = u"stale";
  // The failure also clears the output, so a caller that ignores the result does not go on with an
  // old path.
  EXPECT_EQ(files::PathFromFileSystem(longest + "a", out), -1);
  EXPECT_TRUE(out.empty());

  EXPECT_EQ(files::ToFileSystemPath(u"/a/caf\u00e9"), "/a/caf\xC3\xA9");
}

// Seam entries: a kernel that cannot copy between the two files, a full disk.
ssize_t NoKernelCopy(int, off64_t*, int, off64_t*, size_t, unsigned) {
  // Sets errno before returning -1, as the real call does; EXDEV is what the kernel gives when it
  // cannot copy between two file systems.
  errno = EXDEV;
  return -1;
}
ssize_t FullDisk(int, const void*, size_t, off_t) {
  errno = ENOSPC;
  return -1;
}

// The same seed gives the same bytes in every run, so a failure can be repeated. Random contents
// also reveal blocks that were swapped, skipped or left zero, which a repeated byte would hide.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Gives each test a temporary folder of its own; the volume and trash fixtures below build on it.
class FileOperations : public ::testing::Test {
 protected:
  zortest::TempFolder temp;
};

TEST_F(FileOperations, DeleteFilesLinksAndEmptyFolders) {
  temp.Write("file.txt", "x");
  temp.Write("full/inside.txt", "y");
  fs::create_directory(temp.Path() / "empty");
  fs::create_symlink(temp.File("file.txt"), temp.Path() / "link");

  // Deleting something that is not there counts as success: what matters is that the name is free
  // afterwards.
  EXPECT_TRUE(pu::ZORDeleteFile(temp.File16("missing")));
  EXPECT_TRUE(pu::ZORDeleteFile(temp.File16("link")));  // the link, not its target
  EXPECT_FALSE(fs::is_symlink(temp.Path() / "link"));
  EXPECT_TRUE(fs::exists(temp.Path() / "file.txt"));
  EXPECT_TRUE(pu::ZORDeleteFile(temp.File16("file.txt")));
  EXPECT_FALSE(fs::exists(temp.Path() / "file.txt"));
  EXPECT_TRUE(pu::ZORDeleteFile(temp.File16("empty")));
  EXPECT_FALSE(fs::exists(temp.Path() / "empty"));
  // A folder with contents is refused, not emptied, so a delete never takes more than the item
  // named.
  EXPECT_FALSE(pu::ZORDeleteFile(temp.File16("full")));
  EXPECT_TRUE(fs::exists(temp.Path() / "full/inside.txt"));
}

TEST_F(FileOperations, CopyFile) {
  const std::string contents = RandomBytes(3 << 20, 1);
  temp.Write("source.bin", contents);
  temp.Write("empty.bin", "");
  // The old target has 10 MiB and the source 3 MiB. If the copy did not cut the target, 7 MiB of
  // the old contents would remain behind the new ones.
  temp.Write("old.bin", std::string(10 << 20, 'o'));

  EXPECT_TRUE(pu::ZORCopyFile(temp.File16("source.bin"), temp.File16("copy.bin")));
  EXPECT_EQ(TempFolder::Read(temp.File("copy.bin")), contents);
  EXPECT_TRUE(pu::ZORCopyFile(temp.File16("source.bin"), temp.File16("old.bin")));  // truncated
  EXPECT_EQ(TempFolder::Read(temp.File("old.bin")), contents);
  EXPECT_TRUE(pu::ZORCopyFile(temp.File16("empty.bin"), temp.File16("empty-copy.bin")));
  EXPECT_EQ(fs::file_size(temp.File("empty-copy.bin")), 0u);

  // One file under one or two names is never copied onto itself.
  fs::create_hard_link(temp.File("source.bin"), temp.Path() / "hard.bin");
  // Three ways to name the same file: the same path, a second hard link and another spelling.
  // Comparing the texts would catch only the first, and opening the target for a fresh copy would
  // empty the source.
  EXPECT_FALSE(pu::ZORCopyFile(temp.File16("source.bin"), temp.File16("source.bin")));
  EXPECT_FALSE(pu::ZORCopyFile(temp.File16("source.bin"), temp.File16("hard.bin")));
  EXPECT_FALSE(pu::ZORCopyFile(temp.File16("source.bin"), temp.File16(".//source.bin")));
  EXPECT_EQ(TempFolder::Read(temp.File("source.bin")), contents);

  EXPECT_FALSE(pu::ZORCopyFile(temp.File16("missing"), temp.File16("never.bin")));
  // A missing source must be noticed without leaving an empty target behind.
  EXPECT_FALSE(fs::exists(temp.File("never.bin")));
  EXPECT_FALSE(pu::ZORCopyFile(temp.File16("source.bin"), temp.File16("no-folder/x.bin")));
}

// With the kernel's copy refused, the copy goes through a buffer; a failing
// read or write there makes the copy fail.
TEST_F(FileOperations, CopyFileReportsFailedReadsAndWrites) {
  // 2500000 is 32 * 78125, so a buffer sized by a larger power of two does not divide it and the
  // last piece is shorter than the buffer.
  const std::string contents = RandomBytes(2500000, 2);
  temp.Write("source.bin", contents);
  // Stays in force to the end of the test, so the two failing copies below also take the path
  // through the buffer, where pread and pwrite are used.
  os::ScopedSystemCall noKernelCopy(&os::SystemCallTable::copy_file_range, &NoKernelCopy);
  EXPECT_TRUE(pu::ZORCopyFile(temp.File16("source.bin"), temp.File16("buffered.bin")));
  EXPECT_EQ(TempFolder::Read(temp.File("buffered.bin")), contents);
  {
    // The inner scope restores pwrite before the next block, where only the read is meant to fail.
    os::ScopedSystemCall failingWrite(&os::SystemCallTable::pwrite, &FullDisk);
    EXPECT_FALSE(pu::ZORCopyFile(temp.File16("source.bin"), temp.File16("full.bin")));
  }
  {
    // The unary plus turns the lambda without captures into the plain function pointer that the
    // table holds.
    os::ScopedSystemCall failingRead(&os::SystemCallTable::pread,
                                     +[](int, void*, size_t, off_t) -> ssize_t {
                                       errno = EIO;
                                       return -1;
                                     });
    EXPECT_FALSE(pu::ZORCopyFile(temp.File16("source.bin"), temp.File16("unreadable.bin")));
  }
}

// A source whose size cannot be read was copied as an empty file, and the
// copy reported whole.
TEST_F(FileOperations, CopyFileFailsWhenTheSourceSizeIsUnknown) {
  temp.Write("source.bin", "contents");
  os::ScopedSystemCall failingFstat(&os::SystemCallTable::fstat, +[](int, struct stat*) {
    errno = EIO;
    return -1;
  });
  EXPECT_FALSE(pu::ZORCopyFile(temp.File16("source.bin"), temp.File16("copy.bin")));
}

// Signalled by the completion routine. It is global because that routine receives nothing but the
// result and cannot reach the locals of the test.
ZOR::Event gCopyEnded;
bool gCopyResult = false;

TEST_F(FileOperations, AsynchronousCopyCallsItsRoutineOnce) {
  const std::string contents = RandomBytes(1 << 20, 3);
  temp.Write("source.bin", contents);
  auto routine = +[](bool copied) {
    // The result is stored before the event is set, so the waiting thread finds it ready when Wait
    // returns.
    gCopyResult = copied;
    gCopyEnded.Set();
  };
  // The function takes the routine as an untyped pointer, so the compiler does not check the
  // signature: it has to be a function taking one bool.
  void* completion = reinterpret_cast<void*>(routine);
  // Three copies share one event, so a successful Wait must use up its signal. If the event stayed
  // set, the second round could read its target before the copy was complete.
  for (int round = 0; round < 3; ++round) {
    const UTF16String target = temp.File16("copy" + std::to_string(round) + ".bin");
    // Asserted, because waiting for the end of a copy that was never started would only run into
    // the time limit.
    ASSERT_TRUE(pu::ZORCopyFileEx(temp.File16("source.bin"), target, completion, nullptr));
    ASSERT_TRUE(gCopyEnded.Wait(30000));
    EXPECT_TRUE(gCopyResult);
    EXPECT_EQ(TempFolder::Read(baltrun::utility::UTF16to8(target)), contents);
  }
  EXPECT_FALSE(gCopyEnded.Wait(0));  // exactly one call per copy

  // What can be found wrong at the start, a missing source or a target that cannot be opened, is
  // told by the return value.
  EXPECT_FALSE(pu::ZORCopyFileEx(temp.File16("missing"), temp.File16("x"), completion, nullptr));
  EXPECT_FALSE(pu::ZORCopyFileEx(temp.File16("source.bin"), temp.File16("no-folder/x"),
                                 completion, nullptr));
  EXPECT_FALSE(pu::ZORCopyFileEx(temp.File16("source.bin"), u"/", completion, nullptr));
  // A null routine is allowed; the copy is started and nobody is told of its end.
  EXPECT_TRUE(pu::ZORCopyFileEx(temp.File16("source.bin"), temp.File16("quiet.bin"), nullptr,
                                nullptr));
}

TEST_F(FileOperations, MoveWithinAVolume) {
  temp.Write("a/item.txt", "item");
  temp.Write("a/taken.txt", "taken");
  temp.Write("b/busy.txt", "busy");
  fs::create_directory(temp.Path() / "c");

  EXPECT_TRUE(pu::ZORMoveFile(temp.File16("a/item.txt"), temp.File16("a/renamed.txt")));
  EXPECT_EQ(TempFolder::Read(temp.File("a/renamed.txt")), "item");
  EXPECT_FALSE(fs::exists(temp.File("a/item.txt")));

  // Folder and name change in one move, unlike the plain rename before it.
  EXPECT_TRUE(pu::ZORMoveFile(temp.File16("a/renamed.txt"), temp.File16("b/moved.txt")));
  EXPECT_EQ(TempFolder::Read(temp.File("b/moved.txt")), "item");

  // Refused moves change nothing: a taken name in either folder, a missing
  // target folder, a missing item.
  struct Refused {
    std::string from, to;
  };
  const Refused refused[] = {
      {"b/moved.txt", "b/busy.txt"},
      {"b/moved.txt", "c/busy.txt"},  // the new name is taken in the item's own folder
      {"b/moved.txt", "missing/x.txt"},
      {"b/moved.txt", "b/busy.txt/x.txt"},
      {"nothing.txt", "c/nothing.txt"},
  };
  // The contents are checked after every refusal, so damage is reported with the move that caused
  // it.
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.from + " -> " + r.to);
    EXPECT_FALSE(pu::ZORMoveFile(temp.File16(r.from), temp.File16(r.to)));
    EXPECT_EQ(TempFolder::Read(temp.File("b/moved.txt")), "item");
    EXPECT_EQ(TempFolder::Read(temp.File("b/busy.txt")), "busy");
    EXPECT_FALSE(fs::exists(temp.File("c/busy.txt")));
  }
  // A folder moves with all it holds, and the slash at the end of the target is not taken as part
  // of the new name.
  EXPECT_TRUE(pu::ZORMoveFile(temp.File16("a"), temp.File16("c/a-folder/")));
  EXPECT_EQ(TempFolder::Read(temp.File("c/a-folder/taken.txt")), "taken");
}

// File systems without RENAME_NOREPLACE answer EINVAL (or, on old kernels,
// ENOSYS): the move checks the target itself and still never replaces it.
int gRenameFlagsError = 0;

TEST_F(FileOperations, MoveWithoutNoReplaceRenamesStillNeverReplaces) {
  // A lambda without captures cannot hold the error of the current round, so it reads it from
  // gRenameFlagsError.
  os::ScopedSystemCall noFlags(&os::SystemCallTable::renameat2,
                               +[](int, const char*, int, const char*, unsigned) {
                                 errno = gRenameFlagsError;
                                 return -1;
                               });
  for (const int error : {EINVAL, ENOSYS}) {
    SCOPED_TRACE(error);
    // Must be set before the first move of the round, as every renameat2 call in the loop answers
    // with it.
    gRenameFlagsError = error;
    temp.Write("a/item.txt", "item");
    temp.Write("a/taken.txt", "taken");
    temp.Write("b/busy.txt", "busy");
    EXPECT_FALSE(pu::ZORMoveFile(temp.File16("a/item.txt"), temp.File16("a/taken.txt")));
    EXPECT_FALSE(pu::ZORMoveFile(temp.File16("a/item.txt"), temp.File16("b/busy.txt")));
    EXPECT_EQ(TempFolder::Read(temp.File("a/item.txt")), "item");
    EXPECT_EQ(TempFolder::Read(temp.File("a/taken.txt")), "taken");
    EXPECT_EQ(TempFolder::Read(temp.File("b/busy.txt")), "busy");
    // A move that changes both folder and name may not leave the item under its new name in the
    // old folder when the target turns out to be taken.
    EXPECT_FALSE(fs::exists(temp.File("a/busy.txt")));

    EXPECT_TRUE(pu::ZORMoveFile(temp.File16("a/item.txt"), temp.File16("b/moved.txt")));
    EXPECT_EQ(TempFolder::Read(temp.File("b/moved.txt")), "item");
    // Both folders go before the next round; otherwise b/moved.txt would still be there and its
    // last move would be refused as onto a taken name.
    fs::remove_all(temp.Path() / "a");
    fs::remove_all(temp.Path() / "b");
  }
}

// /dev/shm is its own volume on most systems; the tests skip where it is not.
class CrossVolume : public FileOperations {
 protected:
  void SetUp() override {
    struct stat shm, main;
    // Two paths lie on the same volume when their device numbers agree. The test is skipped as
    // well when either stat fails, since then nothing is known about the volumes.
    if (stat("/dev/shm", &shm) != 0 || stat(temp.Path().c_str(), &main) != 0 ||
        shm.st_dev == main.st_dev) {
      GTEST_SKIP() << "/dev/shm is not a volume of its own here";
    }
    fs::create_directories(shmFolder_);
  }
  // Runs after a skip too, when the folder was never made; remove_all accepts a missing path.
  void TearDown() override { fs::remove_all(shmFolder_); }
  std::string ShmFile(const std::string& name) const { return (shmFolder_ / name).string(); }

 private:
  // The process id keeps test programs that run at the same time out of each other's folder, as
  // /dev/shm is shared by the whole system.
  fs::path shmFolder_ = fs::path("/dev/shm") / ("zortest-move-" + std::to_string(getpid()));
};

// A move from there copies the file and deletes the original only after a
// good copy.
TEST_F(CrossVolume, MoveCopiesThenDeletes) {
  const std::string contents = RandomBytes(1 << 20, 4);
  // The temporary stream is closed at the end of the statement, so all bytes are in the file
  // before the move begins.
  std::ofstream(ShmFile("item.bin"), std::ios::binary) << contents;

  EXPECT_TRUE(pu::ZORMoveFile(UTF8to16(ShmFile("item.bin")), temp.File16("moved.bin")));
  EXPECT_EQ(TempFolder::Read(temp.File("moved.bin")), contents);
  EXPECT_FALSE(fs::exists(ShmFile("item.bin")));
  // The new name may not remain in the source folder either, as it would if the item were renamed
  // there first and then forgotten.
  EXPECT_FALSE(fs::exists(ShmFile("moved.bin")));

  // A failed copy: the item gets its name back and no partial copy is left.
  {
    // Both replacements are needed: if the kernel copied the data itself, pwrite would never be
    // called and the full disk would go unnoticed.
    os::ScopedSystemCall noKernelCopy(&os::SystemCallTable::copy_file_range, &NoKernelCopy);
    os::ScopedSystemCall failingWrite(&os::SystemCallTable::pwrite, &FullDisk);
    EXPECT_FALSE(pu::ZORMoveFile(temp.File16("moved.bin"), UTF8to16(ShmFile("back.bin"))));
  }
  EXPECT_EQ(TempFolder::Read(temp.File("moved.bin")), contents);
  EXPECT_FALSE(fs::exists(temp.File("back.bin")));
  EXPECT_FALSE(fs::exists(ShmFile("back.bin")));

  // An item of that name on the other volume is never replaced.
  std::ofstream(ShmFile("busy.bin")) << "busy";
  // The target name must be found taken on the other volume too, where a plain rename cannot
  // report it.
  EXPECT_FALSE(pu::ZORMoveFile(temp.File16("moved.bin"), UTF8to16(ShmFile("busy.bin"))));
  EXPECT_EQ(TempFolder::Read(ShmFile("busy.bin")), "busy");
  EXPECT_EQ(TempFolder::Read(temp.File("moved.bin")), contents);
}

// Another process that creates the target name while a move runs: right
// after the library's first look at that name, "theirs" appears there.
std::string gContested;
// True once "theirs" was really written, so the test knows which of the possible outcomes to
// expect.
bool gTheirsMade = false;

// Called after every hooked system call, but acts only on the first one that names the contested
// path. The comparison is by text, so the path has to arrive in the spelling the test stored.
void MakeTheirsOnce(const char* path) {
  if (gContested.empty() || gContested != path) return;
  gContested.clear();
  // Goes to the default table and so past the hooks. O_EXCL creates the file only if the name is
  // still free, so the library's own file is never overwritten here.
  const int fd = os::DefaultSystemCalls().open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return;  // the library's own file is there already
  gTheirsMade = write(fd, "theirs", 6) == 6;
  close(fd);
}

// Runs a system call, then lets the other process act.
template <class Result, class... Args>
Result ThenTheirs(Result (*call)(const char*, Args...), const char* path, Args... args) {
  // The real call comes first and gives its honest answer, for instance that the name is free;
  // only then does the answer become outdated. This is the gap between check and creation that the
  // test needs.
  const Result result = call(path, args...);
  // Creating the other file can change errno, and the library still has to read the one left by
  // its own call.
  const int savedErrno = errno;
  MakeTheirsOnce(path);
  errno = savedErrno;
  return result;
}

// The cross-volume fallback made sure the name was free and created it later:
// an item made in between was truncated by the copy, or deleted when the
// copy failed.
TEST_F(CrossVolume, AnItemMadeUnderTheTargetNameMeanwhileIsKept) {
  std::ofstream(ShmFile("item.bin")) << "item";
  fs::create_directory(ShmFile("folder"));  // a folder cannot be copied: the move fails
  // The library may take its first look at the name with open, stat or lstat. All three are
  // hooked, so the test does not depend on which one it uses.
  os::ScopedSystemCall hookOpen(&os::SystemCallTable::open,
                                +[](const char* path, int flags, mode_t mode) {
                                  return ThenTheirs(os::DefaultSystemCalls().open, path, flags,
                                                    mode);
                                });
  os::ScopedSystemCall hookStat(&os::SystemCallTable::stat, +[](const char* path, struct stat* info) {
    return ThenTheirs(os::DefaultSystemCalls().stat, path, info);
  });
  os::ScopedSystemCall hookLstat(&os::SystemCallTable::lstat,
                                 +[](const char* path, struct stat* info) {
                                   return ThenTheirs(os::DefaultSystemCalls().lstat, path, info);
                                 });
  for (const std::string item : {"item.bin", "folder"}) {
    SCOPED_TRACE(item);
    const std::string target = temp.File("moved-" + item);
    // Armed again for each item, since MakeTheirsOnce clears the name when it fires.
    gContested = target;
    gTheirsMade = false;
    const bool moved = pu::ZORMoveFile(UTF8to16(ShmFile(item)), UTF8to16(target));
    // If the other file appeared, the move must fail and leave it whole. If it did not, the
    // library had the name first, and a failed move must then remove what it made there.
    if (gTheirsMade) {
      EXPECT_FALSE(moved);
      EXPECT_EQ(TempFolder::Read(target), "theirs");
    } else if (!moved) {
      EXPECT_FALSE(fs::exists(target));
    }
    // Holds for every outcome: the original is gone exactly when the move reports success.
    EXPECT_EQ(moved, !fs::exists(ShmFile(item)));
  }
  EXPECT_TRUE(fs::is_directory(ShmFile("folder")));
}

// Points XDG_DATA_HOME into the temporary folder, so the tests fill a trash of their own and not
// that of the user running them.
class Trash : public FileOperations {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied into a string, because the pointer from getenv may no longer be valid after the
    // setenv below.
    saved_ = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    setenv("XDG_DATA_HOME", temp.File("data").c_str(), 1);
  }
  void TearDown() override {
    if (saved_) {
      setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    } else {
      // A variable that was not set is removed again; setting it to empty text would be a
      // different state for later tests.
      unsetenv("XDG_DATA_HOME");
    }
  }
  std::string Trashed(const std::string& name) const { return temp.File("data/Trash/" + name); }

 private:
  std::optional<std::string> saved_;
};

TEST_F(Trash, MovesTheItemAndRecordsWhereItCameFrom) {
  temp.Write("my clip%.wav", "clip");
  ASSERT_TRUE(pu::ZORMoveToTrash(temp.File16("my clip%.wav")));
  EXPECT_FALSE(fs::exists(temp.File("my clip%.wav")));
  EXPECT_EQ(TempFolder::Read(Trashed("files/my clip%.wav")), "clip");
  const std::string info = TempFolder::Read(Trashed("info/my clip%.wav.trashinfo"));
  // rfind with position 0 tests for a prefix. The space and the percent sign of the name become
  // %20 and %25, whereas the temporary folder is expected as it stands, so its path must hold no
  // character that gets escaped.
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + temp.Path().string() + "/my%20clip%25.wav\n", 0), 0u)
      << info;
  // Checks only that a date is recorded and that its year begins with 2, as the exact time is not
  // known to the test.
  EXPECT_NE(info.find("\nDeletionDate=2"), std::string::npos) << info;

  // Bytes from 0x80 up are escaped whatever the locale says of them.
  temp.Write("caf\xC3\xA9.wav", "clip");
  ASSERT_TRUE(pu::ZORMoveToTrash(temp.File16("caf\xC3\xA9.wav")));
  const std::string accented = TempFolder::Read(Trashed("info/caf\xC3\xA9.wav.trashinfo"));
  EXPECT_NE(accented.find("/caf%C3%A9.wav\n"), std::string::npos) << accented;

  fs::create_directory(temp.Path() / "folder");
  // The slash at the end is dropped, so the folder lies in the trash under its plain name.
  EXPECT_TRUE(pu::ZORMoveToTrash(temp.File16("folder/")));
  EXPECT_TRUE(fs::is_directory(Trashed("files/folder")));
}

TEST_F(Trash, ANameAlreadyInTheTrashIsRefused) {
  temp.Write("one/take.wav", "first");
  temp.Write("two/take.wav", "second");
  ASSERT_TRUE(pu::ZORMoveToTrash(temp.File16("one/take.wav")));
  // Both items are called take.wav though they come from different folders. The second is not
  // given another name; it is refused and stays where it was.
  EXPECT_FALSE(pu::ZORMoveToTrash(temp.File16("two/take.wav")));
  EXPECT_EQ(ZOR::LastSystemError(), EEXIST);
  EXPECT_EQ(TempFolder::Read(temp.File("two/take.wav")), "second");
  EXPECT_EQ(TempFolder::Read(Trashed("files/take.wav")), "first");
  // The record must still point to the first item, or restoring it would put it in the wrong
  // folder.
  EXPECT_NE(TempFolder::Read(Trashed("info/take.wav.trashinfo")).find("/one/take.wav"),
            std::string::npos);

  // A file left in files/ without its record still blocks the name, and the
  // record written for the refused move is taken back.
  temp.Write("data/Trash/files/orphan.wav", "orphan");
  temp.Write("three/orphan.wav", "third");
  EXPECT_FALSE(pu::ZORMoveToTrash(temp.File16("three/orphan.wav")));
  // The record is written before the item is moved, so a move that fails afterwards has to remove
  // it again.
  EXPECT_FALSE(fs::exists(Trashed("info/orphan.wav.trashinfo")));
  EXPECT_EQ(TempFolder::Read(temp.File("three/orphan.wav")), "third");

  EXPECT_FALSE(pu::ZORMoveToTrash(temp.File16("missing.wav")));
  EXPECT_FALSE(pu::ZORMoveToTrash(u"relative.wav"));
}

// A relative name is recorded by its absolute path.
TEST_F(Trash, ARelativeNameIsRecordedAbsolute) {
  temp.Write("take.wav", "take");
  {
    // The working folder is changed only inside this block; the checks below use absolute paths.
    zortest::WorkingFolder inside(temp.Path());
    ASSERT_TRUE(pu::ZORMoveToTrash(u"take.wav"));
  }
  EXPECT_EQ(TempFolder::Read(Trashed("files/take.wav")), "take");
  // The newlines on both sides make this match a whole line, so a relative path or a longer name
  // would not pass.
  EXPECT_NE(TempFolder::Read(Trashed("info/take.wav.trashinfo"))
                .find("\nPath=" + temp.Path().string() + "/take.wav\n"),
            std::string::npos);
}

// A name that is not UTF-8 (here Latin-1) is listed as text that names the
// file again, for every operation.
TEST_F(Trash, ANameThatIsNotUtf8WorksByTheNameTheListingGives) {
  // The single byte E9 followed by a full stop is not a valid UTF-8 sequence, so an ordinary
  // conversion could not bring this name back.
  const std::string latin1 = "caf\xE9.wav";
  temp.Write("in/" + latin1, "clip");
  std::vector<UTF16String> files;
  std::vector<Korvanta::FileUtils::Folder> folders;
  Korvanta::FileUtils::Folder(temp.File16("in")).GetContainedFileAndFolderList(files, folders);
  ASSERT_EQ(files.size(), 1u);
  const UTF16String listed = files[0];
  // The byte E9 is carried as the unit DC00 + E9 = DCE9. Valid UTF-8 never yields such a lone
  // surrogate, so the way back to the byte is unambiguous.
  EXPECT_EQ(pu::ZORGetFileName(listed), u"caf\xDCE9.wav");

  Korvanta::PortExHandle port = Korvanta::CPortEx::FilePort(listed.c_str(), Korvanta::kAccessRead);
  ASSERT_TRUE(port);
  EXPECT_EQ(port->Size(), 4u);
  port.reset();
  uint64_t size = 0;
  EXPECT_EQ(Korvanta::FileUtils::CFileSpec(listed).GetFileSize(&size), 0);
  EXPECT_EQ(size, 4u);
  EXPECT_FALSE(Korvanta::FileUtils::CFileSpec(listed).ZORGetRoot().empty());

  // The name goes from the listing into a new path unchanged, as a program would do with a file
  // the user picked.
  const UTF16String copy = temp.File16("out/") + pu::ZORGetFileName(listed);
  fs::create_directory(temp.Path() / "out");
  ASSERT_TRUE(pu::ZORCopyFile(listed, copy));
  EXPECT_EQ(TempFolder::Read(temp.File("out/" + latin1)), "clip");
  // A target can be spelled with such units as well: DCE9 and DCE0 become the bytes E9 and E0 in
  // the name on disk.
  const UTF16String moved = temp.File16("in/") + u"d\xDCE9j\xDCE0.wav";
  ASSERT_TRUE(pu::ZORMoveFile(listed, moved));
  EXPECT_EQ(TempFolder::Read(temp.File("in/d\xE9j\xE0.wav")), "clip");
  ASSERT_TRUE(pu::ZORMoveToTrash(copy));
  EXPECT_EQ(TempFolder::Read(Trashed("files/" + latin1)), "clip");
  // The record escapes the raw byte as %E9, not the three bytes that the surrogate would take if
  // it were encoded as text.
  EXPECT_NE(TempFolder::Read(Trashed("info/" + latin1 + ".trashinfo")).find("/caf%E9.wav\n"),
            std::string::npos);
}

// A record that may not have reached the disk is no record: the move is
// refused, and neither the record nor the item is left in the trash.
TEST_F(Trash, AnUnsyncedRecordRefusesTheMove) {
  temp.Write("take.wav", "take");
  // Only fsync fails: the record can be created and written, and the error appears at the last
  // step before it could be relied on.
  os::ScopedSystemCall failingSync(&os::SystemCallTable::fsync, +[](int) {
    errno = EIO;
    return -1;
  });
  EXPECT_FALSE(pu::ZORMoveToTrash(temp.File16("take.wav")));
  EXPECT_EQ(ZOR::LastSystemError(), EIO);
  EXPECT_EQ(TempFolder::Read(temp.File("take.wav")), "take");
  EXPECT_FALSE(fs::exists(Trashed("info/take.wav.trashinfo")));
  EXPECT_FALSE(fs::exists(Trashed("files/take.wav")));
}

// The system reads a path up to its first 0 byte: a text with a 0 unit must
// not act on the shorter path in front of it.
TEST_F(FileOperations, APathWithAZeroUnitNamesNoFile) {
  const std::string kept = temp.Write("keep.txt", "keep");
  temp.Write("source.txt", "source");
  UTF16String zeroed = temp.File16("keep.txt");
  // The zero is added as a string of length one, because a literal with a zero inside would be cut
  // off there when converted. The result reads "keep.txt", a zero, then ".bak".
  zeroed += UTF16String(1, u'\0') + u".bak";

  EXPECT_FALSE(pu::ExistsOnDisk(zeroed));
  EXPECT_TRUE(pu::ZORDeleteFile(zeroed));  // nothing there to delete
  EXPECT_FALSE(pu::ZORCopyFile(temp.File16("source.txt"), zeroed));
  EXPECT_FALSE(pu::ZORCopyFile(zeroed, temp.File16("copy.txt")));
  EXPECT_FALSE(pu::ZORCopyFileEx(temp.File16("source.txt"), zeroed, nullptr, nullptr));
  EXPECT_FALSE(pu::ZORMoveFile(zeroed, temp.File16("moved.txt")));
  EXPECT_FALSE(pu::ZORMoveFile(temp.File16("source.txt"), zeroed));
  // Mode "w" would empty keep.txt if the text were cut at the zero, so a null result here protects
  // the contents checked below.
  EXPECT_EQ(Korvanta::FileUtils::OpenAsCFile(zeroed, "w"), nullptr);

  EXPECT_EQ(TempFolder::Read(kept), "keep");
  EXPECT_EQ(TempFolder::Read(temp.File("source.txt")), "source");
  EXPECT_FALSE(fs::exists(temp.File("copy.txt")));
  EXPECT_FALSE(fs::exists(temp.File("moved.txt")));
}

TEST_F(FileOperations, VolumeOfAPath) {
  EXPECT_EQ(pu::ZORGetRootOrVolume(u"/"), u"/");
  // A path that does not exist has no volume and gives empty text, not the volume of its parent
  // folder.
  EXPECT_EQ(pu::ZORGetRootOrVolume(temp.File16("missing")), u"");
  temp.Write("file.txt", "x");
  const UTF16String volume = pu::ZORGetRootOrVolume(temp.File16("file.txt"));
  ASSERT_FALSE(volume.empty());
  // The volume must be a leading part of the path it was asked for.
  EXPECT_EQ(temp.File16("file.txt").rfind(volume, 0), 0u);
  EXPECT_FALSE(pu::ZORGetRootOrVolume().empty());

  // A mount point of the test's own as root; else /proc, which Linux always mounts.
  zortest::SmallTmpfs disk(temp.Path() / "mount point", 1 << 20);
  // Mounting needs rights that a test run often lacks, so the mount may be absent; the same checks
  // then use /proc. The space in the folder name also tests that an escaped mount point is
  // decoded.
  if (disk.Mounted()) temp.Write("mount point/inside.txt", "y");
  const UTF16String mountPoint = disk.Mounted() ? temp.File16("mount point") : u"/proc";
  const UTF16String inside = disk.Mounted() ? temp.File16("mount point/inside.txt") : u"/proc/version";
  EXPECT_EQ(pu::ZORGetRootOrVolume(inside), mountPoint);
  // A mount point belongs to the volume mounted on it, not to the one that holds its folder.
  EXPECT_EQ(pu::ZORGetRootOrVolume(mountPoint), mountPoint);
}

// Bare and relative names are taken against the working folder by every
// operation that makes an item from a path.
TEST_F(FileOperations, RelativeNamesWorkFromTheWorkingFolder) {
  namespace fu = Korvanta::FileUtils;
  temp.Write("sub/source.wav", "take");
  // The object is kept to the end of the test, so each bare name below refers to the temporary
  // folder.
  zortest::WorkingFolder inside(temp.Path());

  EXPECT_TRUE(pu::ZORCopyFile(u"sub/source.wav", u"copy.wav"));
  EXPECT_EQ(TempFolder::Read(temp.File("copy.wav")), "take");
  EXPECT_TRUE(pu::ZORMoveFile(u"copy.wav", u"moved.wav"));
  // The moves go from a bare name into a subfolder and back, so source and target each occur once
  // without any folder part.
  EXPECT_TRUE(pu::ZORMoveFile(u"moved.wav", u"sub/moved.wav"));
  EXPECT_TRUE(pu::ZORMoveFile(u"sub/moved.wav", u"back.wav"));
  EXPECT_EQ(TempFolder::Read(temp.File("back.wav")), "take");
  EXPECT_FALSE(fs::exists(temp.File("sub/moved.wav")));

  EXPECT_EQ(fu::CFileSpec(u"spec.wav").CreateNewFile(), 0);
  EXPECT_TRUE(fs::exists(temp.File("spec.wav")));
  EXPECT_EQ(fu::CFileSpec(u"spec.wav").CreateNewFile(), -1);  // exists now
  fu::CFileSpec bare(u"spec.wav");
  EXPECT_EQ(bare.ZORGetFileName(), u"spec.wav");
  // A bare name must give the same volume as its full path.
  EXPECT_EQ(bare.ZORGetRoot(), pu::ZORGetRootOrVolume(temp.File16("spec.wav")));

  FILE* file = fu::OpenAsCFile(u"c.txt", "w");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(fu::CloseCFile(file), ZOR::kResultSuccess);
  EXPECT_TRUE(fs::exists(temp.File("c.txt")));

  EXPECT_TRUE(pu::ZORDeleteFile(u"c.txt"));
  EXPECT_FALSE(fs::exists(temp.File("c.txt")));
  EXPECT_FALSE(pu::ZORCopyFile(u"back.wav", u"missing/x.wav"));
  EXPECT_FALSE(pu::ZORMoveFile(u"back.wav", u"back.wav/x.wav"));
}

// A failed file operation says why in LastSystemError(): the errno of the
// system call that failed, the errno the system gives for the same refusal,
// or 0 when the failure has no system cause.
TEST_F(FileOperations, FailuresSayWhy) {
  namespace fu = Korvanta::FileUtils;
  temp.Write("file.txt", "x");
  temp.Write("other.txt", "y");
  temp.Write("full/inside.txt", "z");
  const auto path = [&](const char* name) { return temp.File16(name); };
  // `fails` returns true when the operation failed as intended; the functions report failure in
  // different ways (false, -1 or null), and each lambda turns its own into that one answer.
  struct Case {
    const char* what;
    std::function<bool()> fails;
    int error;
  };
  // The two cases with 0 are refused without a system call failing: a copy of a file onto itself
  // and a missing open mode. The others expect the errno that fits the obstacle, such as ENOTDIR
  // below a file and ENOENT below a missing folder.
  const Case cases[] = {
      {"copy into a missing folder",
       [&] { return !pu::ZORCopyFile(path("file.txt"), path("missing/x.txt")); }, ENOENT},
      {"copy of a missing file", [&] { return !pu::ZORCopyFile(path("gone"), path("x")); }, ENOENT},
      {"copy onto itself", [&] { return !pu::ZORCopyFile(path("file.txt"), path("file.txt")); }, 0},
      {"copy under a file", [&] { return !pu::ZORCopyFile(path("file.txt"), path("other.txt/x")); },
       ENOTDIR},
      {"copy onto a folder", [&] { return !pu::ZORCopyFile(path("file.txt"), path("full")); }, EISDIR},
      {"copy started into a missing folder",
       [&] { return !pu::ZORCopyFileEx(path("file.txt"), path("missing/x"), nullptr, nullptr); },
       ENOENT},
      {"move onto a taken name", [&] { return !pu::ZORMoveFile(path("file.txt"), path("other.txt")); },
       EEXIST},
      {"move into a missing folder",
       [&] { return !pu::ZORMoveFile(path("file.txt"), path("missing/x.txt")); }, ENOENT},
      {"move of a missing item", [&] { return !pu::ZORMoveFile(path("gone"), path("x")); }, ENOENT},
      {"delete of a full folder", [&] { return !pu::ZORDeleteFile(path("full")); }, ENOTEMPTY},
      {"C file in a missing folder",
       [&] { return fu::OpenAsCFile(path("missing/c.txt"), "w") == nullptr; }, ENOENT},
      {"C file without a mode", [&] { return fu::OpenAsCFile(path("c.txt"), nullptr) == nullptr; }, 0},
      {"spec created twice", [&] { return fu::CFileSpec(path("file.txt")).CreateNewFile() == -1; },
       EEXIST},
      {"spec in a missing folder",
       [&] { return fu::CFileSpec(path("missing/x.txt")).CreateNewFile() == -1; }, ENOENT},
      {"size of a folder",
       [&] {
         // Left without a value, as the call is expected to fail and the size is not read
         // afterwards.
         uint64_t size;
         return fu::CFileSpec(path("full")).GetFileSize(&size) == -1;
       },
       EISDIR},
      {"spec stream of a missing file",
       [&] { return fu::CFileSpec(path("gone")).OpenReadStream(kKorvLittleEndian) == nullptr; },
       ENOENT},
      {"folder that exists", [&] { return !fu::Folder::CreateOnDisk(path("full")); }, EEXIST},
      {"folder under a file", [&] { return !fu::Folder::CreateOnDisk(path("file.txt/sub")); },
       ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A failure with another cause first, to see this one set its own.
    pu::ZORMoveFile(path(c.error == EEXIST ? "gone" : "file.txt"), path("other.txt"));
    // The move before left another error: ENOENT from the missing "gone" where EEXIST is expected,
    // otherwise EEXIST from the taken name. An operation that never sets the error would therefore
    // be caught, also in the cases that expect 0.
    ASSERT_NE(ZOR::LastSystemError(), c.error);
    EXPECT_TRUE(c.fails());
    EXPECT_EQ(ZOR::LastSystemError(), c.error) << std::strerror(ZOR::LastSystemError());
  }
  // None of the refused operations, nor the moves used to set an earlier error, may have touched
  // the files.
  EXPECT_EQ(TempFolder::Read(temp.File("file.txt")), "x");
  EXPECT_EQ(TempFolder::Read(temp.File("other.txt")), "y");
}

// The errno of a call that fails deep inside an operation reaches its caller.
TEST_F(FileOperations, AFullDiskOrADeniedDeleteSaysWhy) {
  temp.Write("file.txt", std::string(100, 'x'));
  {
    // With the kernel copy refused the data passes through pwrite, whose ENOSPC must survive the
    // cleaning up that follows and reach the caller.
    os::ScopedSystemCall noKernelRoom(&os::SystemCallTable::copy_file_range, &NoKernelCopy);
    os::ScopedSystemCall full(&os::SystemCallTable::pwrite, &FullDisk);
    EXPECT_FALSE(pu::ZORCopyFile(temp.File16("file.txt"), temp.File16("copy.txt")));
    EXPECT_EQ(ZOR::LastSystemError(), ENOSPC);
  }
  // Stays in force to the end of the test, so both ways of deleting below meet the same refusal.
  os::ScopedSystemCall denied(&os::SystemCallTable::unlink, +[](const char*) {
    errno = EACCES;
    return -1;
  });
  EXPECT_FALSE(pu::ZORDeleteFile(temp.File16("file.txt")));
  EXPECT_EQ(ZOR::LastSystemError(), EACCES);
  EXPECT_EQ(Korvanta::FileUtils::CFileSpec(temp.File16("file.txt")).DeleteTheFile(), -1);
  EXPECT_EQ(ZOR::LastSystemError(), EACCES);
}

// The mount point that holds a path is a whole leading part of it, never a
// prefix of one of its names.
TEST(MountTable, TheLongestMountPointThatHoldsThePath) {
  // Lines in the form of /proc/self/mountinfo, where the fifth field is the mount point and a
  // space is written as \040. The last line has too few fields and must be passed over without
  // spoiling the others.
  const std::string table =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "40 22 8:17 / /mnt/media rw,relatime shared:20 - ext4 /dev/sdb1 rw\n"
      "41 22 8:33 / /mnt/my\\040disk rw - vfat /dev/sdc1 rw\n"
      "42 40 0:50 / /mnt/media/cache rw - tmpfs tmpfs rw\n"
      "garbled\n";
  // /mnt/media2 begins with the text /mnt/media but is not inside it, so it belongs to "/". For
  // /mnt/media/cache/b.wav three mount points fit and the longest wins. A relative path lies under
  // none of them and gives empty text.
  const struct {
    const char* path;
    const char* mountPoint;
  } cases[] = {
      {"/mnt/media/a.wav", "/mnt/media"},
      {"/mnt/media", "/mnt/media"},
      {"/mnt/media2/a.wav", "/"},
      {"/mnt/mediacache/a.wav", "/"},
      {"/mnt/media/cache/b.wav", "/mnt/media/cache"},
      {"/mnt/media/cached", "/mnt/media"},
      {"/mnt/my disk/c.wav", "/mnt/my disk"},
      {"/home/me", "/"},
      {"relative/path", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZORFoundation::files::MountPointIn(table, c.path), c.mountPoint) << c.path;
  }
}

TEST_F(FileOperations, CFiles) {
  namespace fu = Korvanta::FileUtils;
  FILE* file = fu::OpenAsCFile(temp.File16("c.txt"), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("text", file);
  // Closing writes out what fputs left in the buffer, so the contents are read only afterwards.
  EXPECT_EQ(fu::CloseCFile(file), ZOR::kResultSuccess);
  EXPECT_EQ(TempFolder::Read(temp.File("c.txt")), "text");
  EXPECT_EQ(fu::OpenAsCFile(temp.File16("c.txt"), nullptr), nullptr);
  EXPECT_EQ(fu::OpenAsCFile(temp.File16("missing/c.txt"), "r"), nullptr);
  // A null file is answered with a result code, so the result of a failed open can be passed on to
  // the close.
  EXPECT_EQ(fu::CloseCFile(nullptr), ZOR::kResultCloseFailed);
}

}  // namespace
