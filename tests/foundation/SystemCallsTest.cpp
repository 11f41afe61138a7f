/*
 * Tests the file and random-byte helpers by swapping single entries of the system call table. A
 * ScopedSystemCall puts a replacement in place until its scope ends; the replacements move only a
 * few bytes, report an interrupt, or fail outright, and otherwise pass on to the real call, so the
 * data still reaches real files. The counter gInterrupts is shared by the interrupting
 * replacements: a test sets it before the helper runs and expects it to be used up. The last test
 * stands apart and reads a long working folder.
 */
#include "foundation/os/SystemCalls.h"

#include <gtest/gtest.h>
#include <sys/random.h>

#include <filesystem>
#include <string>

#include "support/TempFolder.h"

namespace os = ZORFoundation::os;

namespace {

// A pwrite that writes at most `kChunk` bytes, to prove the helpers loop.
constexpr size_t kChunk = 3;
// Passes on through the default table, since the entry in SystemCalls() is this very function
// while it is installed and calling that would never end.
ssize_t ShortPwrite(int fd, const void* buffer, size_t count, off_t offset) {
  return os::DefaultSystemCalls().pwrite(fd, buffer, count < kChunk ? count : kChunk, offset);
}
ssize_t ShortPread(int fd, void* buffer, size_t count, off_t offset) {
  return os::DefaultSystemCalls().pread(fd, buffer, count < kChunk ? count : kChunk, offset);
}
// How many of the coming calls still fail with EINTR. Being global, it must be set anew before
// each use.
int gInterrupts = 0;
ssize_t InterruptedPwrite(int fd, const void* buffer, size_t count, off_t offset) {
  if (gInterrupts > 0) {
    --gInterrupts;
    errno = EINTR;
    return -1;
  }
  return os::DefaultSystemCalls().pwrite(fd, buffer, count, offset);
}

}  // namespace

