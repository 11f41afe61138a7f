// Copying files: in the kernel where it can, through a buffer where it
// cannot, and on worker threads for the asynchronous copy.
#include <zorfoundation/Files.h>
#include <zorfoundation/IO.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "files/FileSystemPaths.h"

namespace {

namespace os = ZORFoundation::os;
namespace files = ZORFoundation::files;
using Korvanta::CFilePortEx;

constexpr size_t kCopyBlock = 1 << 20;

// Copies through a buffer from `done` on: the way when the kernel cannot copy.
bool CopyThroughBuffer(const CFilePortEx& from, CFilePortEx& to, uint64_t done, uint64_t size) {
  std::unique_ptr<char[]> block(new char[kCopyBlock]);
  while (done < size) {
    const auto chunk = static_cast<int32_t>(std::min<uint64_t>(size - done, kCopyBlock));
    if (from.Read(done, chunk, block.get()) != ZOR::kResultSuccess ||
        to.Write(done, chunk, block.get()) != ZOR::kResultSuccess) {
      return false;
    }
    done += static_cast<uint64_t>(chunk);
  }
  return true;
}

// The size of an open file. The port's Size() answers 0 when it cannot tell,
// which would make a failed copy look like the copy of an empty file.
bool OpenFileSize(const CFilePortEx& port, uint64_t* size) {
  struct stat info;
  if (os::SystemCalls().fstat(port.FileDescriptor(), &info) != 0) return os::Failed(false, errno);
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

// Copies all `from` holds into `to`, in the kernel where it can. A failure
// has been recorded, by the ports or here.
bool CopyContents(const CFilePortEx& from, CFilePortEx& to) {
  uint64_t size = 0;
  if (!OpenFileSize(from, &size)) return false;
  uint64_t done = 0;
  while (done < size) {
    const ssize_t copied = os::CopyRange(from.FileDescriptor(), to.FileDescriptor(), done,
                                         static_cast<size_t>(std::min<uint64_t>(size - done, 1u << 30)));
    if (copied < 0) return CopyThroughBuffer(from, to, done, size);
    if (copied == 0) return os::Failed(false, 0);  // the source ended before its size: it changed under us
    done += static_cast<uint64_t>(copied);
  }
  return true;
}

// The worker threads of the asynchronous copies. A finished worker is joined
// when the next one starts; the others when the library is unloaded.
class CopyWorkers {
 public:
  CopyWorkers() = default;
  CopyWorkers(const CopyWorkers&) = delete;
  CopyWorkers& operator=(const CopyWorkers&) = delete;

  ~CopyWorkers() {
    // A completion routine may start another copy while we wait: loop until none is left.
    for (;;) {
      std::list<Worker> batch;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(workers_);
      }
      if (batch.empty()) return;
      for (Worker& worker : batch) worker.thread.join();
    }
  }

  // Runs `job` on a new thread; throws std::system_error when none can be made.
  void Start(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(mutex_);
    JoinFinished();
    Worker& worker = workers_.emplace_back();
    try {
      worker.thread = std::thread([job = std::move(job), &worker] {
        job();
        worker.finished.store(true);
      });
    } catch (...) {
      workers_.pop_back();
      throw;
    }
  }

 private:
  struct Worker {
    std::thread thread;
    std::atomic<bool> finished{false};
  };

  void JoinFinished() {
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (!it->finished.load()) {
        ++it;
        continue;
      }
      it->thread.join();
      it = workers_.erase(it);
    }
  }

  std::mutex mutex_;
  std::list<Worker> workers_;  // guarded by mutex_
};

CopyWorkers& Workers() {
  static CopyWorkers workers;
  return workers;
}

}  // namespace

namespace Korvanta::PathUtilities {

using files::NamesAFile;
using files::ResolvePath;

bool ZORCopyFile(const UTF16String& from, const UTF16String& to) {
  // The ports take null-terminated text: a 0 unit would cut the path short.
  if (!NamesAFile(from) || !NamesAFile(to)) return os::Failed(false, ENOENT);
  // Two names of one file: opening `to` would truncate the source.
  struct stat source, target;
  if (from == to ||
      (ResolvePath(from, &source) && ResolvePath(to, &target) && files::SameItem(source, target))) {
    return os::Failed(false, 0);
  }
  // The ports record why they fail.
  CFilePortEx in(kAccessRead, 0);
  if (in.Open(from.c_str()) != ZOR::kResultSuccess) return false;
  CFilePortEx out(kAccessWrite, 0);
  if (out.Open(to.c_str()) != ZOR::kResultSuccess) return false;
  const bool copied = CopyContents(in, out);
  return out.Close() == ZOR::kResultSuccess && copied;
}

bool ZORCopyFileEx(const UTF16String& from, const UTF16String& to, void* completion,
                   void* /*reserved*/) {
  const UTF16String target = files::WithoutTrailingSlash(to);
  struct stat source;
  if (!ResolvePath(from, &source)) return os::Failed(false, errno);
  if (const int error = files::NewItemError(target)) return os::Failed(false, error);
  CopyCompletionRoutine routine = nullptr;
  static_assert(sizeof routine == sizeof completion);
  std::memcpy(&routine, &completion, sizeof routine);
  try {
    Workers().Start([from, target, routine] {
      const bool copied = ZORCopyFile(from, target);
      if (routine != nullptr) routine(copied);
    });
  } catch (const std::system_error& error) {
    return os::Failed(false, error.code().value());  // no thread to be had
  } catch (...) {
    return os::Failed(false, ENOMEM);
  }
  return true;
}

}  // namespace Korvanta::PathUtilities
