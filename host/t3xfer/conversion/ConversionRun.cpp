#include "conversion/ConversionRun.h"

#include <utility>
#include <vector>

#include "conversion/StopSignals.h"
#include "files/TemporaryFolder.h"
#include "kxwxfrt3/kxwxfrt3.h"

namespace t3xfer {
namespace {

// Blocks not stored recorded in one transaction at the end of a run.
constexpr size_t kRecordedTogether = 1024;

}  // namespace

ConversionRun::ConversionRun(CKxDb& db, RunDisplay& display, ClientReview& review,
                             RunRecorder& recorder, Rules rules)
    : display_(display),
      review_(review),
      recorder_(recorder),
      ending_(db, review, recorder, rules.ending),
      commits_(db),
      maxStored_(rules.maxStored) {}

int ConversionRun::Callback(void* context, int code, const char* text) {
  return static_cast<ConversionRun*>(context)->OnMessage(code, text);
}

void ConversionRun::RunEnded(int result) {
  if (clientOpen_) {
    ending_.RollBack();
    clientOpen_ = false;
    BlockOutcome outcome = display_.TakeBlock();
    ClientEnding::Stopped(&outcome);
    ClientEnded(std::move(outcome));
  }
  ending_.NoteFirstError(commits_.End());
  if (result == XFERT3_DONE && StopAsked()) {
    // The blocks after the last one reached, read on by the scan to the end of the file.
    for (int block = static_cast<int>(Reached()) + 1; display_.Reads(block); ++block) {
      BlockOutcome outcome = display_.Unreached(block);
      outcome.status = BlockStatus::Skipped;
      outcome.reason = kReasonStopped;
      HeldBlock held = Judged(std::move(outcome));
      // Counted, so that the progress ends where the summary does.
      display_.Show(held.outcome, held.notes.warnings);
      held_.Push(held);
    }
  } else if (result == XFERT3_DONE && (maxStored_ <= 0 || stored_ >= maxStored_)) {
    const int reached = static_cast<int>(Reached());
    const int blocks = display_.Blocks();
    notConverted_ = blocks > reached ? blocks - reached : 0;
  }
  ReportUpTo(Reached());
  // Nothing more is written to a file that is no longer the database.
  if (commits_.DatabaseReplaced()) return;
  // Every block not stored is recorded (again), in transactions of a chunk of blocks:
  // those the run did not reach, and those whose rows a failed commit or a transaction
  // SQLite rolled back by itself (a full disk) lost with their clients. A block
  // recorded before keeps its row.
  std::vector<BlockOutcome> chunk;
  while (!releasedNotStored_.Empty()) {
    chunk.push_back(std::move(releasedNotStored_.Pop().outcome));
    if (chunk.size() < kRecordedTogether && !releasedNotStored_.Empty()) continue;
    std::string error;
    if (!recorder_.RecordAll(chunk, &error)) {
      if (logError_.empty()) logError_ = error;
      break;
    }
    chunk.clear();
  }
}

int ConversionRun::OnMessage(int code, const char* text) {
  if (code == XFERT3_MSG_MEMBER_WRITTEN) {
    clientOpen_ = true;
    return XFERT3_ANSWER_CONTINUE;  // a client is never interrupted between its steps
  }
  if (code != XFERT3_MSG_CLIENT_MERGED && code != XFERT3_MSG_CLIENT_SKIPPED)
    return XFERT3_ANSWER_CONTINUE;
  clientOpen_ = false;
  BlockOutcome outcome = display_.TakeBlock();
  review_.ExplainLines(&outcome);
  if (review_.EmptyLinesAtEnd(outcome.block)) {
    // No client block: neither recorded nor counted (the summary tells of them).
    ending_.NoBlock();
  } else {
    if (code == XFERT3_MSG_CLIENT_MERGED)
      ClientEnding::ReadMergedText(text != nullptr ? text : "", &outcome);
    if (display_.LinesLost()) {
      ending_.LinesLost(&outcome);
    } else if (code == XFERT3_MSG_CLIENT_MERGED) {
      ending_.Merged(&outcome);
    } else {
      ending_.Skipped(&outcome);
    }
    ClientEnded(std::move(outcome));
  }
  ending_.NoteFirstError(commits_.Commit());
  ReportUpTo(commits_.FirstPending(Reached()));
  const bool enough = maxStored_ > 0 && stored_ >= maxStored_;
  return StopAsked() || enough ? XFERT3_ANSWER_STOP : XFERT3_ANSWER_CONTINUE;
}

bool ConversionRun::StopAsked() const {
  return StopSignal() != 0 || commits_.StopAsked() || TemporaryFailed();
}

void ConversionRun::Log(const BlockOutcome& outcome) {
  std::string error;
  if (!recorder_.Record(outcome, &error) && logError_.empty()) logError_ = error;
}

void ConversionRun::ClientEnded(BlockOutcome outcome) {
  if (outcome.status == BlockStatus::Stored) {
    commits_.Kept(Reached());
    ++stored_;
  } else {
    Log(outcome);
  }
  // Kept until it is reported.
  HeldBlock held = Judged(std::move(outcome));
  display_.Show(held.outcome, held.notes.warnings);
  held_.Push(held);
  ending_.MarkCounters();
}

HeldBlock ConversionRun::Judged(BlockOutcome outcome) {
  HeldBlock held{std::move(outcome), {}};
  held.notes = review_.Notes(held.outcome);
  return held;
}

void ConversionRun::ReportUpTo(size_t end) {
  for (; reported_ < end; ++reported_) {
    HeldBlock held = held_.Pop();
    if (const std::string* why = commits_.LostWhy(reported_)) TurnLost(*why, &held.outcome);
    review_.ReportRow(held.outcome, held.notes);
    summary_.Add(held.outcome, held.notes.warningKinds);
    if (held.outcome.status != BlockStatus::Stored)
      releasedNotStored_.Push({std::move(held.outcome), {}});
  }
}

}  // namespace t3xfer
