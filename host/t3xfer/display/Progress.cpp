// Progress display: redraws are limited to a few a second on a terminal; plain lines
// appear at every tenth of the expected client blocks (every 1000 when unknown).
#include "display/Progress.h"

#include <algorithm>

namespace t3xfer {
namespace {
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kStepsPerRun = 10;
constexpr int kStepWithoutCount = 1000;
constexpr const char* kClearLine = "\r\033[K";  // back to the line's start, erase it
}  // namespace

int Percent(int done, int total) {
  if (total <= 0) return 0;
  return static_cast<int>(std::min<long long>(100, static_cast<long long>(done) * 100 / total));
}

Progress::Progress(int expected, bool enabled, bool terminal, std::FILE* to)
    : expected_(std::max(expected, 0)), enabled_(enabled), terminal_(terminal), to_(to) {
  nextLine_ = Step();
}

int Progress::Step() const {
  return expected_ > 0 ? (expected_ + kStepsPerRun - 1) / kStepsPerRun : kStepWithoutCount;
}

void Progress::Merged() {
  ++merged_;
  Update(false);
}

void Progress::Skipped() {
  ++skipped_;
  Update(false);
}

void Progress::AlreadyConverted() {
  ++converted_;
  Update(false);
}

std::string Progress::Text() const {
  return std::to_string(Done()) + " of " + std::to_string(expected_) + " clients (" +
         std::to_string(Percent(Done(), expected_)) + "%), " + std::to_string(skipped_) +
         " skipped" +
         (converted_ > 0 ? ", " + std::to_string(converted_) + " already converted" : "");
}

void Progress::Draw() {
  std::fprintf(to_, "%s%s", kClearLine, Text().c_str());
  std::fflush(to_);
  drawn_ = true;
}

void Progress::Update(bool force) {
  // More blocks than counted beforehand (a last block without its end line, say).
  if (Done() > expected_) expected_ = Done();
  if (!enabled_) return;
  if (terminal_) {
    auto now = std::chrono::steady_clock::now();
    if (!force && drawn_ && now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    Draw();
    return;
  }
  if (!force && Done() < nextLine_) return;
  while (nextLine_ <= Done()) nextLine_ += Step();
  std::string line = Text();
  if (line == lastPlain_) return;  // the final line repeats no line already printed
  lastPlain_ = line;
  std::fprintf(to_, "%s\n", line.c_str());
  std::fflush(to_);
}

void Progress::Line(std::FILE* out, const std::string& text) {
  bool redraw = enabled_ && terminal_ && drawn_;
  if (redraw) {
    std::fputs(kClearLine, to_);
    std::fflush(to_);
  }
  std::fprintf(out, "%s\n", text.c_str());
  std::fflush(out);
  if (redraw) Draw();
}

void Progress::Finish(bool complete) {
  if (complete) expected_ = Done();
  if (!enabled_) return;
  Update(true);
  if (terminal_) {
    std::fputc('\n', to_);
    std::fflush(to_);
    drawn_ = false;
  }
}

}  // namespace t3xfer
