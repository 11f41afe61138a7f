/*
 * Runs the file ports against real files in a temporary folder, both through the port classes,
 * whose Open returns a result code, and through the factories, which give back an empty handle on
 * failure. Failures that are hard to cause on a real disk are staged by replacing one entry of the
 * system call table while a scoped object lives. The reason for a failure travels apart from the
 * result code, in LastSystemError(), so the tests first put a different value there and then check
 * that the failure under test sets its own. Inner blocks matter throughout: they decide when a
 * port is destroyed or a replaced call is lifted.
 */
#include <zorfoundation/IO.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "files/WorkingFolder.h"
#include "foundation/os/SystemCalls.h"
#include "support/TempFolder.h"

namespace {

using namespace Korvanta;
using namespace ZOR;
namespace fs = std::filesystem;
namespace os = ZORFoundation::os;

class FilePortTest : public ::testing::Test {
 protected:
  // Google Test builds a new fixture, and with it a new TempFolder, for each test, so names such
  // as a.bin can be used again from one test to the next.
  zortest::TempFolder temp;
};

TEST_F(FilePortTest, ModesCreateTruncateOrKeep) {
  const std::string path = temp.Write("data.bin", "hello");
  const UTF16String path16 = temp.File16("data.bin");

  {
    // Read-write access keeps what the file holds: the size is still 5 after opening, and a write
    // at offset 5 appends. The block destroys the port before the file is read back.
    CFilePort port(kAccessReadWrite, 0);
    ASSERT_EQ(port.Open(path16.c_str()), kResultSuccess);
    EXPECT_EQ(port.Size(), 5u);
    EXPECT_EQ(UTF16String(port.Path()), path16);
    EXPECT_EQ(port.Write(5, 1, "!"), kResultSuccess);
  }
  EXPECT_EQ(zortest::TempFolder::Read(path), "hello!");

  {
    // Write-only access empties an existing file as soon as it is opened, before any write, so the
    // size drops from 6 to 0.
    CFilePort port(kAccessWrite, 0);
    ASSERT_EQ(port.Open(path.c_str()), kResultSuccess);  // UTF-8 overload
    EXPECT_EQ(port.Size(), 0u);
    char byte;
    EXPECT_EQ(port.Read(0, 1, &byte), kResultReadFailed);  // write-only
  }
  EXPECT_EQ(fs::file_size(path), 0u);

  PortHandle created = CPort::FilePort(temp.File16("new.bin").c_str(), kAccessReadWrite);
  ASSERT_TRUE(created);
  EXPECT_TRUE(fs::exists(temp.File("new.bin")));

  EXPECT_FALSE(CPort::FilePort(temp.File16("absent.bin").c_str(), kAccessRead));
  EXPECT_FALSE(fs::exists(temp.File("absent.bin")));
  // Mode 7 is none of the named modes. It creates nothing, so the absent name fails, yet it opens
  // data.bin, which exists though it is empty by now.
  EXPECT_FALSE(CPort::FilePort(temp.File16("absent.bin").c_str(), static_cast<AccessMode>(7)));
  EXPECT_TRUE(CPort::FilePort(path16.c_str(), static_cast<AccessMode>(7)));
}

// A bare or relative name is taken against the working folder; the UTF-8
// overload takes any bytes, UTF-8 or not, as the file's name.
TEST_F(FilePortTest, OpensRelativeNamesAndNamesThatAreNotUtf8) {
  fs::create_directory(temp.Path() / "sub");
  zortest::WorkingFolder inside(temp.Path());
  // In the last name the byte 0xE9 would begin a multi-byte UTF-8 sequence, but the dot after it
  // cannot continue one, so the name is not valid UTF-8.
  for (const char* name : {"tone.wav", "sub/tone.wav", "./dot.wav", "caf\xE9.wav"}) {
    SCOPED_TRACE(name);
    // Write access has to come first: it creates the file that the read-only open below needs to
    // find.
    ASSERT_TRUE(CPort::FilePort(name, kAccessWrite));
    EXPECT_TRUE(fs::exists(temp.Path() / name));
    EXPECT_TRUE(CPortEx::FilePort(name, kAccessRead));
    EXPECT_TRUE(CPort::FilePort(name, kAccessReadWrite));
  }
  EXPECT_TRUE(CPort::FilePort(u"new.wav", kAccessReadWrite));
  EXPECT_TRUE(fs::exists(temp.File("new.wav")));
  EXPECT_FALSE(CPort::FilePort(u"absent.wav", kAccessRead));
  // Opening for writing creates a missing file but not a missing folder on the way to it.
  EXPECT_FALSE(CPort::FilePort(u"missing/x.wav", kAccessWrite));
  EXPECT_FALSE(fs::exists(temp.File("absent.wav")));
}

TEST_F(FilePortTest, RefusesWhatIsNotAPlainFile) {
  temp.Write("target.bin", "x");
  fs::create_directory(temp.Path() / "folder");
  fs::create_symlink(temp.File("target.bin"), temp.Path() / "link");
  // The link points at a name that does not exist. An open that followed it with leave to create
  // would bring "gone" into being, which the check after the loop would notice.
  fs::create_symlink(temp.File("gone"), temp.Path() / "dangling");
  // A plain blocking open of a fifo waits for the other end, so a port that did not guard against
  // this could hang the test instead of failing it.
  ASSERT_EQ(mkfifo(temp.File("fifo").c_str(), 0600), 0);

  for (const char* name : {"folder", "link", "dangling", "fifo", "no-folder/file.bin", "folder/"}) {
    for (AccessMode mode : {kAccessRead, kAccessWrite, kAccessReadWrite}) {
      SCOPED_TRACE(testing::Message() << name << " mode " << mode);
      CFilePort port(mode, 0);
      // A refused open leaves the port as if unopened, with no descriptor and no path, whichever
      // mode was asked for.
      EXPECT_EQ(port.Open(temp.File16(name).c_str()), kResultOpenFailed);
      EXPECT_EQ(port.FileDescriptor(), -1);
      EXPECT_EQ(port.Path(), nullptr);
    }
  }
  // Write access through "link" would have emptied the target, so the surviving "x" shows that the
  // link was refused before anything was truncated.
  EXPECT_EQ(zortest::TempFolder::Read(temp.File("target.bin")), "x");
  EXPECT_FALSE(fs::exists(temp.Path() / "gone"));

  CFilePort port(kAccessRead, 0);
  // The casts choose between the UTF-16 and UTF-8 overloads; a bare nullptr would fit both and not
  // compile.
  EXPECT_EQ(port.Open(static_cast<const char16_t*>(nullptr)), kResultNullPointer);
  EXPECT_EQ(port.Open(static_cast<const char*>(nullptr)), kResultNullPointer);
}

TEST_F(FilePortTest, TransfersAreWholeOrFailed) {
  temp.Write("data.bin", "0123456789");
  CFilePort port(kAccessReadWrite, 0);
  ASSERT_EQ(port.Open(temp.File16("data.bin").c_str()), kResultSuccess);
  char out[16] = {};
  EXPECT_EQ(port.Read(6, 4, out), kResultSuccess);
  EXPECT_EQ(std::string(out, 4), "6789");
  // Bytes 7 to 10 are asked for but the file ends after byte 9. Three bytes could be delivered,
  // yet the read counts as failed, not as a short success.
  EXPECT_EQ(port.Read(7, 4, out), kResultReadFailed);
  EXPECT_EQ(port.Read(10, 1, out), kResultReadFailed);
  // A count of zero is a bad argument even with a good offset and buffer, and is told apart from a
  // read that fails.
  EXPECT_EQ(port.Read(0, 0, out), kResultInvalidArgument);
  EXPECT_EQ(port.Read(0, 1, nullptr), kResultInvalidArgument);
  EXPECT_EQ(port.Write(0, 0, out), kResultInvalidArgument);
  EXPECT_EQ(port.Write(12, 2, "ab"), kResultSuccess);  // a gap of zeros
  EXPECT_EQ(port.Size(), 14u);
  // With an argument Size sets the length and returns a result code; without one it returns the
  // length itself.
  EXPECT_EQ(port.Size(3), kResultSuccess);
  EXPECT_EQ(port.Size(), 3u);
}

TEST_F(FilePortTest, CloseAndDeleteWhenDestroyed) {
  temp.Write("doomed.bin", "x");
  {
    // The second argument asks for the file to be deleted with the port. The request outlives
    // Close(): the file must be gone after the block although the port was closed long before its
    // destructor ran.
    CFilePort port(kAccessRead, 1);
    ASSERT_EQ(port.Open(temp.File16("doomed.bin").c_str()), kResultSuccess);
    EXPECT_EQ(port.Close(), kResultSuccess);
    EXPECT_EQ(port.Close(), kResultSuccess);  // already closed
    char byte;
    EXPECT_EQ(port.Read(0, 1, &byte), kResultReadFailed);
    // A closed port reports size 0, the same answer as for an empty file, so the size alone does
    // not tell the two apart.
    EXPECT_EQ(port.Size(), 0u);
    EXPECT_EQ(port.Size(1), kResultSizeNotSet);
  }
  EXPECT_FALSE(fs::exists(temp.File("doomed.bin")));
}

// A deleting port whose Open failed leaves the file alone.
TEST_F(FilePortTest, FailedOpenNeverDeletes) {
  const std::string path = temp.Write("locked.bin", "keep");
  fs::permissions(path, fs::perms::owner_read);
  {
    // The unary plus turns the captureless lambda into a plain function pointer of the same type
    // as the table's entry. Replacing the call makes the refusal certain even for root, whom the
    // file's permissions would not stop.
    os::ScopedSystemCall refuse(&os::SystemCallTable::open, +[](const char*, int, mode_t) {
      errno = EACCES;
      return -1;
    });
    // Declared after the replaced call, the port is destroyed before that call is lifted, and its
    // destructor runs with deletion requested and no file opened.
    CFilePort port(kAccessWrite, 1);
    EXPECT_EQ(port.Open(temp.File16("locked.bin").c_str()), kResultOpenFailed);
  }
  EXPECT_EQ(zortest::TempFolder::Read(path), "keep");
}

TEST_F(FilePortTest, ReopenClosesTheFirstFile) {
  temp.Write("a.bin", "aa");
  temp.Write("b.bin", "bbb");
  CFilePortEx port(kAccessRead, 0);
  ASSERT_EQ(port.Open(temp.File16("a.bin").c_str()), kResultSuccess);
  ASSERT_EQ(port.Open(temp.File16("b.bin").c_str()), kResultSuccess);
  EXPECT_EQ(port.Size(), 3u);
  EXPECT_EQ(UTF16String(port.Path()), temp.File16("b.bin"));
}

// Reopening a port on its own Path() must not read the path copy it frees.
TEST_F(FilePortTest, ReopenOnItsOwnPath) {
  temp.Write("a.bin", "abc");
  CFilePort port(kAccessRead, 0);
  ASSERT_EQ(port.Open(temp.File16("a.bin").c_str()), kResultSuccess);
  ASSERT_EQ(port.Open(port.Path()), kResultSuccess);
  EXPECT_EQ(port.Size(), 3u);
  EXPECT_EQ(UTF16String(port.Path()), temp.File16("a.bin"));
}

// A failing close() is reported, and the port is closed afterwards anyway.
TEST_F(FilePortTest, FailedCloseIsReported) {
  temp.Write("a.bin", "a");
  CFilePort port(kAccessRead, 0);
  ASSERT_EQ(port.Open(temp.File16("a.bin").c_str()), kResultSuccess);
  const int descriptor = port.FileDescriptor();
  {
    os::ScopedSystemCall failClose(&os::SystemCallTable::close, +[](int fd) {
      // The descriptor is really closed before the error is made up. Otherwise it would leak, and
      // the fcntl check at the end would find it still open.
      os::DefaultSystemCalls().close(fd);
      errno = EIO;
      return -1;
    });
    EXPECT_EQ(port.Close(), kResultCloseFailed);
  }
  EXPECT_EQ(port.FileDescriptor(), -1);
  // fcntl fails on a descriptor that is no longer open, which is why its number was saved before
  // Close() reset the port's own to -1.
  EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);
}

