// t3xfer check: a dry run of convert that stores nothing. The real conversion runs, every
// client built and stored as convert stores it, into kxwflat's database of a dry run: a
// conversion batch that keeps the current client's rows in memory until the client ends
// and then drops them. Its memory stays the same however many clients the file holds,
// and no database of them is made. The source accounts are read first, in a pass of
// their own, so that the indexes that find a source account seen before in the file
// (kept in temporary files) take only those that occur in more than one block. A database given
// with --db is only read, strictly (nothing is made beside it), for its highest account (where
// numbering would start) and its earlier conversions. The library's lines are captured and told to
// the client block they belong to; the host adds its own warnings from a scan of the same file with
// the library's reader, which reads on a thread of its own beside the run. Per client with anything
// to say, its place in the file, source account, name and year are shown with those lines, then a
// summary.
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/OutputGuard.h"
#include "commands/Commands.h"
#include "conversion/ClientReview.h"
#include "conversion/StopSignals.h"
#include "display/OutputCapture.h"
#include "display/RunDisplay.h"
#include "files/KeywordRecord.h"
#include "files/TemporaryFolder.h"
#include "kxwflat/kxwflat.h"
#include "kxwxfrt3/kxwxfrt3.h"
#include "log/AlreadyConverted.h"
#include "log/EarlierConversions.h"
#include "log/RunRecorder.h"
#include "reports/ReportWriter.h"
#include "scan/BlockOutcome.h"
#include "scan/BlockWarnings.h"
#include "scan/ExtractScan.h"
#include "scan/FirstSeenIndex.h"
#include "scan/HeaderCheck.h"
#include "texts/DisplayText.h"
#include "texts/InputEncoding.h"

namespace t3xfer {
namespace {

constexpr const char* kCommand = "check";

struct Settings {
  std::string extract;
  std::vector<char> keywordFile;  // NUL-terminated; the library takes it as char*
  int year = 0;
  std::optional<long> firstAccount;
  std::string database;
  std::string report;
  std::optional<TextEncoding> encoding;
  bool allowDuplicates = false;
  bool keepIncomplete = false;
};

// The dry run's database as the process-wide host objects for the lifetime of the run,
// without a file directory: no one takes the notifications of new clients, so the
// library keeps no table of the source accounts it converted.
class DryRunHost {
 public:
  DryRunHost() : db_("", KxDbMode::DryRun), scope_(db_, nullptr) {}
  DryRunHost(const DryRunHost&) = delete;
  DryRunHost& operator=(const DryRunHost&) = delete;
  bool Ok() const { return db_.Ok(); }
  const char* ErrorText() const { return db_.ErrorText(); }
  CKxDb& Db() { return db_; }

 private:
  CKxDb db_;
  KxHostScope scope_;
};

// Everything the dry run learns, filled from the callback as the blocks end.
class DryRun {
 public:
  DryRun(const Settings& s, CKxDb& db, ClientReview& review, EarlierConversions& earlier,
         OutputCapture& capture)
      : s_(s), db_(db), review_(review), earlier_(earlier), capture_(capture) {}

  // A client block has ended: code 11 (stored, "account, name") or 12 (not stored).
  void BlockEnded(int code, const char* text) {
    std::vector<std::string> lines = capture_.TakeLines();
    if (blocks_ == 0) lines = TakeRunLines(std::move(lines));
    if (review_.EmptyLinesAtEnd(blocks_ + 1)) {
      // The empty lines after the file's last end line, which the library converts as
      // one more client: no client block (Finished tells of them), as in convert.
      db_.EndClient(false);
      return;
    }
    BlockOutcome o;
    o.block = ++blocks_;
    o.lines = std::move(lines);
    o.unread = std::move(unread_);  // its room, from the block before
    if (code == XFERT3_MSG_CLIENT_MERGED) {
      o.account = std::strtol(text != nullptr ? text : "", nullptr, 10);
    } else {
      o.status = BlockStatus::Skipped;
      o.reason = SaysImageTooLarge(o) ? kReasonImage : kReasonStore;
    }
    Told told;
    if (const ScannedBlock* scanned = review_.Block(o.block); scanned != nullptr) {
      told.scanned = true;
      told.firstLine = scanned->firstLine;
      told.lastLine = scanned->lastLine;
      // As convert: the last block of a file cut short is not stored.
      if (scanned->cutShort && !s_.keepIncomplete && o.status == BlockStatus::Stored) {
        o.status = BlockStatus::Skipped;
        o.reason = kReasonCutShort;
        o.account = 0;
      }
    }
    review_.ExplainLines(&o);
    // The lines said of an earlier conversion follow the library's (and the naming of the
    // fields it cut), before the host's warnings, where convert puts them.
    const size_t libraryLines = o.lines.size();
    review_.Complete(&o);
    JudgeDuplicate(&o, libraryLines);
    EndClient(&o);
    review_.Row(o);
    // Only the blocks with something to say are kept for the listing at the end, which
    // does not list the fields nothing reads (the report has them).
    unread_ = std::move(o.unread);
    unread_.clear();
    if (o.lines.empty() && o.status == BlockStatus::Stored) return;
    told.outcome = std::move(o);
    told_.push_back(std::move(told));
  }