TEST(SystemCalls, HelpersLoopOverShortTransfersAndRetryInterrupts) {
  zortest::TempFolder folder;
  int fd = os::OpenFile(folder.File("data").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  const std::string text = "short transfers loop until done";
  {
    // The 31 bytes need eleven calls, ten of 3 bytes and one of 1. A helper that did not go on
    // after a short write would leave only "sho" in the file.
    os::ScopedSystemCall shortWrites(&os::SystemCallTable::pwrite, &ShortPwrite);
    ASSERT_TRUE(os::WriteAt(fd, text.data(), text.size(), 0));
  }
  {
    gInterrupts = 2;
    os::ScopedSystemCall interrupted(&os::SystemCallTable::pwrite, &InterruptedPwrite);
    ASSERT_TRUE(os::WriteAt(fd, "!", 1, text.size()));
    // Zero shows that the replacement was really reached and that both interrupts were met with
    // another try.
    EXPECT_EQ(gInterrupts, 0);
  }
  std::string back(text.size() + 1, '\0');
  {
    os::ScopedSystemCall shortReads(&os::SystemCallTable::pread, &ShortPread);
    EXPECT_EQ(os::ReadAt(fd, back.data(), back.size(), 0), static_cast<ssize_t>(back.size()));
  }
  EXPECT_EQ(back, text + "!");
  // Reading past the end reports the bytes that exist.
  EXPECT_EQ(os::ReadAt(fd, back.data(), 10, text.size() - 2), 3);
  EXPECT_EQ(os::CloseFile(fd), 0);
}

TEST(SystemCalls, ScopedReplacementRestoresTheEntry) {
  auto original = os::SystemCalls().rename;
  {
    // The plus sign turns the lambda into a plain function pointer, the type the table entry has.
    os::ScopedSystemCall failing(&os::SystemCallTable::rename,
                                 +[](const char*, const char*) {
                                   errno = EIO;
                                   return -1;
                                 });
    EXPECT_EQ(os::SystemCalls().rename("a", "b"), -1);
    EXPECT_EQ(errno, EIO);
  }
  EXPECT_EQ(os::SystemCalls().rename, original);
}

namespace {

// The next `gInterrupts` calls of an entry bent with this fail with EINTR.
bool Interrupt() {
  // At zero the caller goes on to the real call, so a helper that keeps trying succeeds on the
  // call after the last interrupt.
  if (gInterrupts == 0) return false;
  --gInterrupts;
  errno = EINTR;
  return true;
}

// A copy_file_range that copies at most `kChunk` bytes, a getrandom that
// gives at most `kChunk`.
ssize_t ShortCopy(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t count,
                  unsigned flags) {
  return os::DefaultSystemCalls().copy_file_range(in, inOffset, out, outOffset,
                                                  count < kChunk ? count : kChunk, flags);
}
ssize_t ShortRandom(void* buffer, size_t count, unsigned flags) {
  return os::DefaultSystemCalls().getrandom(buffer, count < kChunk ? count : kChunk, flags);
}

// Gives each test its own folder with a source of ten digits and an empty target, both open for
// reading and writing. Target() reads the file by its path, so it shows what reached the file and
// not what a helper reported.
class SystemCallHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = os::OpenFile(folder_.Write("source", "0123456789").c_str(), O_RDWR);
    target_ = os::OpenFile(folder_.File("target").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(source_, 0);
    ASSERT_GE(target_, 0);
  }
  void TearDown() override {
    os::CloseFile(source_);
    os::CloseFile(target_);
  }
  std::string Target() const { return zortest::TempFolder::Read(folder_.File("target")); }

  zortest::TempFolder folder_;
  int source_ = -1;
  int target_ = -1;
};

// Each helper retries a call that a signal interrupted and answers what the
// call itself answers once it runs.
TEST_F(SystemCallHelpers, InterruptedCallsAreRetried) {
  {
    gInterrupts = 2;
    os::ScopedSystemCall bent(&os::SystemCallTable::pread,
                              +[](int fd, void* buffer, size_t count, off_t offset) -> ssize_t {
                                return Interrupt() ? -1 : ::pread(fd, buffer, count, offset);
                              });
    char out[4];
    EXPECT_EQ(os::ReadAt(source_, out, sizeof out, 2), 4);
    EXPECT_EQ(std::string(out, 4), "2345");
  }
  {
    gInterrupts = 2;
    os::ScopedSystemCall bent(
        &os::SystemCallTable::copy_file_range,
        +[](int in, off64_t* inOffset, int out, off64_t* outOffset, size_t count,
            unsigned flags) -> ssize_t {
          return Interrupt() ? -1 : ::copy_file_range(in, inOffset, out, outOffset, count, flags);
        });
    EXPECT_EQ(os::CopyRange(source_, target_, 0, 10), 10);
    EXPECT_EQ(Target(), "0123456789");
  }
  {
    gInterrupts = 2;
    os::ScopedSystemCall bent(&os::SystemCallTable::ftruncate, +[](int fd, off_t length) {
      return Interrupt() ? -1 : ::ftruncate(fd, length);
    });
    // The target still holds the ten digits copied in the block above; cutting it to 4 bytes
    // leaves "0123".
    EXPECT_TRUE(os::ResizeFile(target_, 4));
    EXPECT_EQ(Target(), "0123");
  }
  {
    gInterrupts = 2;
    os::ScopedSystemCall bent(&os::SystemCallTable::getrandom,
                              +[](void* buffer, size_t count, unsigned flags) -> ssize_t {
                                return Interrupt() ? -1 : ::getrandom(buffer, count, flags);
                              });
    unsigned char bytes[16] = {};
    EXPECT_TRUE(os::FillRandom(bytes, sizeof bytes));
  }
  EXPECT_EQ(gInterrupts, 0);
}

TEST_F(SystemCallHelpers, KernelCopiesAndRandomBytesLoopOverShortTransfers) {
  {
    os::ScopedSystemCall bent(&os::SystemCallTable::copy_file_range, &ShortCopy);
    // The offset 2 applies to both files. From there the source has 8 bytes, copied as 3, 3 and 2,
    // after which a copy of nothing ends the loop well short of 100. The target's first two bytes
    // were never written and read as zeros.
    EXPECT_EQ(os::CopyRange(source_, target_, 2, 100), 8);  // to the source's end
    EXPECT_EQ(Target(), std::string("\0\0", 2) + "23456789");
  }
  os::ScopedSystemCall bent(&os::SystemCallTable::getrandom, &ShortRandom);
  std::string bytes(64, '\0');
  ASSERT_TRUE(os::FillRandom(bytes.data(), bytes.size()));
  // A single short call fills at most 3 of the 64 bytes. That the other 61 random bytes all come
  // out zero by chance is practically impossible.
  EXPECT_NE(bytes.substr(kChunk), std::string(bytes.size() - kChunk, '\0'));  // filled past the first call
}

TEST_F(SystemCallHelpers, FailuresKeepTheirErrno) {
  os::ScopedSystemCall noCopy(
      &os::SystemCallTable::copy_file_range,
      +[](int, off64_t*, int, off64_t*, size_t, unsigned) -> ssize_t {
        errno = EXDEV;
        return -1;
      });
  EXPECT_EQ(os::CopyRange(source_, target_, 0, 10), -1);
  // errno is read right after the helper returns, before another call can change it. EXDEV also
  // differs from EINTR, so the helper must give up and not try again.
  EXPECT_EQ(errno, EXDEV);
  os::ScopedSystemCall noRandom(&os::SystemCallTable::getrandom,
                                +[](void*, size_t, unsigned) -> ssize_t { return 0; });
  unsigned char byte;
  EXPECT_FALSE(os::FillRandom(&byte, 1));  // a kernel that gives nothing ends the loop
  // The largest signed 64-bit length is one less than this value, so it would turn negative as an
  // off_t. The helper has to refuse it and set EFBIG, as errno may still hold an earlier failure.
  EXPECT_FALSE(os::ResizeFile(target_, uint64_t{1} << 63));
  EXPECT_EQ(errno, EFBIG);
}

// The working folder is read whatever its length: the first buffer is short.
TEST(SystemCalls, CurrentFolderOfAnyLength) {
  zortest::TempFolder folder;
  std::filesystem::path deep = folder.Path();
  // Twelve names of 40 letters and their slashes add 492 bytes to the temporary folder's path,
  // while each name stays well below the usual limit of 255.
  for (int level = 0; level < 12; ++level) deep /= std::string(40, static_cast<char>('a' + level));
  std::filesystem::create_directories(deep);
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(deep);
  const std::string current = os::CurrentFolder();
  // The working folder belongs to the whole process, so it is put back before the check and later
  // tests start from where they expect to be.
  std::filesystem::current_path(saved);
  EXPECT_EQ(current, deep.string());
}

}  // namespace
