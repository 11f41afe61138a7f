// How far a folder scan has got, on one line of a terminal: nothing while
// the scan is young (most end within half a second), then at most ten
// updates a second, and the line wiped clean at the end.
//
//   ScanProgress progress(isatty(STDERR_FILENO) ? stderr : nullptr, Clock::now());
//   ... progress.Update(seen, regenerated, Clock::now()); ...
//   progress.Finish();
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>

namespace zortool {

class ScanProgress {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kQuietStart = std::chrono::milliseconds(500);
  static constexpr Clock::duration kInterval = std::chrono::milliseconds(100);

  // Shows progress on `terminal`, or nothing when it is null.
  ScanProgress(std::FILE* terminal, Clock::time_point start) : terminal_(terminal), start_(start) {}
  ScanProgress(const ScanProgress&) = delete;
  ScanProgress& operator=(const ScanProgress&) = delete;

  // "scanning: 1200 files seen, 31 regenerated", once the scan is older
  // than kQuietStart and the last update older than kInterval.
  void Update(size_t seen, size_t regenerated, Clock::time_point now);
  // Wipes the line if anything was shown.
  void Finish();

 private:
  std::FILE* terminal_;
  Clock::time_point start_;
  Clock::time_point shown_{};
  bool showing_ = false;
};

}  // namespace zortool