  // The run has returned: what was printed after the last block is about the file.
  void Finished(std::vector<std::string> rest) {
    for (std::string& line : rest) FileWarning(std::move(line));
    for (std::string& line : review_.Unplaced()) FileWarning(std::move(line));
    // A note, not a warning: nothing of the file is lost there.
    if (std::string note = review_.EmptyLinesAtEndNote(); !note.empty())
      fileLines_.push_back(std::move(note));
    if (review_.BlockCount() == 0)
      FileWarning(std::string(kWarningPrefix) + "the file holds no client block");
  }

  // A warning about the whole file or run.
  void FileWarning(std::string line) {
    fileLines_.push_back(std::move(line));
    fileWarned_ = true;
  }

  // A block to tell of, with its lines in the file as the scan read them.
  struct Told {
    BlockOutcome outcome;
    bool scanned = false;
    long firstLine = 0;
    long lastLine = 0;
  };
  const std::vector<Told>& ToldBlocks() const { return told_; }
  const std::vector<std::string>& FileLines() const { return fileLines_; }
  bool FileWarned() const { return fileWarned_; }

 private:
  // The lines about the whole run (the check-point file read) are notes, not warnings.
  std::vector<std::string> TakeRunLines(std::vector<std::string> lines) {
    std::vector<std::string> block;
    for (std::string& line : lines)
      (IsRunLine(line) ? fileLines_ : block).push_back(std::move(line));
    return block;
  }

  // Ends the client in the batch as convert does: kept when stored, else rolled back (in
  // a dry run both drop its rows). A client the batch could not keep failed.
  void EndClient(BlockOutcome* o) {
    const bool keep = o->status == BlockStatus::Stored;
    if (!db_.EndClient(keep) && keep) {
      o->status = BlockStatus::Failed;
      o->reason = kReasonStore;
      o->account = 0;
      o->lines.push_back(std::string(kWarningPrefix) +
                         "the dry run could not keep the client: " + db_.ErrorText());
    }
  }

