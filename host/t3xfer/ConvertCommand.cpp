// t3xfer convert: sets up the host objects on the database, opens a conversion batch on
// it, runs the conversion library over an extraction file with a callback that ends
// every client in the batch (stored, or rolled back) and feeds the run's display (the
// library's lines named after their client block, the progress), and tells what became
// of every client block: a summary and an honest exit status.
#include <unistd.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AlreadyConverted.h"
#include "BlockOutcome.h"
#include "BlockRanges.h"
#include "BlockWarnings.h"
#include "ClientReview.h"
#include "Commands.h"
#include "DisplayText.h"
#include "ExtractScan.h"
#include "HeaderCheck.h"
#include "InputEncoding.h"
#include "KeywordRecord.h"
#include "OutcomeSpool.h"
#include "OutputGuard.h"
#include "RunDisplay.h"
#include "RunRecorder.h"
#include "kxwflat/kxwflat.h"
#include "kxwxfrt3/kxwxfrt3.h"

namespace t3xfer {
namespace {

// Reasons a client block was not stored, in the order the summary counts them.
constexpr const char* kReasons[] = {
    kReasonImage, kReasonAccount, kReasonStore, kReasonStopped, kReasonCutShort};
// Characters lost to Windows-1252 that are named on standard error (the report has all).
constexpr size_t kLossesShown = 10;
// Blocks not stored recorded in one transaction at the end of a run.
constexpr size_t kRecordedTogether = 1024;

struct Settings {
  std::string extract;
  std::vector<char> keywordFile;  // NUL-terminated; the library takes it as char*
  int year = 0;
  long firstAccount = 0;
  bool firstAccountGiven = false;
  int maxClients = INT_MAX;
  int busyTimeoutMs = -1;        // -1: the library's default
  bool allowDuplicates = false;  // store clients converted before all the same
  bool keepIncomplete = false;   // store a last block cut short all the same
  Verbosity verbosity = Verbosity::Normal;
  std::string library;  // the file the library reads: extract, or its Windows-1252 copy
  std::string report;   // --report FILE, "" for none
  std::optional<TextEncoding> encoding;  // --input-encoding
};

// The number of the first signal that asked the run to stop (Ctrl-C, termination,
// hang-up); 0 while none did. The run stops after the client in progress, so no client
// is left half stored; a second signal of the same kind ends the program as usual.
volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void OnStopSignal(int signal) {
  if (g_stopSignal == 0) g_stopSignal = signal;
}

// Installs OnStopSignal for the lifetime of the run.
class StopSignals {
 public:
  StopSignals() {
    g_stopSignal = 0;
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    stop.sa_flags =
        static_cast<int>(SA_RESETHAND);  // the next one of the same signal acts as usual
    sigemptyset(&stop.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &stop, &previous_[i]);
  }
  ~StopSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction previous_[std::size(kSignals)]{};
};

// The blocks of a run counted by what became of them, for the summary.
struct Tally {
  int blocks = 0;
  int stored = 0;
  int duplicates = 0;
  int reasons[std::size(kReasons)] = {};
  // Stored clients the host warned of, and how many of them had a warning of each kind.
  int storedWithWarnings = 0;
  int kinds[static_cast<size_t>(WarningKind::Count)] = {};

