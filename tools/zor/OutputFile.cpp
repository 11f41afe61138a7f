#include "OutputFile.h"

#include <signal.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "Command.h"
#include "Names.h"

namespace zortool {
namespace {

// The temporary files a signal handler removes: fixed storage, so that the
// handler reads it without allocating. A slot's path is complete before its
// flag is set, and the flag is cleared before the path changes.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSlots = 8;
constexpr size_t kMostPathBytes = 4096;
char gPaths[kSlots][kMostPathBytes];
std::atomic<bool> gInUse[kSlots];
static_assert(std::atomic<bool>::is_always_lock_free);

int Register(const std::string& path) {
  if (path.empty() || path.size() >= kMostPathBytes) return -1;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (gInUse[slot].load()) continue;
    std::memcpy(gPaths[slot], path.c_str(), path.size() + 1);
    gInUse[slot].store(true);
    return slot;
  }
  return -1;
}

extern "C" void RemoveOutputsAndEnd(int signal) {
  const int saved = errno;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (gInUse[slot].load()) ::unlink(gPaths[slot]);
  }
  // Delivered with the default action once the handler returns, so that
  // the exit status says which signal ended zor.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
  errno = saved;
}

// The signals that remove the outputs, held back for the life of a scope.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kSignals) sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~HeldSignals() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t before_;
};

}  // namespace

void ThrowIfFailed(const std::error_code& error, std::string_view action, const std::string& path) {
  if (!error) return;
  throw Failure{"cannot " + std::string(action) + " '" + DisplayName(ZORPathFromBytes(path)) +
                "': " + error.message()};
}

Output::Output(const std::string& path, uint64_t bytes) {
  // From its creation to its registration, no signal ends zor unseen.
  if (path.empty()) throw UsageError{"the output name is empty (give - for standard output)"};
  const HeldSignals held;
  std::error_code error;
  file = zorfoundation::OutputFile::Create(path, error);
  ThrowIfFailed(error, "create", path);
  const std::filesystem::path& temporary = file.TemporaryPath();
  if (temporary.empty()) return;  // written in place
  struct statvfs space {};
  const std::filesystem::path folder =
      temporary.has_parent_path() ? temporary.parent_path() : std::filesystem::path(".");
  if (::statvfs(folder.c_str(), &space) == 0) {
    const uint64_t free = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
    if (bytes > free) {
      throw Failure{"cannot write '" + DisplayName(ZORPathFromBytes(path)) +
                    "': not enough space: " + std::to_string(bytes) + " bytes needed, " +
                    std::to_string(free) + " free"};
    }
  }
  slot_ = Register(temporary.native());
}

Output::~Output() {
  if (slot_ >= 0) gInUse[slot_].store(false);
}

void RemoveOutputsOnSignals() {
  for (const int signal : kSignals) {
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
    action = {};
    action.sa_handler = RemoveOutputsAndEnd;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace zortool
