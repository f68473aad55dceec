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
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/OutputGuard.h"
#include "commands/Commands.h"
#include "conversion/ClientReview.h"
#include "conversion/ConversionRun.h"
#include "conversion/StopSignals.h"
#include "display/RunDisplay.h"
#include "display/RunSummary.h"
#include "files/KeywordRecord.h"
#include "files/TemporaryFolder.h"
#include "kxwflat/kxwflat.h"
#include "kxwxfrt3/kxwxfrt3.h"
#include "log/RunRecorder.h"
#include "scan/ExtractScan.h"
#include "scan/HeaderCheck.h"
#include "texts/DisplayText.h"
#include "texts/InputEncoding.h"

namespace t3xfer {
namespace {

// Characters lost to Windows-1252 that are named on standard error (the report has all).
constexpr size_t kLossesShown = 10;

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

// The summary on standard output, the failures on standard error, and the exit status.
// emptyLinesAtEnd: the note on the empty lines after the last end line ("" for none).
int Report(const ConversionRun& run, int result, double seconds, const Settings& s,
           const std::string& emptyLinesAtEnd) {
  const RunSummary& summary = run.Counted();
  summary.Print(RunSummary::Told{
      seconds, s.verbosity, s.report, emptyLinesAtEnd, run.NotConverted(), s.maxClients});
  if (run.DatabaseReplaced()) {
    // The clients went into a file the path no longer names: the database there lacks them.
    Fail(run.CommitError() + ": the run stopped, and the " + std::to_string(summary.Stored()) +
         " clients it stored are not in the database that path names now");
  } else if (run.CommitFailedOnce()) {
    Fail("the database took no more: " + run.CommitError() +
         "; the clients kept since its last commit were rolled back, and the run stopped");
  }
  if (TemporaryFailed())
    Fail(TemporaryFailure() + "; the run stopped after the last complete client");
  if (!run.LogError().empty())
    Fail("the conversion log could not record every client block: " + run.LogError());
  if (!run.FirstStoreError().empty() && run.FirstStoreError() != run.CommitError()) {
    Fail("clients could not be stored: " + run.FirstStoreError());
  }
  if (result != XFERT3_DONE) {
    Fail(std::string("conversion failed: ") + ResultText(result));
    return ResultStatus(result);
  }
  if (run.DatabaseReplaced()) return kExitFailed;
  if (StopSignal() == SIGPIPE) {
    Fail("stopped after the last complete client: the output went to a pipe that was closed");
    return kExitSignalBase + StopSignal();
  }
  if (StopSignal() != 0) {
    Fail("stopped by a signal after the last complete client");
    return kExitSignalBase + StopSignal();
  }
  return summary.NotStored() > 0 ? kExitNotAllStored : kExitOk;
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
  if (StopSignal() != 0) {
    // Stopped while the run started up (the extraction file's digest takes a while):
    // no client is converted, and a database this run created is removed again. The log
    // of one that stays tells the run ended without a result.
    db.EndBatch();
    if (!recorder.Finish(std::nullopt, &error))
      Fail("cannot record the end of the run in the conversion log: " + error);
    std::printf("stopped by a signal before the first client; nothing was stored\n");
    return Converted{kExitSignalBase + StopSignal(), true};
  }
  // The batch's clients are written by a thread of their own from now on, while the
  // library converts the next one; not when most blocks ask the log whether they were
  // converted before, for each would wait until that thread has written the clients before.
  if (!recorder.AsksTheLogOften()) db.StartWriterThread();
  KxHostScope host(db);
  // The blocks as the library reads them, read along with it: their count is the progress
  // display's denominator, and each gives its source account, name and year to its lines.
  RunDisplay display(review.Blocks(), s.verbosity, isatty(STDERR_FILENO) == 1, stderr);
  ConversionRun run(db,
                    display,
                    review,
                    recorder,
                    ConversionRun::Rules{{s.allowDuplicates, s.keepIncomplete}, s.maxClients});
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
  if (!run.DatabaseReplaced() && !recorder.Finish(result, &error))
    Fail("cannot record the end of the run in the conversion log: " + error);
  // Every block was read unless the run was refused, stopped or reached --max-clients.
  display.Finish(result == XFERT3_DONE && StopSignal() == 0 && run.NotConverted() == 0);
  // A closed pipe stopped the run: the summary tells what was stored (where it can).
  if (display.OutFailed() && StopSignal() != SIGPIPE) {
    Fail("cannot write standard output");
    out.status = kExitFailed;
    return out;
  }
  out.reachedNoClient = run.Counted().Blocks() == 0 && result != XFERT3_DONE;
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
  // The run keeps the library's lines and the outcomes it holds back in temporary files:
  // a temporary folder that cannot take them stops it before anything is written.
  if (!CheckTemporaryFolder(&error)) return Fail(error);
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
  // The blocks are counted beforehand only for the progress display. The scan that names
  // each block for the display and the log reads on a thread of its own, beside the run.
  const bool count = s.verbosity != Verbosity::Quiet;
  if (HeaderVerdict header = JudgeHeader(s.extract, review.Scan(s.year, count, true));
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
  bool replaced = false;  // the path no longer names the database the run opened
  {
    // From the moment the database may be created, a stop asked for waits for the run:
    // before the first client nothing is converted, later the client in progress ends.
    StopSignals signals;
    auto db = std::make_unique<CKxDb>(dbPath.c_str(), KxDbMode::ReadWrite);
    if (!db->Ok()) return Fail(db->ErrorText()), kExitNoStart;
    converted = Convert(s, *db, review, digest);
    replaced = db->FileReplaced();
  }
  if (converted.reachedNoClient && !existed && !replaced) RemoveNewDatabase(dbPath);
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
