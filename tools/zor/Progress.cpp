#include "Progress.h"

namespace zortool {

void ScanProgress::Update(size_t seen, size_t regenerated, Clock::time_point now) {
  if (terminal_ == nullptr || now - start_ < kQuietStart) return;
  if (showing_ && now - shown_ < kInterval) return;
  std::fprintf(terminal_, "\rscanning: %zu files seen, %zu regenerated", seen, regenerated);
  std::fflush(terminal_);
  shown_ = now;
  showing_ = true;
}

void ScanProgress::Finish() {
  if (!showing_) return;
  std::fputs("\r\033[K", terminal_);  // back to the start of the line, and clear it
  std::fflush(terminal_);
  showing_ = false;
}

}  // namespace zortool