  // A block converted before, by an earlier run or an earlier block of this file, would
  // not be stored again (see AlreadyConverted.h); one of the same source account and year
  // n with another name would be stored with a warning. The earlier runs come first, as
  // convert finds them. A line about it goes in at position at of the block's lines.
  void JudgeDuplicate(BlockOutcome* o, size_t at) {
    if (o->status != BlockStatus::Stored) return;
    EarlierMatch match = earlier_.Find(o->block, o->sourceAccount, o->year, o->name);
    // The first blocks of this file stored as the same client and with the same source
    // account and year n.
    std::string client;   // source account, year n and name
    std::string account;  // source account and year n
    int clientBlock = 0;
    int accountBlock = 0;
    std::string accountName;
    // A source account that occurs in no other block of the file matches none there.
    if (!o->sourceAccount.empty() && review_.MayRepeat(o->sourceAccount)) {
      account = o->sourceAccount;
      account += '\0';  // a source account holds no NUL: the year cannot run into it
      account += std::to_string(o->year);
      client = account + '\0' + o->name;
      clientBlock = storedInFile_.Find(client);
      accountBlock = accountInFile_.Find(account, &accountName);
    }
    if (!match.Duplicate() && clientBlock > 0) {
      match = InFile(EarlierRule::SameClient, clientBlock, o->name);
    } else if (match.rule == EarlierRule::None && accountBlock > 0) {
      match = InFile(EarlierRule::SameAccount, accountBlock, accountName);
    }
    if (match.Duplicate() && !s_.allowDuplicates) {
      o->status = BlockStatus::Duplicate;
      o->reason = DuplicateReason(match);
      o->account = 0;
      return;
    }
    std::string line;
    if (match.Duplicate()) line = StoredAgainWarning(match);
    if (match.rule == EarlierRule::SameAccount) line = SameAccountWarning(o->sourceAccount, match);
    if (!line.empty()) {
      o->lines.insert(o->lines.begin() + static_cast<long>(std::min(at, o->lines.size())),
                      kWarningPrefix + line);
    }
    if (!client.empty() && clientBlock == 0) RememberStored(client, *o);
    if (!account.empty() && accountBlock == 0) accountInFile_.Add(account, o->block, o->name);
  }

  // A match with block `block` of this file, stored with name.
  EarlierMatch InFile(EarlierRule rule, int block, const std::string& name) const {
    EarlierMatch match;
    match.rule = rule;
    match.account = AccountOf(block);
    match.name = name;
    match.where = ByBlockOfThisFile(block);
    return match;
  }

  // The first block of this file stored with key, and the account it was stored as. The
  // blocks come in increasing order and each one the library converts takes the next
  // account, so the accounts are kept as runs of blocks whose account is the block number
  // plus the same offset: a run starts only after a block that took no account.
  void RememberStored(const std::string& key, const BlockOutcome& o) {
    storedInFile_.Add(key, o.block);
    const long offset = o.account - o.block;
    if (accountOffsets_.empty() || accountOffsets_.rbegin()->second != offset)
      accountOffsets_.emplace(o.block, offset);
  }
  // The account of a block given to RememberStored.
  long AccountOf(int block) const {
    return block + std::prev(accountOffsets_.upper_bound(block))->second;
  }

