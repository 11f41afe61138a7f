/*
 * Replaces entries of the library's system call table so that its writes run out of room, or so
 * that its unsynced data can be dropped on demand. The replacements are plain functions without
 * context, so they share two globals: a count of bytes left, which the write hooks draw down, and
 * a ledger of files opened for writing, from which a cut truncates. The hooks reach the kernel
 * through the default table, since the current one would lead back to the hook itself. The two
 * folder classes use a mounted tmpfs when there is one and otherwise fall back on the byte count
 * or on permissions.
 */
#include "support/SystemCallFaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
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
    // A failed exchange reloads `room`, so the share is worked out again from the fresh value.
    // With 6 bytes left, two requests for 4 get 4 and then 2.
    taken = std::min(room, count);
  } while (taken != 0 && !gRoom.compare_exchange_weak(room, room - taken));
  return taken;
}

// Writes what fits; gives back what the real call did not write.
template <class RealWrite>
ssize_t WriteWithinRoom(size_t count, RealWrite write) {
  const size_t taken = TakeRoom(count);
  // A write of zero bytes still reaches the real call when no room is left.
  if (taken == 0 && count != 0) {
    errno = ENOSPC;
    return -1;
  }
  const ssize_t written = write(taken);
  // The room was taken before the write, so the part not written goes back: 4 taken and 3 written
  // returns 1, and a failed write (-1, counted as 0) returns all 4.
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
  // Halves the block each time it no longer fits whole, from 65536 down to 1, so that the last
  // small gap is filled too.
  for (size_t size = sizeof block; size > 0; size /= 2) {
    while (write(fd, block, size) == static_cast<ssize_t>(size)) {
    }
  }
  close(fd);
}

// ---- The power cut's ledger ----------------------------------------------------

struct Ledger {
  // Held around every access to the three maps. A path in `written` also has an entry in `synced`,
  // which Cut() relies on for the size to go back to.
  std::mutex mutex;
  std::map<int, std::string> paths;          // open descriptor => its file
  std::map<std::string, off_t> synced;        // written file => its size at the last fsync
  std::map<std::string, bool> written;        // written since that fsync
};
Ledger gLedger;

std::string PathOf(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// Follows `fd` when it was opened for writing; a file that existed before
// counts as synced at its present size, a new one at nothing.
int Follow(int fd, int flags, bool made) {
  if (fd < 0 || (flags & O_ACCMODE) == O_RDONLY) return fd;
  const int error = errno;
  const std::string path = PathOf(fd);
  struct stat info {};
  fstat(fd, &info);
  std::lock_guard<std::mutex> hold(gLedger.mutex);
  gLedger.paths[fd] = path;
  if (!S_ISREG(info.st_mode)) return fd;
  // A path already known keeps its recorded size: one synced at 100 bytes and opened again at 150
  // still goes back to 100.
  if (gLedger.synced.count(path) == 0) gLedger.synced[path] = made ? 0 : info.st_size;
  errno = error;
  return fd;
}

void NoteWritten(int fd) {
  std::lock_guard<std::mutex> hold(gLedger.mutex);
  const auto found = gLedger.paths.find(fd);
  // A descriptor of something other than a regular file is in `paths` but not in `synced`, so
  // writes to it leave no mark.
  if (found != gLedger.paths.end() && gLedger.synced.count(found->second) != 0) {
    gLedger.written[found->second] = true;
  }
}

int FollowedOpen(const char* path, int flags, mode_t mode) {
  struct stat before {};
  // Asked before the open, because afterwards a file made by O_CREAT exists as well.
  const bool existed = stat(path, &before) == 0;
  return Follow(os::DefaultSystemCalls().open(path, flags, mode), flags, !existed);
}

int FollowedOpenAt(int folderFd, const char* name, int flags, mode_t mode) {
  struct stat before {};
  // An unnamed file (O_TMPFILE) is new whatever its folder.
  const bool existed = (flags & O_TMPFILE) != O_TMPFILE && fstatat(folderFd, name, &before, 0) == 0;
  return Follow(os::DefaultSystemCalls().openat(folderFd, name, flags, mode), flags, !existed);
}

int FollowedMkstemps(char* pathTemplate, int suffixLength) {
  return Follow(os::DefaultSystemCalls().mkstemps(pathTemplate, suffixLength), O_RDWR, true);
}

ssize_t FollowedWrite(int fd, const void* buffer, size_t count) {
  const ssize_t written = os::DefaultSystemCalls().write(fd, buffer, count);
  if (written > 0) NoteWritten(fd);
  return written;
}

ssize_t FollowedPositionedWrite(int fd, const void* buffer, size_t count, off_t offset) {
  const ssize_t written = os::DefaultSystemCalls().pwrite(fd, buffer, count, offset);
  if (written > 0) NoteWritten(fd);
  return written;
}

int FollowedSync(int fd) {
  const int result = os::DefaultSystemCalls().fsync(fd);
  // A failed fsync leaves the file marked as written, so a cut still takes its data.
  if (result != 0) return result;
  std::lock_guard<std::mutex> hold(gLedger.mutex);
  const auto found = gLedger.paths.find(fd);
  struct stat info {};
  if (found != gLedger.paths.end() && gLedger.synced.count(found->second) != 0 &&
      fstat(fd, &info) == 0) {
    gLedger.synced[found->second] = info.st_size;
    gLedger.written.erase(found->second);
  }
  return result;
}

// The ledger's file `source` is now named `target`. Called under the
// ledger's lock.
void Renamed(const std::string& source, const std::string& target) {
  // The old record of `target` goes first; otherwise, when `source` is not in the ledger, the new
  // file would be cut back to the replaced one's size.
  gLedger.synced.erase(target);
  gLedger.written.erase(target);
  if (const auto found = gLedger.synced.find(source); found != gLedger.synced.end()) {
    gLedger.synced[target] = found->second;
    gLedger.synced.erase(found);
    if (gLedger.written.erase(source) != 0) gLedger.written[target] = true;
  }
  // Descriptors still open on the file take its new name, so that a later write or fsync through
  // them finds the moved record.
  for (auto& [fd, path] : gLedger.paths) {
    if (path == source) path = target;
  }
}

int FollowedRename(const char* from, const char* to) {
  const int result = os::DefaultSystemCalls().rename(from, to);
  if (result != 0) return result;
  const int error = errno;
  char* resolved = realpath(to, nullptr);
  const std::string target = resolved != nullptr ? resolved : to;
  std::free(resolved);
  std::lock_guard<std::mutex> hold(gLedger.mutex);
  // The ledger names files by their full path at open, which `from` may
  // spell otherwise: the entry is found by the folder and name of `from`.
  const std::string fromName = std::string(from).substr(std::string(from).rfind('/') + 1);
  // `from` and `to` are taken to share a folder: renaming "x/t1" to "x/b", which resolves to
  // "/a/x/b", looks up "/a/x/t1".
  const std::string folder = target.substr(0, target.rfind('/') + 1);
  Renamed(folder + fromName, target);
  errno = error;
  return result;
}

// A link of an unnamed file (by its descriptor's /proc name) names it.
int FollowedLinkat(int fromFolderFd, const char* from, int toFolderFd, const char* to, int flags) {
  const int result = os::DefaultSystemCalls().linkat(fromFolderFd, from, toFolderFd, to, flags);
  constexpr std::string_view kByDescriptor = "/proc/self/fd/";
  if (result != 0 || !std::string_view(from).starts_with(kByDescriptor)) return result;
  const int error = errno;
  const int fd = std::atoi(from + kByDescriptor.size());
  const std::string target = (toFolderFd == AT_FDCWD ? std::string() : PathOf(toFolderFd) + "/") + to;
  std::lock_guard<std::mutex> hold(gLedger.mutex);
  if (const auto found = gLedger.paths.find(fd); found != gLedger.paths.end()) {
    // Passes a copy: Renamed() rewrites the entries of `paths` while comparing them with `source`,
    // and a reference into the map would change midway.
    Renamed(std::string(found->second), target);
  }
  errno = error;
  return result;
}

int FollowedClose(int fd) {
  {
    std::lock_guard<std::mutex> hold(gLedger.mutex);
    // Forgotten before the real close: once closed, the number may go to another open, whose fresh
    // entry would then be erased.
    gLedger.paths.erase(fd);
  }
  return os::DefaultSystemCalls().close(fd);
}

}  // namespace

