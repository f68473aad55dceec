// Progress display: redraws are limited to a few a second on a terminal; plain lines
// appear at every tenth of the expected clients (every 1000 clients when unknown).
#include "Progress.h"

namespace t3xfer {
namespace {
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kStepsPerRun = 10;
constexpr int kStepWithoutCount = 1000;
}  // namespace

Progress::Progress(int expected, bool enabled, bool terminal, std::FILE* to)
    : expected_(expected), enabled_(enabled), terminal_(terminal), to_(to) {
  nextLine_ = expected_ > 0 ? (expected_ + kStepsPerRun - 1) / kStepsPerRun : kStepWithoutCount;
}

void Progress::Merged() {
  ++merged_;
  Update(false);
}

void Progress::Skipped() {
  ++skipped_;
  Update(false);
}

void Progress::Update(bool force) {
  if (!enabled_) return;
  if (terminal_) {
    auto now = std::chrono::steady_clock::now();
    if (!force && drawn_ && now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    drawn_ = true;
    int percent = expected_ > 0 ? Done() * 100 / expected_ : 0;
    std::fprintf(to_, "\r%d of %d clients (%d%%), %d skipped ", Done(), expected_, percent, skipped_);
    std::fflush(to_);
    return;
  }
  if (Done() < nextLine_) return;
  int step = expected_ > 0 ? (expected_ + kStepsPerRun - 1) / kStepsPerRun : kStepWithoutCount;
  while (nextLine_ <= Done()) nextLine_ += step;
  std::fprintf(to_, "%d of %d clients, %d skipped\n", Done(), expected_, skipped_);
  std::fflush(to_);
}

void Progress::Finish() {
  if (!enabled_ || !terminal_) return;
  Update(true);
  std::fputc('\n', to_);
  std::fflush(to_);
}

}  // namespace t3xfer