  const Settings& s_;
  CKxDb& db_;
  ClientReview& review_;
  EarlierConversions& earlier_;
  OutputCapture& capture_;
  int blocks_ = 0;  // blocks ended so far
  std::vector<Told> told_;
  // The room of the fields nothing reads, used again by every block's outcome.
  std::vector<SourceField> unread_;
  std::vector<std::string> fileLines_;
  bool fileWarned_ = false;
  // Of the stored blocks with a source account: the first block of each client (source
  // account, year n and name) and its account, the accounts kept as runs (first block ->
  // offset); the first block of each source account and year n, with its name. The
  // indexes keep their texts on file, and only of the source accounts that occur in
  // more than one block.
  FirstSeenIndex storedInFile_;
  std::map<int, long> accountOffsets_;
  FirstSeenIndex accountInFile_;
};

int OnCheckMessage(void* context, int code, const char* text) {
  if (code == XFERT3_MSG_CLIENT_MERGED || code == XFERT3_MSG_CLIENT_SKIPPED)
    static_cast<DryRun*>(context)->BlockEnded(code, text);
  return StopSignal() != 0 ? XFERT3_ANSWER_STOP : XFERT3_ANSWER_CONTINUE;
}

// "client 3 (lines 2224-3335), source account WILSON404, "Estate of ...", year 2023: skipped (image
// too large)"
std::string ClientTitle(const DryRun::Told& told) {
  const BlockOutcome& o = told.outcome;
  std::string title = "client " + std::to_string(o.block);
  if (told.scanned)
    title +=
        " (lines " + std::to_string(told.firstLine) + "-" + std::to_string(told.lastLine) + ")";
  title += ", source account " +
           (o.sourceAccount.empty() ? std::string("(none)") : ForDisplay(o.sourceAccount));
  title += ", \"" + ForDisplay(o.name) + "\", year " + std::to_string(o.year) + ": ";
  if (o.status == BlockStatus::Stored)
    return title + "would be stored as account " + std::to_string(o.account);
  return title + StatusWord(o.status) + " (" + ForDisplay(o.reason) + ")";
}

void PrintResults(const DryRun& run, const ReportSummary& s) {
  for (const DryRun::Told& told : run.ToldBlocks()) {
    std::printf("%s\n", ClientTitle(told).c_str());
    for (const std::string& line : told.outcome.lines)
      std::printf("  %s\n", ForDisplay(line).c_str());
  }
  for (const std::string& line : run.FileLines()) std::printf("%s\n", ForDisplay(line).c_str());
  std::printf(
      "%d client blocks: %d would be stored, %d skipped, %d failed, %d already converted; %d with "
      "diagnostics. Nothing was stored.\n",
      s.blocks,
      s.stored,
      s.skipped,
      s.failed,
      s.duplicate,
      s.withDiagnostics);
}

bool ReadSettings(const ParsedArgs& args, Settings* s, std::string* error) {
  s->extract = args.positional[0];
  const std::string keywordPath = args.Value("--keywords");
  s->keywordFile.assign(keywordPath.begin(), keywordPath.end());
  s->keywordFile.push_back('\0');
  s->database = args.Value("--db");
  s->report = args.Value("--report");
  s->allowDuplicates = args.Has("--allow-duplicates");
  s->keepIncomplete = args.Has("--keep-incomplete");
  long long year = 0, first = 0;
  if (!ReadNumberOption(args, kYearNumber, CurrentYear(), &year, error) ||
      !ReadNumberOption(args, kFirstAccountNumber, 0, &first, error)) {
    return false;
  }
  s->year = static_cast<int>(year);
  if (args.Has(kFirstAccountNumber.name)) s->firstAccount = static_cast<long>(first);
  if (args.Has("--input-encoding")) {
    s->encoding = ParseInputEncoding(args.Value("--input-encoding"));
    if (!s->encoding) return *error = kInputEncodingRefused, false;
  }
  return true;
}

// Where numbering would start, and the earlier conversions of the file's blocks, from the
// database when one is given and exists (only read); a new database starts at 1 with
// none. digest: the extraction file's, under way (null when no database is given).
bool ReadDatabase(const Settings& s, const ExtractHeader& header, FileDigestTask* digest,
                  long* firstAccount, EarlierConversions* earlier, std::string* error) {
  *firstAccount = 1;
  std::error_code ec;
  if (digest == nullptr || !std::filesystem::exists(s.database, ec)) return true;
  CheckedFile file;
  file.packageCode = TypeCodeOf(header.typeText);
  int64_t size = 0;
  if (!digest->Wait(&size, &file.sha256)) file.sha256.clear();  // no block is looked up by place
  if (!earlier->Open(s.database, file, error)) return false;
  const long highest = earlier->HighestAccount();
  if (highest < 0)
    return *error = "cannot read the client directory of \"" + s.database + "\"", false;
  *firstAccount = highest < LONG_MAX ? highest + 1 : highest;
  return true;
}

int Check(const Settings& s) {
  // A FIFO, a device or a directory would hang the scan or read as a file without header.
  if (!ExtractionFileUsable(s.extract)) return kExitExtractRefused;
  std::string error;
  // The library's lines are captured in a temporary file: a temporary folder that cannot
  // take them would lose the diagnostics.
  if (!CheckTemporaryFolder(&error)) return Fail(error), kExitCheckFailed;
  // The earlier conversions of a block are found by the file's digest too: taken on a
  // thread of its own meanwhile.
  std::optional<FileDigestTask> digest;
  if (!s.database.empty()) digest.emplace(s.extract);
  ClientReview review;
  if (!review.PrepareInput(s.extract, s.encoding, &error)) return Fail(error), kExitExtractRefused;
  // The source accounts are read first: those that occur once need no index.
  const ExtractHeader& header = review.Scan(s.year, false, true, true);
  if (HeaderStatus(header) != kHeaderOk)
    return Fail(HeaderProblem(s.extract, header)), kExitExtractRefused;

  long firstAccount = 1;
  EarlierConversions earlier;
  if (!ReadDatabase(s, header, digest ? &*digest : nullptr, &firstAccount, &earlier, &error))
    return Fail(error), kExitNoStart;
  // The dry run's database has none of DB's accounts, so numbering from one of them
  // would pass here and be refused by convert: said at once.
  std::string accountsInUse;
  if (s.firstAccount && *s.firstAccount < firstAccount) {
    accountsInUse = std::string(kWarningPrefix) + "--first-account " +
                    std::to_string(*s.firstAccount) +
                    " is not above the highest account in use in \"" + HostTextOf(s.database) +
                    "\" (" + std::to_string(firstAccount - 1) +
                    "): convert would refuse the clients given those accounts";
  }
  if (s.firstAccount) firstAccount = *s.firstAccount;

  if (!s.report.empty()) {
    ReportRun about;
    about.command = kCommand;
    about.dryRun = true;
    about.extractFile = HostTextOf(s.extract);
    about.database = HostTextOf(s.database);
    about.package = header.typeText;
    about.hostYear = s.year;
    about.started = static_cast<long long>(std::time(nullptr));
    if (!review.OpenReport(s.report, about, &error)) return Fail(error), kExitNoStart;
  }

  DryRunHost host;
  if (!host.Ok() || !host.Db().BeginBatch()) return Fail(host.ErrorText()), kExitCheckFailed;
  OutputCapture capture;
  if (!capture.Start(&error)) return Fail(error), kExitCheckFailed;
  DryRun run(s, host.Db(), review, earlier, capture);
  if (!accountsInUse.empty()) run.FileWarning(accountsInUse);
  int result = 0;
  {
    // Ctrl-C stops the dry run after the client in progress, with what it found so far;
    // the other signals end it as usual (it stores nothing).
    StopSignals stops({SIGINT});
    XferT3_SetCallBack(XFERT3_CALLBACK_MESSAGES, &run, OnCheckMessage);
    std::vector<char> keywordFile = s.keywordFile;
    result = Xfer_T3(0,
                     review.LibraryPath().c_str(),
                     keywordFile.data(),
                     "",
                     "",
                     0,
                     s.year,
                     0,
                     0,
                     0,
                     firstAccount,
                     INT_MAX);
    XferT3_SetCallBack(XFERT3_CALLBACK_MESSAGES, nullptr, nullptr);
  }
  host.Db().EndBatch();
  run.Finished(capture.Stop());

  const std::string ended =
      StopSignal() != 0 ? "interrupted"
      : result != 0     ? "the conversion refused the file (result " + std::to_string(result) + ")"
                        : DoneWords(review.Summary(), true);
  const bool reportWritten = review.Finish(ended, run.FileLines(), &error);
  if (!reportWritten) Fail(error);
  const ReportSummary& summary = review.Summary();
  PrintResults(run, summary);
  // Lost output is not a list of warnings: main says why, with this status.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) return kExitCheckFailed;
  if (TemporaryFailed())
    return Fail(TemporaryFailure() + ": the diagnostics may be incomplete"), kExitCheckFailed;
  if (StopSignal() != 0)
    return Fail("interrupted: checked up to the last complete client"), kExitInterrupted;
  if (result != 0) return kExitExtractRefused;
  // A report cut short by a full disk is not a clean run, nor a list of warnings.
  if (!reportWritten) return kExitReportIncomplete;
  const bool clean = summary.blocks > 0 && summary.stored == summary.blocks &&
                     summary.withDiagnostics == 0 && !run.FileWarned();
  return clean ? kExitOk : kExitCheckWarnings;
}

}  // namespace

int RunCheck(const ParsedArgs& args) {
  Settings s;
  std::string error;
  if (!ReadSettings(args, &s, &error)) return UsageError(kCommand, error);
  // The database and the report are judged before anything is read: a report never
  // overwrites an input, the database or a file that holds one.
  if (!DatabasePathUsable(s.database)) return kExitNoStart;
  if (!s.report.empty() &&
      !ReportAllowed(s.report, s.extract, args.Value("--keywords"), s.database, &error))
    return Fail(error), kExitNoStart;
  KeywordFile keywords;
  if (!ReadKeywordFile(args.Value("--keywords"), &keywords, &error))
    return Fail(error), kExitNoStart;
  return Check(s);
}

}  // namespace t3xfer