PowerCut::PowerCut()
    : open_(&os::SystemCallTable::open, &FollowedOpen),
      openat_(&os::SystemCallTable::openat, &FollowedOpenAt),
      mkstemps_(&os::SystemCallTable::mkstemps, &FollowedMkstemps),
      write_(&os::SystemCallTable::write, &FollowedWrite),
      pwrite_(&os::SystemCallTable::pwrite, &FollowedPositionedWrite),
      fsync_(&os::SystemCallTable::fsync, &FollowedSync),
      rename_(&os::SystemCallTable::rename, &FollowedRename),
      linkat_(&os::SystemCallTable::linkat, &FollowedLinkat),
      close_(&os::SystemCallTable::close, &FollowedClose) {}

// The ledger outlives the object, so it is emptied here to keep these files out of the next
// object's cut. The table's entries come back after this body, when the members are destroyed.
PowerCut::~PowerCut() {
  std::lock_guard<std::mutex> hold(gLedger.mutex);
  gLedger.paths.clear();
  gLedger.synced.clear();
  gLedger.written.clear();
}

int PowerCut::Cut() {
  std::lock_guard<std::mutex> hold(gLedger.mutex);
  int lost = 0;
  for (const auto& [path, written] : gLedger.written) {
    if (!written) continue;
    // A file that cannot be truncated, such as one removed meanwhile, is not counted.
    if (truncate(path.c_str(), gLedger.synced[path]) == 0) ++lost;
  }
  // `synced` stays, so a second cut with no write in between returns 0, while later writes are
  // still measured against the same sizes.
  gLedger.written.clear();
  return lost;
}

NoRoomAfter::NoRoomAfter(size_t bytes)
    : write_(&os::SystemCallTable::write, &WriteInRoom),
      pwrite_(&os::SystemCallTable::pwrite, &PositionedWriteInRoom) {
  SetRoom(bytes);
}

void NoRoomAfter::SetRoom(size_t bytes) { gRoom = bytes; }

SmallDisk::SmallDisk(const std::filesystem::path& where, size_t bytes)
    : tmpfs_(where, bytes), bytes_(bytes) {
  // `noRoom_` stays empty on a real tmpfs; FillUp() and Free() make the same test before they
  // dereference it.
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
  // With an error code the call does not throw on a file system error, which would end the program
  // if it left a destructor.
  std::error_code ignored;
  std::filesystem::permissions(Path(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
}

bool ReadOnlyFolder::MakeReadOnly() {
  if (tmpfs_.Mounted()) return tmpfs_.RemountReadOnly();
  if (geteuid() == 0) return false;  // root writes whatever the permissions say
  std::error_code error;
  // Replaces the whole mode with 0500: the owner can still list and enter the folder, but not add
  // or remove entries.
  std::filesystem::permissions(
      Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec, error);
  return !error;
}

}  // namespace zortest