  // warnings: the kinds of the host's warnings about the block.
  void Add(const BlockOutcome& outcome, WarningKinds warnings) {
    ++blocks;
    if (outcome.status == BlockStatus::Stored) {
      ++stored;
      if (warnings != 0) ++storedWithWarnings;
      for (size_t k = 0; k < std::size(kinds); ++k)
        if (warnings & KindBit(static_cast<WarningKind>(k))) ++kinds[k];
    } else if (outcome.status == BlockStatus::Duplicate) {
      ++duplicates;
    } else {
      for (size_t i = 0; i < std::size(kReasons); ++i)
        if (outcome.reason == kReasons[i]) ++reasons[i];
    }
  }
};

// One conversion into an open batch. Follows the library's messages client by client:
// every client block ends with code 11 or 12, where the client is ended in the batch
// (kept or rolled back) and its outcome recorded with the library's lines for it, and
// shown; the batch commits at least once a
// second at those boundaries. Clients kept but not yet committed are tracked, so that a
// failed commit turns exactly those into failures.
//
// Every block is recorded in the conversion log: a stored one inside its client (kept or
// rolled back with it), any other once it has ended. A merged block that was converted
// before (the same block of the same file, or the same client, by an earlier run not
// undone or an earlier block of this one) is rolled back as already converted, unless
// duplicates are allowed; so is the last block of a file cut short, unless incomplete
// blocks are kept.
//
// Hooks for what follows a client or the run: ClientEnded and RunEnded. Each block's
// outcome carries the source account, name and year the review's scan read; its report
// row is written once the outcome is final (a stored client once it is durable), in the
// order of the blocks.
//
// The run keeps the outcomes of blocks only while they may still change or are not yet
// reported: from the first block not reported on (a stored client not yet durable holds
// back the report of the blocks after it), in a spool that keeps them in a temporary
// file beyond a small buffer, each with what its report row adds (the host's warnings,
// judged as the block ends, while the scan that reads along with the run has it). Once
// reported, a block is counted in the tally and released; one not stored is kept, in a
// spool of its own, for the record of every block not stored at the end.
class ConversionRun {
 public:
  ConversionRun(CKxDb& db, RunDisplay& display, ClientReview& review, RunRecorder& recorder,
                const Settings& s)
      : db_(db),
        display_(display),
        review_(review),
        recorder_(recorder),
        allowDuplicates_(s.allowDuplicates),
        keepIncomplete_(s.keepIncomplete),
        maxStored_(s.maxClients) {
    MarkCounters();
  }

  static int Callback(void* context, int code, const char* text) {
    return static_cast<ConversionRun*>(context)->OnMessage(code, text);
  }

