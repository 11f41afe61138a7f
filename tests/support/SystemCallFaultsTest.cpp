/*
 * Checks the planted faults on real files in a temporary folder, calling through the library's own
 * table. In the FailingCall and NoRoomAfter tests the fault lives in an inner scope, so that the
 * checks after it run with the table's entry restored. The file's final content shows which bytes
 * got through, which return values alone would not prove.
 */
#include "support/SystemCallFaults.h"

#include <gtest/gtest.h>
#include <fcntl.h>

#include <string>

namespace {

namespace os = ZORFoundation::os;
using zortest::FailingCall;

int OpenForWriting(const zortest::TempFolder& folder) {
  return os::OpenFile(folder.File("file").c_str(), O_WRONLY | O_CREAT | O_TRUNC);
}

// The faults that make other tests' failures real: if these drift, those
// tests pass without the fault they claim.
TEST(FailingCall, FailsFromTheNthCallOnAndRestoresTheEntry) {
  zortest::TempFolder folder;
  const int fd = OpenForWriting(folder);
  ASSERT_GE(fd, 0);
  {
    FailingCall<&os::SystemCallTable::fsync> failing({.failAt = 2, .error = EROFS});
    EXPECT_EQ(os::SystemCalls().fsync(fd), 0);
    for (int call = 2; call <= 3; ++call) {
      errno = 0;
      EXPECT_EQ(os::SystemCalls().fsync(fd), -1) << call;
      EXPECT_EQ(errno, EROFS) << call;
    }
    // The first call, which succeeded, counts along with the two failures.
    EXPECT_EQ(failing.Calls(), 3);
  }
  EXPECT_EQ(os::SystemCalls().fsync, os::DefaultSystemCalls().fsync);
  os::CloseFile(fd);
}

TEST(FailingCall, CutsTransfersShortAndStillClosesAFailingClose) {
  zortest::TempFolder folder;
  const int fd = OpenForWriting(folder);
  ASSERT_GE(fd, 0);
  {
    FailingCall<&os::SystemCallTable::write> limited({.failAt = 3, .maxTransfer = 4});
    EXPECT_FALSE(os::WriteAll(fd, "0123456789", 10));  // 4 bytes, 4 bytes, then EIO
    EXPECT_EQ(limited.Calls(), 3);
  }
  {
    // `failAt` is left at its default of 1, so the very first close reports failure.
    FailingCall<&os::SystemCallTable::close> failing({.error = EIO});
    EXPECT_EQ(os::SystemCalls().close(fd), -1);
  }
  // F_GETFD fails on a closed descriptor, so -1 here shows that the real close ran behind the
  // reported failure.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor was left open";
  EXPECT_EQ(zortest::TempFolder::Read(folder.File("file")), "01234567");
}

TEST(NoRoomAfter, CutsTheCrossingWriteShortThenRefusesUntilThereIsRoom) {
  zortest::TempFolder folder;
  const int fd = OpenForWriting(folder);
  ASSERT_GE(fd, 0);
  {
    zortest::NoRoomAfter room(6);
    EXPECT_EQ(os::SystemCalls().write(fd, "abcd", 4), 4);
    // The first write left 2 of the 6 bytes, so this one puts just "ef" at offset 4.
    EXPECT_EQ(os::SystemCalls().pwrite(fd, "efgh", 4, 4), 2);
    errno = 0;
    EXPECT_EQ(os::SystemCalls().write(fd, "x", 1), -1);
    EXPECT_EQ(errno, ENOSPC);
    room.SetRoom(1);
    EXPECT_EQ(os::SystemCalls().pwrite(fd, "!", 1, 6), 1);
  }
  EXPECT_EQ(os::SystemCalls().write, os::DefaultSystemCalls().write);
  os::CloseFile(fd);
  EXPECT_EQ(zortest::TempFolder::Read(folder.File("file")), "abcdef!");
}

// The model of a power cut itself, and the property-list writer's promise
// under it: a save (fsync before and after its rename) survives whole,
// while what was only written, never synced, is lost.
TEST(PowerCut, DropsWhatWasWrittenSinceTheLastSyncAndASyncedSaveSurvivesWhole) {
  zortest::TempFolder folder;
  const std::string old = folder.Write("old", "written before");
  const UTF16String saved = folder.File16("saved.xml");
  // Made after `old` is written, so that its 14 bytes count as synced; the 10 appended below are
  // what the cut takes away.
  zortest::PowerCut power;
  const int unsynced = OpenForWriting(folder);
  ASSERT_GE(unsynced, 0);
  ASSERT_TRUE(os::WriteAll(unsynced, "lost", 4));
  os::CloseFile(unsynced);
  const int appended = os::OpenFile(old.c_str(), O_WRONLY | O_APPEND);
  ASSERT_TRUE(os::WriteAll(appended, " and after", 10));
  os::CloseFile(appended);
  baltrun::proplist::PropList list;
  list.SetString("Name", u"kept whole");
  baltrun::proplist::utils::SavePropList(saved, list);
  // The two are "file", which goes back to nothing, and `old`; the saved list has no unsynced data
  // and is not counted.
  EXPECT_EQ(power.Cut(), 2);
  EXPECT_EQ(zortest::TempFolder::Read(folder.File("file")), "");
  EXPECT_EQ(zortest::TempFolder::Read(old), "written before");
  baltrun::proplist::PropList loaded;
  baltrun::proplist::utils::LoadPropList(saved, loaded);
  EXPECT_TRUE(loaded == list);
}

}  // namespace
