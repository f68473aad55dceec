#include "conversion/ClientEnding.h"

#include <cstdlib>

#include "files/TemporaryFolder.h"
#include "log/AlreadyConverted.h"
#include "scan/BlockWarnings.h"
#include "scan/ExtractScan.h"

namespace t3xfer {

ClientEnding::ClientEnding(CKxDb& db, ClientReview& review, RunRecorder& recorder, Rules rules)
    : db_(db), review_(review), recorder_(recorder), rules_(rules) {
  MarkCounters();
}

void ClientEnding::ReadMergedText(const std::string& text, BlockOutcome* outcome) {
  const size_t comma = text.find(", ");
  outcome->account = std::strtol(text.c_str(), nullptr, 10);
  if (outcome->name.empty() && comma != std::string::npos) outcome->name = text.substr(comma + 2);
}

void ClientEnding::LinesLost(BlockOutcome* outcome) {
  RollBack();
  outcome->status = BlockStatus::Failed;
  outcome->reason = kReasonStopped;
  outcome->account = 0;
  outcome->lines = {"the library's lines for this client were lost: " + TemporaryFailure()};
}

// Why the library skipped the client: what kxwflat counted for it since the last
// client, else the library's own refusal of an image that did not fit (it says so in
// a line of the block), else a store that failed without a count: a read of the
// database (is the account in use, is there a family file) or memory that ran out.
void ClientEnding::Skipped(BlockOutcome* outcome) {
  db_.EndClient(false);  // before the counts are read, which it says
  if (db_.StoreFailures() > storeFailuresMark_) {
    StoreFailed(db_.ErrorText(), outcome);
  } else if (db_.RefusedAccounts() > refusedMark_) {
    outcome->status = BlockStatus::Skipped;
    outcome->reason = kReasonAccount;
  } else if (SaysImageTooLarge(*outcome)) {
    outcome->status = BlockStatus::Skipped;
    outcome->reason = kReasonImage;
  } else {
    const std::string why = db_.ErrorText();
    StoreFailed(why.empty() ? "the client could not be stored" : why, outcome);
  }
}

void ClientEnding::Stopped(BlockOutcome* outcome) {
  outcome->status = BlockStatus::Failed;
  outcome->reason = kReasonStopped;
}

void ClientEnding::NoBlock() {
  RollBack();
  MarkCounters();
}

void ClientEnding::MarkCounters() {
  storeFailuresMark_ = db_.StoreFailures();
  refusedMark_ = db_.RefusedAccounts();
}

void ClientEnding::Merged(BlockOutcome* outcome) {
  const ScannedBlock* scanned = review_.Block(outcome->block);
  if (!rules_.keepIncomplete && scanned != nullptr && scanned->cutShort) {
    db_.EndClient(false);
    outcome->status = BlockStatus::Skipped;
    outcome->reason = kReasonCutShort;
    outcome->account = 0;
    return;
  }
  const EarlierMatch earlier = recorder_.Earlier(*outcome);
  if (earlier.Duplicate() && !rules_.allowDuplicates) {
    db_.EndClient(false);
    outcome->status = BlockStatus::Duplicate;
    outcome->reason = DuplicateReason(earlier);
    outcome->account = 0;
    return;
  }
  if (earlier.Duplicate()) {
    outcome->lines.push_back(kWarningPrefix + StoredAgainWarning(earlier));
  } else if (earlier.rule == EarlierRule::SameAccount) {
    outcome->lines.push_back(kWarningPrefix + SameAccountWarning(outcome->sourceAccount, earlier));
  }
  outcome->status = BlockStatus::Stored;
  std::string error;
  if (!recorder_.Record(*outcome, &error)) {
    db_.EndClient(false);  // a client the log cannot tell of is not kept
    StoreFailed(error, outcome);
    return;
  }
  if (!db_.EndClient(true)) {  // rolled back with its log row
    StoreFailed(db_.ErrorText(), outcome);
  }
}

void ClientEnding::StoreFailed(const std::string& text, BlockOutcome* outcome) {
  outcome->status = BlockStatus::Failed;
  outcome->reason = kReasonStore;
  outcome->lines.push_back(text);
  NoteFirstError(text);
}

void TurnLost(const std::string& why, BlockOutcome* outcome) {
  outcome->status = BlockStatus::Failed;
  outcome->reason = kReasonStore;
  outcome->account = 0;
  outcome->lines.push_back(why);
}

}  // namespace t3xfer