// Makes LastSystemError() something other than `error` through a failure
// that records it, so that a test sees the next failure set its own.
void RecordOtherThan(int error) {
  // Two failures cover every value: a missing folder records ENOENT when 0 is expected, and a
  // refused zero-length read records 0 when anything else is.
  if (error == 0) {
    CFilePort port(kAccessRead, 0);
    port.Open(u"/zortest-missing/file");  // ENOENT
  } else {
    char byte;
    CStaticRamFilePort(&byte, 1, kAccessRead, 0).Read(0, 0, &byte);  // no system cause: 0
  }
  // A fatal assertion ends only this helper, not the test that called it.
  ASSERT_NE(ZOR::LastSystemError(), error);
}

// Every failure says why in LastSystemError(): the errno of the system call
// that failed, the errno the system gives for the same refusal, or 0.
TEST_F(FilePortTest, AFailedOpenSaysWhy) {
  temp.Write("file.bin", "x");
  fs::create_directory(temp.Path() / "folder");
  fs::create_symlink(temp.File("file.bin"), temp.Path() / "link");
  ASSERT_EQ(mkfifo(temp.File("fifo").c_str(), 0600), 0);
  // Root passes every permission check: there the refusal comes through the seam.
  fs::permissions(temp.File("file.bin"), fs::perms::owner_read);
  const bool root = geteuid() == 0;
  struct Case {
    const char* path;
    AccessMode mode;
    int error;
  };
  // The system allows a folder to be opened for reading, so EISDIR in that row comes from the
  // port's own refusal. ELOOP is what open gives for a symbolic link it was told not to follow. A
  // fifo has no such errno, hence 0.
  const Case cases[] = {
      {"no-folder/new.bin", kAccessWrite, ENOENT},
      {"absent.bin", kAccessRead, ENOENT},
      {"folder", kAccessWrite, EISDIR},
      {"folder", kAccessRead, EISDIR},
      {"new-folder/", kAccessReadWrite, EISDIR},
      {"file.bin/new.bin", kAccessWrite, ENOTDIR},
      {"file.bin/x.bin", kAccessRead, ENOTDIR},
      {"link", kAccessRead, ELOOP},
      {"fifo", kAccessRead, 0},
      {"file.bin", kAccessWrite, EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " mode " << c.mode);
    // The optional lets one row install the replacement and the others run on the real call; it
    // ends with each pass of the loop. The type is spelled out because it must be known before
    // emplace supplies the arguments.
    std::optional<os::ScopedSystemCall<int (*)(const char*, int, mode_t)>> denied;
    if (c.error == EACCES && root) {
      denied.emplace(&os::SystemCallTable::open, +[](const char*, int, mode_t) {
        errno = EACCES;
        return -1;
      });
    }
    RecordOtherThan(c.error);
    CFilePort port(c.mode, 0);
    EXPECT_EQ(port.Open(temp.File16(c.path).c_str()), kResultOpenFailed);
    EXPECT_EQ(ZOR::LastSystemError(), c.error);
    // Without this second reset the factory check could pass on the value left by the Open above.
    RecordOtherThan(c.error);
    EXPECT_FALSE(CPort::FilePort(temp.File(c.path).c_str(), c.mode));  // the factories, UTF-8
    EXPECT_EQ(ZOR::LastSystemError(), c.error);
  }
  RecordOtherThan(0);
  CFilePort port(kAccessRead, 0);
  EXPECT_EQ(port.Open(static_cast<const char16_t*>(nullptr)), kResultNullPointer);
  EXPECT_EQ(ZOR::LastSystemError(), 0);
}