  // After Xfer_T3 returned with result: ends a client the library left open, commits
  // the batch, writes the report rows of every block (all are final now) and records
  // the blocks not stored, those the run did not reach among them.
  void RunEnded(int result) {
    if (clientOpen_) {
      db_.EndClient(false);
      clientOpen_ = false;
      BlockOutcome outcome = display_.TakeBlock();
      outcome.status = BlockStatus::Failed;
      outcome.reason = kReasonStopped;
      ClientEnded(std::move(outcome));
    }
    if (!db_.EndBatch() || db_.BatchLosses() > lossesSeen_) CommitFailed();
    SyncDurable();
    if (result == XFERT3_DONE && (g_stopSignal != 0 || stopAsked_)) {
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

  // The blocks reported on, counted; all of them after ReportRemaining.
  const Tally& Counted() const { return tally_; }
  int NotConverted() const { return notConverted_; }
  bool CommitFailedOnce() const { return !commitError_.empty(); }
  const std::string& CommitError() const { return commitError_; }
  const std::string& FirstStoreError() const { return firstStoreError_; }
  const std::string& LogError() const { return logError_; }

 private:
  int OnMessage(int code, const char* text) {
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
      // The empty lines after the file's last end line, which the library converts as
      // one more client: no client block, so rolled back, neither recorded nor counted
      // (the summary tells of them).
      db_.EndClient(false);
      MarkCounters();
    } else {
      if (code == XFERT3_MSG_CLIENT_MERGED) {
        ReadMergedText(text != nullptr ? text : "", &outcome);
        EndMerged(&outcome);
      } else {
        db_.EndClient(false);  // before SkippedReason, which reads what it says
        SkippedReason(&outcome);
      }
      ClientEnded(std::move(outcome));
    }
    if (!db_.CommitBatch(false) || db_.BatchLosses() > lossesSeen_) CommitFailed();
    SyncDurable();
    ReportUpTo(pending_.Empty() ? Reached() : pending_.Front());
    const bool enough = maxStored_ > 0 && stored_ >= maxStored_;
    return g_stopSignal != 0 || stopAsked_ || enough ? XFERT3_ANSWER_STOP : XFERT3_ANSWER_CONTINUE;
  }

  // Ends a client the library merged: rolled back when it is the last block of a file
  // cut short or was converted before, else kept with its log row.
  void EndMerged(BlockOutcome* outcome) {
    const ScannedBlock* scanned = review_.Block(outcome->block);
    if (!keepIncomplete_ && scanned != nullptr && scanned->cutShort) {
      db_.EndClient(false);
      outcome->status = BlockStatus::Skipped;
      outcome->reason = kReasonCutShort;
      outcome->account = 0;
      return;
    }
    const EarlierMatch earlier = recorder_.Earlier(*outcome);
    if (earlier.Duplicate() && !allowDuplicates_) {
      db_.EndClient(false);
      outcome->status = BlockStatus::Duplicate;
      outcome->reason = DuplicateReason(earlier);
      outcome->account = 0;
      return;
    }
    if (earlier.Duplicate()) {
      outcome->lines.push_back(kWarningPrefix + StoredAgainWarning(earlier));
    } else if (earlier.rule == EarlierRule::SameAccount) {
      outcome->lines.push_back(kWarningPrefix +
                               SameAccountWarning(outcome->sourceAccount, earlier));
    }
    outcome->status = BlockStatus::Stored;
    std::string error;
    if (!recorder_.Record(*outcome, &error)) {
      db_.EndClient(false);  // a client the log cannot tell of is not kept
      outcome->status = BlockStatus::Failed;
      outcome->reason = kReasonStore;
      NoteStoreError(error, outcome);
      return;
    }
    if (!db_.EndClient(true)) {  // rolled back with its log row
      outcome->status = BlockStatus::Failed;
      outcome->reason = kReasonStore;
      NoteStoreError(db_.ErrorText(), outcome);
    }
  }

  // Records a block that was not stored, in the batch's transaction when one is open.
  void Log(const BlockOutcome& outcome) {
    std::string error;
    if (!recorder_.Record(outcome, &error) && logError_.empty()) logError_ = error;
  }

  // A client block has its status (a stored one may still be lost by a failed commit).
  void ClientEnded(BlockOutcome outcome) {
    if (outcome.status == BlockStatus::Stored) {
      pending_.Push(Reached());
      ++stored_;
    } else {
      Log(outcome);
    }
    // Kept until it is reported.
    HeldBlock held = Judged(std::move(outcome));
    display_.Show(held.outcome, held.notes.warnings);
    held_.Push(held);
    MarkCounters();
  }

  // The outcome with the review's notes on the block (the host's warnings), taken now, in
  // the order of the file, while the scan has the block.
  HeldBlock Judged(BlockOutcome outcome) {
    HeldBlock held{std::move(outcome), {}};
    held.notes = review_.Notes(held.outcome);
    return held;
  }

  // Blocks that ended so far (reported or held).
  size_t Reached() const { return reported_ + held_.Size(); }

  // Writes the report rows of the blocks before end, counts them and releases them.
  void ReportUpTo(size_t end) {
    for (; reported_ < end; ++reported_) {
      HeldBlock held = held_.Pop();
      while (!lost_.empty() && lost_.front().last < reported_) lost_.pop_front();
      if (!lost_.empty() && lost_.front().first <= reported_)
        TurnLost(lost_.front().why, &held.outcome);
      review_.ReportRow(held.outcome, held.notes);
      tally_.Add(held.outcome, held.notes.warningKinds);
      if (held.outcome.status != BlockStatus::Stored)
        releasedNotStored_.Push({std::move(held.outcome), {}});
    }
  }

  // A stored client whose batch was lost.
  static void TurnLost(const std::string& why, BlockOutcome* outcome) {
    outcome->status = BlockStatus::Failed;
    outcome->reason = kReasonStore;
    outcome->account = 0;
    outcome->lines.push_back(why);
  }

  // The text of code 11: "member number, name" (the scan of the file, when it read the
  // block, already gave the same name).
  static void ReadMergedText(const std::string& text, BlockOutcome* outcome) {
    const size_t comma = text.find(", ");
    outcome->account = std::strtol(text.c_str(), nullptr, 10);
    if (outcome->name.empty() && comma != std::string::npos) outcome->name = text.substr(comma + 2);
  }

  // Why the library skipped the client: what kxwflat counted for it since the last
  // client, else the library's own refusal of an image that did not fit (it says so in
  // a line of the block), else a store that failed without a count: a read of the
  // database (is the account in use, is there a family file) or memory that ran out.
  void SkippedReason(BlockOutcome* outcome) {
    if (db_.StoreFailures() > storeFailuresMark_) {
      outcome->status = BlockStatus::Failed;
      outcome->reason = kReasonStore;
      NoteStoreError(db_.ErrorText(), outcome);
    } else if (db_.RefusedAccounts() > refusedMark_) {
      outcome->status = BlockStatus::Skipped;
      outcome->reason = kReasonAccount;
    } else if (SaysImageTooLarge(*outcome)) {
      outcome->status = BlockStatus::Skipped;
      outcome->reason = kReasonImage;
    } else {
      outcome->status = BlockStatus::Failed;
      outcome->reason = kReasonStore;
      const std::string why = db_.ErrorText();
      NoteStoreError(why.empty() ? "the client could not be stored" : why, outcome);
    }
  }

  void NoteStoreError(const std::string& text, BlockOutcome* outcome) {
    outcome->lines.push_back(text);
    if (firstStoreError_.empty()) firstStoreError_ = text;
  }

  void MarkCounters() {
    storeFailuresMark_ = db_.StoreFailures();
    refusedMark_ = db_.RefusedAccounts();
  }

  // A commit failed, or SQLite rolled the batch's transaction back after a disk-full or
  // I/O error: the clients kept since the previous commit are lost, and the run stops
  // (the database cannot take more).
  void CommitFailed() {
    lossesSeen_ = db_.BatchLosses();
    if (commitError_.empty()) commitError_ = db_.ErrorText();
    stopAsked_ = true;
  }

  // Moves the clients the batch made durable out of pending_, and marks the ones the
  // batch lost, to be reported as failures (they are still held: a pending client holds
  // back the report of every block after it).
  void SyncDurable() {
    long newlyDurable = db_.DurableClients() - durableSeen_;
    durableSeen_ = db_.DurableClients();
    size_t durable =
        std::min(pending_.Size(), static_cast<size_t>(newlyDurable < 0 ? 0 : newlyDurable));
    pending_.PopFront(durable);
    const size_t stillPending = static_cast<size_t>(db_.PendingClients());
    if (pending_.Size() <= stillPending) return;
    const size_t lost = pending_.Size() - stillPending;
    const std::string why = commitError_.empty() ? std::string(db_.ErrorText()) : commitError_;
    if (firstStoreError_.empty()) firstStoreError_ = why;
    pending_.PopFront(lost, [&](size_t first, size_t last) {
      lost_.push_back({first, last, why});
    });
  }

  CKxDb& db_;
  RunDisplay& display_;
  ClientReview& review_;
  RunRecorder& recorder_;
  bool allowDuplicates_;
  bool keepIncomplete_;
  // --max-clients: the run stops once this many clients were stored (the library's own
  // count would take the clients rolled back as already converted too).
  int maxStored_;
  int stored_ = 0;
  std::string logError_;            // the first block the conversion log could not record
  size_t reported_ = 0;             // blocks written to the report, counted and released
  OutcomeSpool held_;               // the outcomes of the blocks after those
  OutcomeSpool releasedNotStored_;  // the blocks not stored among those released
  Tally tally_;
  BlockRanges pending_;  // blocks kept in the batch, not yet committed, in order
  // Runs of held blocks whose clients a lost batch took (reported as failures), with why.
  struct LostRun {
    size_t first;
    size_t last;
    std::string why;
  };
  std::deque<LostRun> lost_;
  long durableSeen_ = 0;
  int lossesSeen_ = 0;
  bool clientOpen_ = false;  // a code 10 came since the last client ended
  bool stopAsked_ = false;   // a commit failed: the run stops after this client
  int storeFailuresMark_ = 0;
  int refusedMark_ = 0;
  int notConverted_ = 0;  // blocks after --max-clients was reached
  std::string commitError_;
  std::string firstStoreError_;
};

// Reads the numeric options; false with *error set.
bool ReadNumbers(const ParsedArgs& args, Settings* s, std::string* error) {
  // --max-clients 0 converts none (the run reads the first block and stops).
  constexpr NumberOption kMaxClients{"--max-clients", 0, INT_MAX};
  constexpr NumberOption kBusyTimeout{"--busy-timeout", 0, INT_MAX};
  long long year = 0, first = 0, most = 0, busy = 0;
  if (!ReadNumberOption(args, kYearNumber, CurrentYear(), &year, error) ||
      !ReadNumberOption(args, kFirstAccountNumber, 0, &first, error) ||
      !ReadNumberOption(args, kMaxClients, INT_MAX, &most, error) ||
      !ReadNumberOption(args, kBusyTimeout, -1, &busy, error)) {
    return false;
  }
  s->year = static_cast<int>(year);
  s->firstAccount = static_cast<long>(first);
  s->firstAccountGiven = args.Has(kFirstAccountNumber.name);
  s->maxClients = static_cast<int>(most);
  s->busyTimeoutMs = static_cast<int>(busy);
  return true;
}

const char* ResultText(int result) {
  switch (result) {
    case XFERT3_NO_EXTRACT_FILE: return "the extraction file cannot be opened";
    case XFERT3_NO_HEADER: return "the extraction file has no valid header";
    case XFERT3_OUT_OF_MEMORY: return "out of memory";
    case XFERT3_VERSION_MISMATCH: return "the extraction utility's version does not match";
    case XFERT3_KEYWORD_FILE_UNUSABLE: return "the keyword file cannot be used";
    case XFERT3_RUN_IN_PROGRESS: return "a conversion is already in progress";
    default: return "unknown result";
  }
}

// The exit status of a run that did not take place.
int ResultStatus(int result) {
  switch (result) {
    case XFERT3_NO_EXTRACT_FILE:
    case XFERT3_NO_HEADER:
    case XFERT3_VERSION_MISMATCH: return kExitExtractRefused;
    case XFERT3_OUT_OF_MEMORY: return kExitOutOfMemory;
    case XFERT3_KEYWORD_FILE_UNUSABLE: return kExitNoStart;
    default: return kExitFailed;
  }
}

// "12 stored with warnings: 5 no name, 7 year 0; see the report r.html": the stored clients
// the host warned of, counted by kind, and where they are listed; "" when none.
std::string WarnedLine(const Tally& tally, const Settings& s) {
  if (tally.storedWithWarnings == 0) return "";
  std::string kinds;
  for (size_t k = 0; k < std::size(tally.kinds); ++k) {
    if (tally.kinds[k] == 0) continue;
    kinds += (kinds.empty() ? "" : ", ") + std::to_string(tally.kinds[k]) + " " +
             WarningKindName(static_cast<WarningKind>(k));
  }
  const std::string where = s.verbosity == Verbosity::Verbose ? "listed above"
                            : !s.report.empty()               ? "see the report " + s.report
                                                : "--verbose or --report FILE lists them";
  return std::to_string(tally.storedWithWarnings) + " stored with warnings: " + kinds + "; " +
         where;
}

// The summary on standard output, the failures on standard error, and the exit status.
// emptyLinesAtEnd: the note on the empty lines after the last end line ("" for none).
int Report(const ConversionRun& run, int result, double seconds, const Settings& s,
           const std::string& emptyLinesAtEnd) {
  const int maxClients = s.maxClients;
  const Tally& tally = run.Counted();
  const int stored = tally.stored;
  const int duplicates = tally.duplicates;
  const int* reasons = tally.reasons;
  const int notStored = tally.blocks - stored - duplicates;
  std::printf(
      "%d clients merged, %d skipped, %d already converted, %.2f s, %.1f clients per second\n",
      stored,
      notStored,
      duplicates,
      seconds,
      seconds > 0 ? stored / seconds : 0.0);
  if (notStored > 0) {
    std::string why;
    for (size_t i = 0; i < std::size(kReasons); ++i) {
      if (reasons[i] == 0) continue;
      why += (why.empty() ? "" : ", ") + std::to_string(reasons[i]) + " " + kReasons[i];
    }
    std::printf("skipped: %s\n", why.c_str());
  }
  if (const std::string warned = WarnedLine(tally, s); !warned.empty())
    std::printf("%s\n", ForDisplayAsIs(warned).c_str());
  if (!emptyLinesAtEnd.empty()) std::printf("%s\n", emptyLinesAtEnd.c_str());
  if (run.NotConverted() > 0) {
    std::printf("%d clients not converted (--max-clients %d)\n", run.NotConverted(), maxClients);
  }
  if (run.CommitFailedOnce()) {
    Fail("the database took no more: " + run.CommitError() +
         "; the clients kept since its last commit were rolled back, and the run stopped");
  }
  if (!run.LogError().empty())
    Fail("the conversion log could not record every client block: " + run.LogError());
  if (!run.FirstStoreError().empty() && run.FirstStoreError() != run.CommitError()) {
    Fail("clients could not be stored: " + run.FirstStoreError());
  }
  if (result != XFERT3_DONE) {
    Fail(std::string("conversion failed: ") + ResultText(result));
    return ResultStatus(result);
  }
  if (g_stopSignal != 0) {
    Fail("stopped by a signal after the last complete client");
    return kExitSignalBase + g_stopSignal;
  }
  return notStored > 0 ? kExitNotAllStored : kExitOk;
}

// A file the header check refused. Unless it would end the process, the library refuses
// it too, in its own words (it does so before it reads the keyword file or touches any
// host object); the host's message follows with the facts.
int RefuseExtractionFile(const Settings& s, const HeaderVerdict& header) {
  if (header.status != kHeaderCannotOpen && !header.unknownType) {
    std::vector<char> keywordFile = s.keywordFile;
    Xfer_T3(0, s.library.c_str(), keywordFile.data(), "", "", 0, s.year, 0, 0, 0, 1, 0);
    std::fflush(stdout);
  }
  Fail(header.message);
  return kExitExtractRefused;
}

// The package as the log names it: the header's type text without the utility's version.
std::string PackageOf(const ExtractHeader& header) {
  std::string package = header.typeText;
  if (!header.versionFound.empty() && package.size() >= header.versionFound.size() &&
      package.compare(package.size() - header.versionFound.size(),
                      std::string::npos,
                      header.versionFound) == 0) {
    package.resize(package.size() - header.versionFound.size());
  }
  while (!package.empty() && package.back() == ' ') package.pop_back();
  return package;
}

// What Convert leaves to its caller.
struct Converted {
  int status = kExitOk;
  bool reachedNoClient = false;  // the run failed before its first client
};

Converted Convert(const Settings& s, CKxDb& db, ClientReview& review, FileDigestTask& digest) {
  Converted out;
  if (s.busyTimeoutMs >= 0) db.SetBusyTimeout(s.busyTimeoutMs);
  if (!db.BeginBatch()) return Fail(db.ErrorText()), Converted{kExitNoStart, false};
  long firstAccount = s.firstAccount;
  if (!s.firstAccountGiven) {
    // Read inside the batch's transaction: no other conversion can take an account now.
    long highest = db.HighestAccount();
    if (highest < 0) {
      db.EndBatch();
      return Fail("cannot read the client directory"), Converted{kExitFailed, false};
    }
    firstAccount = highest < LONG_MAX ? highest + 1 : highest;
  }
  // The run's row is committed before the first client: the log shows the run while it
  // goes, and still when it is killed.
  RunRecorder recorder(db);
  std::string error;
  // The library starts numbering at 1 for a first account below 1.
  const long numberedFrom = firstAccount < 1 ? 1 : firstAccount;
  bool recorded = recorder.Start(RunFacts{s.extract,
                                          PackageOf(review.Header()),
                                          TypeCodeOf(review.Header().typeText),
                                          s.year,
                                          numberedFrom,
                                          &digest},
                                 &error);
  if (recorded && !db.CommitBatch(true)) {
    recorded = false;
    error = db.ErrorText();
  }
  if (!recorded) {
    db.EndBatch();
    // Before its first client: a database this run created is removed again.
    return Fail("cannot record the run in the conversion log of the database: " + error),
           Converted{kExitNoStart, true};
  }
  if (g_stopSignal != 0) {
    // Stopped while the run started up (the extraction file's digest takes a while):
    // no client is converted, and a database this run created is removed again. The log
    // of one that stays tells the run ended without a result.
    db.EndBatch();
    if (!recorder.Finish(std::nullopt, &error))
      Fail("cannot record the end of the run in the conversion log: " + error);
    std::printf("stopped by a signal before the first client; nothing was stored\n");
    return Converted{kExitSignalBase + g_stopSignal, true};
  }
  KxHostScope host(db);
  // The blocks as the library reads them, read along with it: their count is the progress
  // display's denominator, and each gives its source account, name and year to its lines.
  RunDisplay display(review.Blocks(), s.verbosity, isatty(STDERR_FILENO) == 1, stderr);
  ConversionRun run(db, display, review, recorder, s);
  std::string captureError;
  if (!display.Start(&captureError))
    Fail("the library's lines are shown as it prints them: " + captureError);
  XferT3_SetCallBack(XFERT3_CALLBACK_MESSAGES, &run, &ConversionRun::Callback);
  auto start = std::chrono::steady_clock::now();
  std::vector<char> keywordFile = s.keywordFile;
  // The run itself stops after --max-clients stored clients; 0 or less the library reads
  // one block and converts none.
  int result = Xfer_T3(0,
                       s.library.c_str(),
                       keywordFile.data(),
                       "",
                       "",
                       0,
                       s.year,
                       0,
                       0,
                       0,
                       firstAccount,
                       s.maxClients > 0 ? INT_MAX : s.maxClients);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  XferT3_SetCallBack(XFERT3_CALLBACK_MESSAGES, nullptr, nullptr);
  run.RunEnded(result);
  if (!recorder.Finish(result, &error))
    Fail("cannot record the end of the run in the conversion log: " + error);
  // Every block was read unless the run was refused, stopped or reached --max-clients.
  display.Finish(result == XFERT3_DONE && g_stopSignal == 0 && run.NotConverted() == 0);
  if (display.OutFailed()) {
    Fail("cannot write standard output");
    out.status = kExitFailed;
    return out;
  }
  out.reachedNoClient = run.Counted().blocks == 0 && result != XFERT3_DONE;
  if (out.reachedNoClient) {
    Fail("conversion of \"" + s.extract + "\" failed: " + ResultText(result));
    out.status = ResultStatus(result);
    return out;
  }
  out.status = Report(run, result, seconds, s, review.EmptyLinesAtEndNote());
  return out;
}

// What the report says of the run at its top.
ReportRun AboutRun(const Settings& s, const std::string& database, const ClientReview& review) {
  ReportRun about;
  about.command = "convert";
  about.extractFile = HostTextOf(s.extract);
  about.database = HostTextOf(database);
  about.package = review.Header().typeText;
  about.hostYear = s.year;
  about.started = static_cast<long long>(std::time(nullptr));
  return about;
}

// How the run ended, in the report's words, from its exit status and the rows reported.
std::string ResultWords(int status, const ReportSummary& reported) {
  if (status == kExitOk || status == kExitNotAllStored) return DoneWords(reported, false);
  if (status > kExitSignalBase)
    return "stopped by signal " + std::to_string(status - kExitSignalBase);
  return "failed (exit status " + std::to_string(status) + ")";
}

// Removes a database file this run created and left without a client.
void RemoveNewDatabase(const std::string& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    std::filesystem::remove(path + suffix, ec);
}

}  // namespace

int RunConvert(const ParsedArgs& args) {
  Settings s;
  s.extract = args.positional[0];
  std::string keywordPath = args.Value("--keywords");
  s.keywordFile.assign(keywordPath.begin(), keywordPath.end());
  s.keywordFile.push_back('\0');
  if (args.Has("--quiet") && args.Has("--verbose")) {
    return UsageError("convert", "--quiet and --verbose exclude each other");
  }
  if (args.Has("--quiet")) s.verbosity = Verbosity::Quiet;
  if (args.Has("--verbose")) s.verbosity = Verbosity::Verbose;
  s.report = args.Value("--report");
  s.allowDuplicates = args.Has("--allow-duplicates");
  s.keepIncomplete = args.Has("--keep-incomplete");
  std::string error;
  if (!ReadNumbers(args, &s, &error)) return UsageError("convert", error);
  if (args.Has("--input-encoding")) {
    s.encoding = ParseInputEncoding(args.Value("--input-encoding"));
    if (!s.encoding) return UsageError("convert", kInputEncodingRefused);
  }
  // An extraction file that cannot be read would leave a new, empty database behind; one
  // that is not a regular file would hang the count and the reader.
  if (!ExtractionFileUsable(s.extract)) return kExitExtractRefused;
  // The database and the report are judged before anything is read: a report never
  // overwrites an input, the database or a file that holds one.
  const std::string dbPath = args.Value("--db");
  if (!DatabasePathUsable(dbPath)) return kExitNoStart;
  if (!s.report.empty() && !ReportAllowed(s.report, s.extract, keywordPath, dbPath, &error))
    return Fail(error), kExitNoStart;
  // The log records the file's digest: taken on a thread of its own meanwhile.
  FileDigestTask digest(s.extract);
  // A file saved as UTF-8 or UTF-16 would be stored garbled: refused unless its character
  // set is named, and then converted to Windows-1252 in a copy that the library reads.
  ClientReview review;
  if (!review.PrepareInput(s.extract, s.encoding, &error)) return Fail(error), kExitExtractRefused;
  s.library = review.LibraryPath();
  for (const std::string& line :
       SummarizeLosses(s.extract, review.Input().Losses(), kLossesShown)) {
    std::fprintf(stderr, "t3xfer: %s\n", ForDisplayAsIs(line).c_str());
  }
  // One the library would refuse (or end the process for) is refused here, naming what
  // was found and what was expected.
  // The blocks are counted beforehand only for the progress display.
  const bool count = s.verbosity != Verbosity::Quiet;
  if (HeaderVerdict header = JudgeHeader(s.extract, review.Scan(s.year, count));
      header.status != kHeaderOk) {
    return RefuseExtractionFile(s, header);
  }
  // A keyword file the run could not use would convert every client without its data.
  KeywordFile keywords;
  if (!ReadKeywordFile(keywordPath, &keywords, &error)) return Fail(error), kExitNoStart;
  if (!s.report.empty() && !review.OpenReport(s.report, AboutRun(s, dbPath, review), &error)) {
    return Fail(error), kExitNoStart;
  }
  std::error_code ec;
  const bool existed = std::filesystem::exists(dbPath, ec);
  Converted converted;
  {
    // From the moment the database may be created, a stop asked for waits for the run:
    // before the first client nothing is converted, later the client in progress ends.
    StopSignals signals;
    auto db = std::make_unique<CKxDb>(dbPath.c_str(), KxDbMode::ReadWrite);
    if (!db->Ok()) return Fail(db->ErrorText()), kExitNoStart;
    converted = Convert(s, *db, review, digest);
  }
  if (converted.reachedNoClient && !existed) RemoveNewDatabase(dbPath);
  // A report cut short is told whatever became of the clients; the status says so unless
  // the run failed or was stopped, which its own status tells.
  std::vector<std::string> fileLines = review.Unplaced();
  if (std::string note = review.EmptyLinesAtEndNote(); !note.empty()) fileLines.push_back(note);
  if (!review.Finish(ResultWords(converted.status, review.Summary()), fileLines, &error)) {
    Fail(error);
    if (converted.status == kExitOk || converted.status == kExitNotAllStored)
      return kExitReportIncomplete;
  }
  return converted.status;
}

}  // namespace t3xfer
