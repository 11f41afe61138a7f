#include "foundation/os/SystemCalls.h"

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace os = ZORFoundation::os;

namespace {

// A pwrite that writes at most `kChunk` bytes, to prove the helpers loop.
constexpr size_t kChunk = 3;
ssize_t ShortPwrite(int fd, const void* buffer, size_t count, off_t offset) {
  return os::DefaultSystemCalls().pwrite(fd, buffer, count < kChunk ? count : kChunk, offset);
}
ssize_t ShortPread(int fd, void* buffer, size_t count, off_t offset) {
  return os::DefaultSystemCalls().pread(fd, buffer, count < kChunk ? count : kChunk, offset);
}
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
    os::ScopedSystemCall shortWrites(&os::SystemCallTable::pwrite, &ShortPwrite);
    ASSERT_TRUE(os::WriteAt(fd, text.data(), text.size(), 0));
  }
  {
    gInterrupts = 2;
    os::ScopedSystemCall interrupted(&os::SystemCallTable::pwrite, &InterruptedPwrite);
    ASSERT_TRUE(os::WriteAt(fd, "!", 1, text.size()));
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