// A full disk, a failing read: the port's errno, and the streams over the
// port fail with the port's code and leave its errno in place.
TEST_F(FilePortTest, FailedTransfersSayWhyThroughTheStreams) {
  temp.Write("data.bin", "0123456789");
  CFilePort port(kAccessReadWrite, 0);
  ASSERT_EQ(port.Open(temp.File16("data.bin").c_str()), kResultSuccess);
  char out[8];
  {
    // The replacement stays for the whole block, so the direct write and the stream's flush meet
    // the same full disk.
    os::ScopedSystemCall full(&os::SystemCallTable::pwrite,
                              +[](int, const void*, size_t, off_t) -> ssize_t {
                                errno = ENOSPC;
                                return -1;
                              });
    EXPECT_EQ(port.Write(0, 4, "abcd"), kResultWriteFailed);
    EXPECT_EQ(ZOR::LastSystemError(), ENOSPC);
    RecordOtherThan(ENOSPC);
    // The four bytes of PutInt fit into the 64-byte buffer, so the call succeeds without reaching
    // the port. The failure can only show at Flush, which passes on the port's code.
    CWriteStream stream(port, kKorvLittleEndian, 64, 0, false);
    EXPECT_EQ(stream.PutInt(7), kResultSuccess);  // buffered
    EXPECT_EQ(stream.Flush(true), kResultWriteFailed);
    EXPECT_EQ(ZOR::LastSystemError(), ENOSPC);
  }
  {
    os::ScopedSystemCall failing(&os::SystemCallTable::pread,
                                 +[](int, void*, size_t, off_t) -> ssize_t {
                                   errno = EIO;
                                   return -1;
                                 });
    EXPECT_EQ(port.Read(0, 4, out), kResultReadFailed);
    EXPECT_EQ(ZOR::LastSystemError(), EIO);
    RecordOtherThan(EIO);
    // The buffer starts empty, so even a four-byte read has to go to the port and meets the
    // failing call.
    CReadStream stream(port, kKorvLittleEndian, 64, 0, false);
    int32_t value;
    EXPECT_EQ(stream.ReadInt(&value), kResultReadFailed);
    EXPECT_EQ(ZOR::LastSystemError(), EIO);
  }
  {
    os::ScopedSystemCall failing(&os::SystemCallTable::ftruncate, +[](int, off_t) {
      errno = EFBIG;
      return -1;
    });
    EXPECT_EQ(port.Size(1), kResultSizeNotSet);
    EXPECT_EQ(ZOR::LastSystemError(), EFBIG);
  }
  // Failures with no system cause: the end of the file, a bad argument.
  RecordOtherThan(0);
  // The file still has its 10 bytes, since both the write and the resize were refused. Bytes 8 to
  // 11 run past its end, which is no system error, so the recorded reason is 0.
  EXPECT_EQ(port.Read(8, 4, out), kResultReadFailed);
  EXPECT_EQ(ZOR::LastSystemError(), 0);
  RecordOtherThan(0);
  EXPECT_EQ(port.Read(0, 0, out), kResultInvalidArgument);
  EXPECT_EQ(ZOR::LastSystemError(), 0);
}

