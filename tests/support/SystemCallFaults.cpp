#include "support/SystemCallFaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace zortest {

namespace {

namespace os = ZORFoundation::os;

// The bytes the library may still write while a NoRoomAfter lives.
std::atomic<size_t> gRoom{0};

// Takes up to `count` bytes of room; 0 when there is none.
size_t TakeRoom(size_t count) {
  size_t room = gRoom.load();
  size_t taken = 0;
  do {
    taken = std::min(room, count);
  } while (taken != 0 && !gRoom.compare_exchange_weak(room, room - taken));
  return taken;
}

// Writes what fits; gives back what the real call did not write.
template <class RealWrite>
ssize_t WriteWithinRoom(size_t count, RealWrite write) {
  const size_t taken = TakeRoom(count);
  if (taken == 0 && count != 0) {
    errno = ENOSPC;
    return -1;
  }
  const ssize_t written = write(taken);
  gRoom += taken - static_cast<size_t>(std::max<ssize_t>(written, 0));
  return written;
}

ssize_t WriteInRoom(int fd, const void* buffer, size_t count) {
  return WriteWithinRoom(count, [&](size_t n) { return os::DefaultSystemCalls().write(fd, buffer, n); });
}

ssize_t PositionedWriteInRoom(int fd, const void* buffer, size_t count, off_t offset) {
  return WriteWithinRoom(
      count, [&](size_t n) { return os::DefaultSystemCalls().pwrite(fd, buffer, n, offset); });
}

// Writes one file into `folder` until its file system is full.
void FillFileSystem(const std::filesystem::path& folder) {
  const int fd = open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  static const char block[65536] = {};
  for (size_t size = sizeof block; size > 0; size /= 2) {
    while (write(fd, block, size) == static_cast<ssize_t>(size)) {
    }
  }
  close(fd);
}

}  // namespace

NoRoomAfter::NoRoomAfter(size_t bytes)
    : write_(&os::SystemCallTable::write, &WriteInRoom),
      pwrite_(&os::SystemCallTable::pwrite, &PositionedWriteInRoom) {
  SetRoom(bytes);
}

void NoRoomAfter::SetRoom(size_t bytes) { gRoom = bytes; }

SmallDisk::SmallDisk(const std::filesystem::path& where, size_t bytes)
    : tmpfs_(where, bytes), bytes_(bytes) {
  if (IsTmpfs()) return;
  std::filesystem::create_directories(where);
  noRoom_.emplace(bytes);
}

void SmallDisk::FillUp() {
  if (IsTmpfs()) {
    FillFileSystem(Path());
  } else {
    noRoom_->SetRoom(0);
  }
}

void SmallDisk::Free() {
  if (IsTmpfs()) {
    std::filesystem::remove(Path() / "filler");
  } else {
    noRoom_->SetRoom(bytes_);
  }
}

ReadOnlyFolder::ReadOnlyFolder(const std::filesystem::path& where) : tmpfs_(where, 1 << 20) {
  std::filesystem::create_directories(where);
}

ReadOnlyFolder::~ReadOnlyFolder() {
  if (tmpfs_.Mounted()) return;
  std::error_code ignored;
  std::filesystem::permissions(Path(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
}

bool ReadOnlyFolder::MakeReadOnly() {
  if (tmpfs_.Mounted()) return tmpfs_.RemountReadOnly();
  if (geteuid() == 0) return false;  // root writes whatever the permissions say
  std::error_code error;
  std::filesystem::permissions(
      Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec, error);
  return !error;
}

}  // namespace zortest
