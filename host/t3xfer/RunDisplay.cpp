// The run's display: the library's lines by client block, the progress line and the
// per-block records.
#include "RunDisplay.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "DisplayText.h"

namespace t3xfer {
namespace {

// The library's line about the check-point file, printed once before the first block:
// "Read %d account numbers from old check point file".
constexpr const char* kRunLineStart = "Read ";
constexpr const char* kRunLineEnd = " account numbers from old check point file";

// Why the library skipped a block, from the line it printed for it.
struct SkipReason {
  const char* lineStart;
  const char* reason;
};
constexpr SkipReason kSkipReasons[] = {
    {"Client image too large", "image too large"},
};
constexpr const char* kSkippedByLibrary = "not stored by the conversion";

bool StartsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

bool EndsWith(const std::string& text, const char* end) {
  const size_t n = std::strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

std::string SkipReasonOf(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    for (const SkipReason& r : kSkipReasons) {
      if (StartsWith(line, r.lineStart)) return r.reason;
    }
  }
  return kSkippedByLibrary;
}

// A name longer than this is cut, with an ellipsis, so that the line's message stays in
// view; reports keep it whole.
constexpr size_t kLabelNameWidth = 40;

std::string ShortName(const std::string& hostName) {
  if (hostName.size() <= kLabelNameWidth) return ForDisplay(hostName);
  return ForDisplay(hostName.substr(0, kLabelNameWidth - 1)) + (DisplayIsUtf8() ? "\xE2\x80\xA6" : "...");
}

}  // namespace

bool IsRunLine(const std::string& line) { return StartsWith(line, kRunLineStart) && EndsWith(line, kRunLineEnd); }

std::string BlockLabel(const BlockOutcome& outcome) {
  std::string label = "client " + std::to_string(outcome.block);
  if (!outcome.sourceAccount.empty()) label += ", " + ForDisplay(outcome.sourceAccount);
  if (!outcome.name.empty()) label += ", " + ShortName(outcome.name);
  return label;
}

std::string OutcomeText(const BlockOutcome& outcome) {
  switch (outcome.status) {
    case BlockStatus::Stored:
      return "stored as account " + std::to_string(outcome.account);
    case BlockStatus::Skipped:
    case BlockStatus::Failed:
    case BlockStatus::Duplicate:
      break;
  }
  std::string text = StatusWord(outcome.status);
  return outcome.reason.empty() ? text : text + ": " + outcome.reason;
}

RunDisplay::RunDisplay(std::vector<ScannedBlock> blocks, Verbosity verbosity, bool terminal,
                       std::FILE* progressTo)
    : blocks_(std::move(blocks)),
      verbosity_(verbosity),
      progress_(static_cast<int>(blocks_.size()), verbosity != Verbosity::Quiet, terminal, progressTo) {}

bool RunDisplay::Start(std::string* error) { return capture_.Start(error); }

// The record of the next block, with what the scan knows of it.
BlockOutcome RunDisplay::NextBlock() const {
  BlockOutcome outcome;
  outcome.block = static_cast<int>(outcomes_.size()) + 1;
  if (static_cast<size_t>(outcome.block) <= blocks_.size()) {
    const ScannedBlock& scanned = blocks_[static_cast<size_t>(outcome.block) - 1];
    outcome.sourceAccount = scanned.sourceAccount;
    outcome.name = scanned.name;
    outcome.year = scanned.year;
  }
  return outcome;
}

BlockOutcome& RunDisplay::EndBlock(bool merged, const char* text) {
  BlockOutcome outcome = NextBlock();
  for (std::string& line : capture_.TakeLines()) {
    if (outcomes_.empty() && IsRunLine(line)) {
      Show(nullptr, line);
    } else {
      outcome.lines.push_back(std::move(line));
    }
  }
  if (merged) {
    // "member, name": the member number is the account the client was stored under.
    const char* name = text != nullptr ? std::strstr(text, ", ") : nullptr;
    outcome.account = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    if (outcome.name.empty() && name != nullptr) outcome.name = name + 2;
    outcome.status = BlockStatus::Stored;
    progress_.Merged();
  } else {
    outcome.status = BlockStatus::Skipped;
    outcome.reason = SkipReasonOf(outcome.lines);
    progress_.Skipped();
  }
  outcomes_.push_back(std::move(outcome));
  const BlockOutcome& done = outcomes_.back();
  for (const std::string& line : done.lines) Show(&done, line);
  if (verbosity_ == Verbosity::Verbose) Show(&done, OutcomeText(done));
  return outcomes_.back();
}

void RunDisplay::Finish(bool complete) {
  std::vector<std::string> rest = capture_.Stop();
  if (!rest.empty()) {
    BlockOutcome unread = NextBlock();
    const bool aBlockWasRead = !complete && static_cast<size_t>(unread.block) <= blocks_.size();
    for (const std::string& line : rest) Show(aBlockWasRead ? &unread : nullptr, line);
  }
  progress_.Finish(complete);
}

void RunDisplay::Show(const BlockOutcome* outcome, const std::string& line) {
  // Quiet keeps the lines about the run as a whole: they belong with the summary.
  if (verbosity_ == Verbosity::Quiet && outcome != nullptr) return;
  progress_.Line(Out(), outcome != nullptr ? BlockLabel(*outcome) + ": " + line : line);
}

}  // namespace t3xfer
