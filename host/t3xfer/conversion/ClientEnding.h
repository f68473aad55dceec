// The outcome of a client block as the library ends its client: the client is ended in
// the batch (kept, or rolled back) and the block's outcome says what became of it. A
// merged client is rolled back when it is the last block of a file cut short (unless
// incomplete blocks are kept) or was converted before (the same block of the same file,
// or the same client, by an earlier run not undone or an earlier block of this one;
// unless duplicates are allowed), else kept with its row of the conversion log; a
// skipped one says why the library skipped it, from what kxwflat counted for it.
#ifndef T3XFER_CLIENTENDING_H
#define T3XFER_CLIENTENDING_H

#include <string>

#include "conversion/ClientReview.h"
#include "kxwflat/kxwflat.h"
#include "log/RunRecorder.h"
#include "scan/BlockOutcome.h"

namespace t3xfer {

class ClientEnding {
 public:
  struct Rules {
    bool allowDuplicates = false;  // store clients converted before all the same
    bool keepIncomplete = false;   // store a last block cut short all the same
  };
  // db, review and recorder must outlive the ending.
  ClientEnding(CKxDb& db, ClientReview& review, RunRecorder& recorder, Rules rules);

  // The text of code 11, "member number, name", into the outcome (the scan of the file,
  // when it read the block, already gave the same name).
  static void ReadMergedText(const std::string& text, BlockOutcome* outcome);
  // Code 11, its text read.
  void Merged(BlockOutcome* outcome);
  // Code 12: the client is rolled back, and the outcome says why.
  void Skipped(BlockOutcome* outcome);
  // The client the library left open when the run ended: rolled back; its block's
  // outcome is then Stopped.
  void RollBack() { db_.EndClient(false); }
  static void Stopped(BlockOutcome* outcome);
  // What the library said of the client is gone (a full temporary folder): neither its
  // warnings nor the reason it was skipped can be told, so it is rolled back, as
  // stopped; the run stops, and a later run converts it.
  void LinesLost(BlockOutcome* outcome);
  // The empty lines after the file's last end line, which the library converts as one
  // more client: no client block, so rolled back.
  void NoBlock();

  // Takes kxwflat's counts now: what it counts after this is the next client's.
  void MarkCounters();
  // The first reason a client could not be stored ("" when none).
  const std::string& FirstStoreError() const { return firstStoreError_; }
  // The same for reasons found elsewhere (a batch lost): kept unless one came first.
  void NoteFirstError(const std::string& why) {
    if (firstStoreError_.empty()) firstStoreError_ = why;
  }

 private:
  // The block's client was not stored: a store failure, told with text.
  void StoreFailed(const std::string& text, BlockOutcome* outcome);

  CKxDb& db_;
  ClientReview& review_;
  RunRecorder& recorder_;
  Rules rules_;
  int storeFailuresMark_ = 0;
  int refusedMark_ = 0;
  std::string firstStoreError_;
};

// A stored client whose batch was lost: a failure, with why.
void TurnLost(const std::string& why, BlockOutcome* outcome);

}  // namespace t3xfer

#endif