// A sparse file of 5 GiB: the 32-bit port sees its size modulo 2^32, the
// 64-bit port sees all of it and reads past 4 GiB.
TEST_F(FilePortTest, FiveGibibyteSparseFile) {
  const std::string path = temp.File("sparse.bin");
  const uint64_t size = 5ull << 30;
  {
    std::ofstream create(path, std::ios::binary);
  }
  // Growing the file this way writes no data, so on a file system with sparse files the 5 GiB take
  // almost no disk space.
  fs::resize_file(path, size);
  const UTF16String path16 = temp.File16("sparse.bin");

  CFilePort small(kAccessReadWrite, 0);
  ASSERT_EQ(small.Open(path16.c_str()), kResultSuccess);
  // 5 GiB is 5368709120; less 2^32 that leaves 1073741824, which the cast works out in the same
  // way.
  EXPECT_EQ(small.Size(), static_cast<uint32_t>(size));  // 1 GiB

  CFilePortEx large(kAccessReadWrite, 0);
  ASSERT_EQ(large.Open(path16.c_str()), kResultSuccess);
  EXPECT_EQ(large.Size(), size);
  // The offset does not fit into 32 bits. Cut short, it would land near 1 GiB, and the later read
  // at the full offset would find zeros instead of "zz".
  EXPECT_EQ(large.Write(size - 2, 2, "zz"), kResultSuccess);
  char out[2] = {};
  EXPECT_EQ(large.Read(size - 2, 2, out), kResultSuccess);
  EXPECT_EQ(std::string(out, 2), "zz");
  EXPECT_EQ(large.Read(size - 1, 2, out), kResultReadFailed);
  EXPECT_EQ(large.Size(size + 1), kResultSuccess);
  EXPECT_EQ(large.Size(), size + 1);
}

}  // namespace
