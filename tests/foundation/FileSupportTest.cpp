/*
 * Checks the modification time that File reports, first against times stamped on a real temporary
 * file and then where stat has nothing to give, which is reported as 0 and not as an exception.
 */
#include <zorfoundation/CoreLibrary.h>

#include <gtest/gtest.h>

#include "foundation/os/SystemCalls.h"
#include "support/TempFolder.h"

namespace os = ZORFoundation::os;
using baltrun::filesupport::File;

TEST(FileSupport, ModifiedIsTheModificationTimeInNanoseconds) {
  zortest::TempFolder folder;
  const std::string path = folder.Write("clip.wav", "data");
  struct Case {
    time_t seconds;
    long nanoseconds;
    int64_t expected;
  };
  const Case cases[] = {
      {1700000000, 123456789, 1700000000123456789},
      {0, 1, 1},
      {-1, 0, -1000000000},                     // before the epoch
      {9300000000, 0, INT64_MAX},               // beyond 2262: saturates
  };
  // The expected value is seconds * 1000000000 + nanoseconds. For 9300000000 seconds that would be
  // 9.3e18, above INT64_MAX at about 9.22e18, hence the clamp.
  for (const auto& c : cases) {
    const struct timespec times[2] = {{c.seconds, c.nanoseconds}, {c.seconds, c.nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(File(baltrun::utility::UTF8to16(path)).Modified(), c.expected) << c.seconds;
  }
}

TEST(FileSupport, ModifiedIsZeroWhenTheFileCannotBeExamined) {
  zortest::TempFolder folder;
  const UTF16String path = baltrun::utility::UTF8to16(folder.Write("clip.wav", "data"));
  EXPECT_EQ(File(folder.File16("missing")).Modified(), 0);
  EXPECT_EQ(File(u"").Modified(), 0);
  // The replacement stays in force to the end of the test, so even an existing file gives 0.
  os::ScopedSystemCall failing(&os::SystemCallTable::stat, +[](const char*, struct stat*) {
    errno = EIO;
    return -1;
  });
  EXPECT_EQ(File(path).Modified(), 0);
  EXPECT_EQ(File(path).FullPath(), path);
}
