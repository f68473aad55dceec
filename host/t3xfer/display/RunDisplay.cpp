// The run's display: the library's lines by client block, the progress line and the
// per-block records.
#include "display/RunDisplay.h"

#include <cstring>
#include <utility>

#include "texts/DisplayText.h"

namespace t3xfer {
namespace {

// The library's line about the check-point file, printed once before the first block:
// "Read %d account numbers from old check point file".
constexpr const char* kRunLineStart = "Read ";
constexpr const char* kRunLineEnd = " account numbers from old check point file";

bool StartsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

bool EndsWith(const std::string& text, const char* end) {
  const size_t n = std::strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// A name longer than this is cut, with an ellipsis, so that the line's message stays in
// view; reports keep it whole.
constexpr size_t kLabelNameWidth = 40;

std::string ShortName(const std::string& hostName) {
  if (hostName.size() <= kLabelNameWidth) return ForDisplay(hostName);
  return ForDisplay(hostName.substr(0, kLabelNameWidth - 1)) +
         (DisplayIsUtf8() ? "\xE2\x80\xA6" : "...");
}

}  // namespace

bool IsRunLine(const std::string& line) {
  return StartsWith(line, kRunLineStart) && EndsWith(line, kRunLineEnd);
}

std::string BlockLabel(const BlockOutcome& outcome) {
  std::string label = "client " + std::to_string(outcome.block);
  if (!outcome.sourceAccount.empty()) label += ", " + ForDisplay(outcome.sourceAccount);
  if (!outcome.name.empty()) label += ", " + ShortName(outcome.name);
  return label;
}

std::string OutcomeText(const BlockOutcome& outcome) {
  switch (outcome.status) {
    case BlockStatus::Stored: return "stored as account " + std::to_string(outcome.account);
    case BlockStatus::Skipped:
    case BlockStatus::Failed:
    case BlockStatus::Duplicate: break;
  }
  std::string text = StatusWord(outcome.status);
  return outcome.reason.empty() ? text : text + ": " + outcome.reason;
}

RunDisplay::RunDisplay(std::vector<ScannedBlock> blocks, Verbosity verbosity, bool terminal,
                       std::FILE* progressTo)
    : RunDisplay(std::make_unique<ListedBlocks>(std::move(blocks)), nullptr, verbosity, terminal,
                 progressTo) {}

RunDisplay::RunDisplay(ScannedBlocks* blocks, Verbosity verbosity, bool terminal,
                       std::FILE* progressTo)
    : RunDisplay(nullptr, blocks, verbosity, terminal, progressTo) {}

RunDisplay::RunDisplay(std::unique_ptr<ScannedBlocks> own, ScannedBlocks* blocks,
                       Verbosity verbosity, bool terminal, std::FILE* progressTo)
    : own_(std::move(own)),
      blocks_(own_ != nullptr ? own_.get() : blocks),
      verbosity_(verbosity),
      progress_(verbosity != Verbosity::Quiet ? blocks_->Count() : 0, verbosity != Verbosity::Quiet,
                terminal, progressTo) {}

bool RunDisplay::Start(std::string* error) { return capture_.Start(error); }

bool RunDisplay::Reads(int block) const {
  if (next_ && next_->block == block) return nextRead_;
  return blocks_->Block(block) != nullptr;
}

int RunDisplay::Blocks() {
  Unreached(taken_ + 1);
  return blocks_->Count();
}

BlockOutcome RunDisplay::Unreached(int block) const {
  if (next_ && next_->block == block) return *next_;
  BlockOutcome outcome;
  outcome.block = block;
  const ScannedBlock* scanned = blocks_->Block(block);
  if (scanned != nullptr) {
    outcome.sourceAccount = scanned->sourceAccount;
    outcome.name = scanned->name;
    outcome.year = scanned->year;
  }
  if (block == taken_ + 1) {
    next_ = outcome;
    nextRead_ = scanned != nullptr;
  }
  return outcome;
}

BlockOutcome RunDisplay::TakeBlock() {
  BlockOutcome outcome = Unreached(++taken_);
  next_.reset();
  for (std::string& line : capture_.TakeLines()) {
    if (taken_ == 1 && IsRunLine(line)) {
      ShowLine(nullptr, line);
    } else {
      outcome.lines.push_back(std::move(line));
    }
  }
  return outcome;
}

void RunDisplay::Show(const BlockOutcome& outcome, const std::vector<std::string>& warnings) {
  if (outcome.status == BlockStatus::Stored) {
    progress_.Merged();
  } else if (outcome.status == BlockStatus::Duplicate) {
    progress_.AlreadyConverted();
  } else {
    progress_.Skipped();
  }
  for (const std::string& line : outcome.lines) ShowLine(&outcome, line);
  // A client not stored because it was converted before, or a block cut short, is told
  // also when not verbose: the library says nothing of it.
  const bool untold =
      verbosity_ == Verbosity::Normal &&
      (outcome.status == BlockStatus::Duplicate || outcome.reason == kReasonCutShort);
  if (verbosity_ == Verbosity::Verbose || untold) ShowLine(&outcome, OutcomeText(outcome));
  if (verbosity_ != Verbosity::Verbose) return;
  for (const std::string& warning : warnings) ShowLine(&outcome, warning);
}

void RunDisplay::Finish(bool complete) {
  std::vector<std::string> rest = capture_.Stop();
  if (!rest.empty()) {
    const BlockOutcome unread = Unreached(taken_ + 1);
    // Before any block ended, what came after was the run's (its open failed, say).
    const bool aBlockWasRead = !complete && taken_ > 0 && unread.block <= Blocks();
    for (const std::string& line : rest) ShowLine(aBlockWasRead ? &unread : nullptr, line);
  }
  progress_.Finish(complete);
}

void RunDisplay::ShowLine(const BlockOutcome* outcome, const std::string& line) {
  // Quiet keeps the lines about the run as a whole: they belong with the summary.
  if (verbosity_ == Verbosity::Quiet && outcome != nullptr) return;
  const std::string text = ForDisplay(line);  // the library's lines may quote host text
  progress_.Line(Out(), outcome != nullptr ? BlockLabel(*outcome) + ": " + text : text);
}

}  // namespace t3xfer
