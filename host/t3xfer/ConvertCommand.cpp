// t3xfer convert: sets up the host objects on the database, installs a callback that
// feeds the progress display, and runs the conversion library over an extraction file.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <climits>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "Commands.h"
#include "HeaderCheck.h"
#include "KeywordRecord.h"
#include "Progress.h"
#include "kxwflat/kxwflat.h"
#include "kxwxfrt3/kxwxfrt3.h"

namespace t3xfer {
namespace {

// Callback codes of the conversion.
constexpr int kCodeMerged = 11;
constexpr int kCodeSkipped = 12;

struct Settings {
  std::string extract;
  std::vector<char> keywordFile;  // NUL-terminated; the library takes it as char*
  int year = 0;
  long firstAccount = 0;
  bool firstAccountGiven = false;
  int maxClients = INT_MAX;
  bool quiet = false;
};

// Installs the host objects as the process-wide pointers for the lifetime of the run.
class HostObjects {
 public:
  explicit HostObjects(CKxDb& db) : mgr_(&db) {
    g_pCKxDb = &db;
    g_pCKXFileDir = &dir_;
    g_pCFamFileMgr = &mgr_;
  }
  ~HostObjects() {
    g_pCKxDb = nullptr;
    g_pCKXFileDir = nullptr;
    g_pCFamFileMgr = nullptr;
  }
  HostObjects(const HostObjects&) = delete;
  HostObjects& operator=(const HostObjects&) = delete;

 private:
  CKXFileDir dir_;
  CFamFileMgr_DB mgr_;
};

constexpr int kStopAnswer = -1;  // the callback's answer that stops the run

// Set by the first interrupt (Ctrl-C): the run stops after the client in progress, so no
// client is left half stored. A second interrupt ends the program as usual.
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) {
  g_interrupted = 1;
  std::signal(SIGINT, SIG_DFL);
}

// Installs OnInterrupt for the lifetime of the run.
class InterruptStop {
 public:
  InterruptStop() : previous_(std::signal(SIGINT, OnInterrupt)) { g_interrupted = 0; }
  ~InterruptStop() { std::signal(SIGINT, previous_); }
  InterruptStop(const InterruptStop&) = delete;
  InterruptStop& operator=(const InterruptStop&) = delete;

 private:
  void (*previous_)(int);
};

int OnMessage(void* context, int code, const char*) {
  auto* progress = static_cast<Progress*>(context);
  if (code == kCodeMerged) progress->Merged();
  if (code == kCodeSkipped) progress->Skipped();
  return g_interrupted ? kStopAnswer : 0;
}

int CurrentYear() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// Reads the numeric options; false with *error set.
bool ReadNumbers(const ParsedArgs& args, Settings* s, std::string* error) {
  struct Numeric {
    const char* option;
    long long min;
    long long max;
  };
  const Numeric numerics[] = {{"--year", INT_MIN, INT_MAX}, {"--first-account", LONG_MIN, LONG_MAX},
                              {"--max-clients", INT_MIN, INT_MAX}};
  long long values[3] = {CurrentYear(), 0, INT_MAX};
  for (size_t i = 0; i < std::size(numerics); ++i) {
    if (!args.Has(numerics[i].option)) continue;
    auto value = ParseWholeNumber(args.Value(numerics[i].option), numerics[i].min, numerics[i].max);
    if (!value) return *error = std::string(numerics[i].option) + " needs a whole number", false;
    values[i] = *value;
  }
  s->year = static_cast<int>(values[0]);
  s->firstAccount = static_cast<long>(values[1]);
  s->firstAccountGiven = args.Has("--first-account");
  s->maxClients = static_cast<int>(values[2]);
  return true;
}

const char* ResultText(int result) {
  switch (result) {
    case 1: return "the extraction file cannot be opened";
    case 2: return "the extraction file has no valid header";
    case 3: return "out of memory";
    case 4: return "the extraction utility's version does not match";
    default: return "unknown result";
  }
}

// A file the header check refused. Unless it would end the process, the library refuses
// it too, with its own words (it does so before it touches any host object), and the
// host's message follows with the facts; the exit status is the library's result.
int RefuseExtractionFile(const Settings& s, const HeaderVerdict& header) {
  int result = header.status;
  if (header.status != kHeaderCannotOpen && !header.unknownType) {
    std::vector<char> keywordFile = s.keywordFile;
    result = Xfer_T3(0, s.extract.c_str(), keywordFile.data(), "", "", 0, s.year, 0, 0, 0, 1, 0);
    std::fflush(stdout);
  }
  Fail(header.message);
  return result != 0 ? result : header.status;
}

int Convert(const Settings& s, CKxDb& db) {
  long firstAccount = s.firstAccount;
  if (!s.firstAccountGiven) {
    long highest = db.HighestAccount();
    if (highest < 0) return Fail("cannot read the client directory"), kExitNoStart;
    firstAccount = highest < LONG_MAX ? highest + 1 : highest;
  }
  HostObjects host(db);
  InterruptStop interrupts;
  Progress progress(XferT3_GetClientCount(s.extract.c_str()), !s.quiet, isatty(STDERR_FILENO) == 1, stderr);
  XferT3_SetCallBack(1, &progress, OnMessage);
  auto start = std::chrono::steady_clock::now();
  std::vector<char> keywordFile = s.keywordFile;
  int result = Xfer_T3(0, s.extract.c_str(), keywordFile.data(), "", "", 0, s.year, 0, 0, 0, firstAccount,
                       s.maxClients);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  XferT3_SetCallBack(1, nullptr, nullptr);
  // Every block was read unless the run was refused, stopped or reached --max-clients.
  progress.Finish(result == 0 && !g_interrupted && XferT3_GetNumberMerged() < s.maxClients);
  if (result != 0) {
    Fail("conversion of \"" + s.extract + "\" failed: " + ResultText(result));
    return result;
  }
  int merged = XferT3_GetNumberMerged();
  std::printf("%d clients merged, %d skipped, %.2f s, %.1f clients per second\n", merged, progress.skipped(),
              seconds, seconds > 0 ? merged / seconds : 0.0);
  // The conversion does not look at the results of its stores; failures are told here.
  if (db.StoreFailures() > 0) {
    Fail(std::to_string(db.StoreFailures()) + " records could not be stored in the database");
  }
  if (g_interrupted) {
    Fail("interrupted: stopped after the last complete client");
    return kExitInterrupted;
  }
  return result;
}

}  // namespace

int RunConvert(const ParsedArgs& args) {
  Settings s;
  s.extract = args.positional[0];
  std::string keywordPath = args.Value("--keywords");
  s.keywordFile.assign(keywordPath.begin(), keywordPath.end());
  s.keywordFile.push_back('\0');
  s.quiet = args.Has("--quiet");
  std::string error;
  if (!ReadNumbers(args, &s, &error)) return UsageError("convert", error);
  // A keyword file the run could not use would convert every client without its data.
  KeywordFile keywords;
  if (!ReadKeywordFile(keywordPath, &keywords, &error)) return Fail(error), kExitNoStart;
  // An extraction file the library would refuse (or end the process for) is refused
  // before a database is created, with what was found and what was expected.
  if (HeaderVerdict header = JudgeExtractionHeader(s.extract); header.status != kHeaderOk) {
    return RefuseExtractionFile(s, header);
  }
  std::string dbPath = args.Value("--db");
  CKxDb db(dbPath.c_str(), KxDbMode::ReadWrite);
  if (!db.Ok()) return Fail(db.ErrorText()), kExitNoStart;
  return Convert(s, db);
}

}  // namespace t3xfer
