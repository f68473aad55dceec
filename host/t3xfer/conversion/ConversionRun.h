// One conversion into an open batch, as the library's callback follows it client by
// client: every client block ends with code 11 or 12, where its client is ended in the
// batch (ClientEnding) and its outcome, with the library's lines for it, is shown on
// the run display; the batch commits at those boundaries (CommitPolicy), and a failed
// commit turns exactly the clients it lost into failures. The run stops after the client
// in progress when a signal asks for it (or the output goes to a closed pipe), when a
// commit fails, when the database's path no longer names the file opened, or when the
// temporary folder takes no more.
//
// Every block is recorded in the conversion log: a stored one inside its client (kept or
// rolled back with it), any other once it has ended. Each block's outcome carries the
// source account, name and year the review's scan read; its report row is written once
// the outcome is final (a stored client once it is durable), in the order of the blocks.
//
// The run keeps the outcomes of blocks only while they may still change or are not yet
// reported: from the first block not reported on (a stored client not yet durable holds
// back the report of the blocks after it), in a spool that keeps them in a temporary
// file beyond a small buffer, each with what its report row adds (the host's warnings,
// judged as the block ends, while the scan that reads along with the run has it). Once
// reported, a block is counted in the summary and released; one not stored is kept, in a
// spool of its own, for the record of every block not stored at the end.
#ifndef T3XFER_CONVERSIONRUN_H
#define T3XFER_CONVERSIONRUN_H

#include <cstddef>
#include <string>

#include "conversion/ClientEnding.h"
#include "conversion/ClientReview.h"
#include "conversion/CommitPolicy.h"
#include "conversion/OutcomeSpool.h"
#include "display/RunDisplay.h"
#include "display/RunSummary.h"
#include "kxwflat/kxwflat.h"
#include "log/RunRecorder.h"
#include "scan/BlockOutcome.h"

namespace t3xfer {

class ConversionRun {
 public:
  struct Rules {
    ClientEnding::Rules ending;
    // --max-clients: the run stops once this many clients were stored (the library's own
    // count would take the clients rolled back as already converted too).
    int maxStored = 0;
  };
  // Everything given must outlive the run.
  ConversionRun(CKxDb& db, RunDisplay& display, ClientReview& review, RunRecorder& recorder,
                Rules rules);

  // The library's message callback; context is the run.
  static int Callback(void* context, int code, const char* text);

  // After Xfer_T3 returned with result: ends a client the library left open, commits
  // the batch, writes the report rows of every block (all are final now) and records
  // the blocks not stored, those the run did not reach among them.
  void RunEnded(int result);

  // The blocks reported on, counted; all of them after RunEnded.
  const RunSummary& Counted() const { return summary_; }
  int NotConverted() const { return notConverted_; }
  bool CommitFailedOnce() const { return !commits_.CommitError().empty(); }
  const std::string& CommitError() const { return commits_.CommitError(); }
  const std::string& FirstStoreError() const { return ending_.FirstStoreError(); }
  const std::string& LogError() const { return logError_; }
  bool DatabaseReplaced() const { return commits_.DatabaseReplaced(); }

 private:
  int OnMessage(int code, const char* text);
  // Records a block that was not stored, in the batch's transaction when one is open.
  void Log(const BlockOutcome& outcome);
  // A client block has its status (a stored one may still be lost by a failed commit).
  void ClientEnded(BlockOutcome outcome);
  // The outcome with the review's notes on the block (the host's warnings), taken now, in
  // the order of the file, while the scan has the block.
  HeldBlock Judged(BlockOutcome outcome);
  // Blocks that ended so far (reported or held).
  size_t Reached() const { return reported_ + held_.Size(); }
  // Writes the report rows of the blocks before end, counts them and releases them.
  void ReportUpTo(size_t end);
  // The run stops after the client in progress: a signal asked for it (or the output
  // went to a closed pipe), a commit failed, or the temporary folder took no more.
  bool StopAsked() const;

  RunDisplay& display_;
  ClientReview& review_;
  RunRecorder& recorder_;
  ClientEnding ending_;
  CommitPolicy commits_;
  int maxStored_;
  int stored_ = 0;
  std::string logError_;            // the first block the conversion log could not record
  size_t reported_ = 0;             // blocks written to the report, counted and released
  OutcomeSpool held_;               // the outcomes of the blocks after those
  OutcomeSpool releasedNotStored_;  // the blocks not stored among those released
  RunSummary summary_;
  bool clientOpen_ = false;  // a code 10 came since the last client ended
  int notConverted_ = 0;     // blocks after --max-clients was reached
};

}  // namespace t3xfer

#endif
