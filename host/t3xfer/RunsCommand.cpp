// t3xfer runs: the runs of the conversion log of a client database, as a table or JSON.
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "JsonWriter.h"
#include "kxwflat/ConversionLog.h"
#include "kxwflat/kxwflat.h"

namespace t3xfer {
namespace {

// Seconds since 1970 as local date and time, "-" for none.
std::string LocalTime(const std::optional<int64_t>& seconds) {
  if (!seconds) return "-";
  std::time_t t = static_cast<std::time_t>(*seconds);
  std::tm local{};
  char text[32];
  if (localtime_r(&t, &local) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) {
    return std::to_string(*seconds);
  }
  return text;
}

// What became of the run: undone, finished (with the conversion's result when it failed)
// or unfinished (still running, or killed).
std::string RunState(const kxwflat::LoggedRun& run) {
  if (run.undone) return "undone " + LocalTime(run.undone);
  if (!run.finished || !run.result) return "unfinished";
  if (*run.result != 0) return "failed (result " + std::to_string(*run.result) + ")";
  return "finished";
}

// One object per run with the columns of conversion_run; the file name as it was given.
void PrintJson(const std::vector<kxwflat::LoggedRun>& runs) {
  JsonWriter json;
  json.BeginArray();
  for (const kxwflat::LoggedRun& r : runs) {
    std::optional<int64_t> result;
    if (r.result) result = *r.result;
    json.BeginObject()
        .Key("run")
        .Number(r.run)
        .Key("started")
        .Number(r.started)
        .Key("finished")
        .Number(r.finished);
    json.Key("file_name").FileName(r.fileName).Key("file_size").Number(r.fileSize);
    json.Key("file_sha256").HostText(r.fileSha256).Key("package").HostText(r.package);
    json.Key("host_year").Number(r.hostYear).Key("first_account").Number(r.firstAccount);
    json.Key("result").Number(result).Key("undone").Number(r.undone);
    json.Key("stored").Number(r.stored).Key("not_stored").Number(r.notStored).EndObject();
  }
  std::printf("%s\n", json.EndArray().Take().c_str());
}

void PrintText(const std::vector<kxwflat::LoggedRun>& runs) {
  std::printf("%5s  %-19s  %-19s  %4s  %7s  %7s  %10s  %-28s  %s\n",
              "run",
              "started",
              "finished",
              "year",
              "first",
              "stored",
              "not stored",
              "state",
              "file");
  for (const kxwflat::LoggedRun& r : runs) {
    std::printf("%5lld  %-19s  %-19s  %4d  %7lld  %7lld  %10lld  %-28s  %s\n",
                static_cast<long long>(r.run),
                LocalTime(r.started).c_str(),
                LocalTime(r.finished).c_str(),
                r.hostYear,
                static_cast<long long>(r.firstAccount),
                static_cast<long long>(r.stored),
                static_cast<long long>(r.notStored),
                RunState(r).c_str(),
                r.fileName.c_str());
  }
}

}  // namespace

int RunRuns(const ParsedArgs& args) {
  std::string path = args.Value("--db");
  if (!DatabasePathUsable(path)) return kExitFailed;
  CKxDb db(path.c_str(), KxDbMode::ReadOnly);
  if (!db.Ok()) return Fail(db.ErrorText());
  kxwflat::ConversionLog log(db);
  std::vector<kxwflat::LoggedRun> runs;
  if (!log.ListRuns(&runs))
    return Fail("cannot read the conversion log of \"" + path + "\": " + log.ErrorText());
  if (args.Has("--json")) {
    PrintJson(runs);
  } else if (runs.empty()) {
    std::printf("no conversion runs recorded in \"%s\"\n", path.c_str());
  } else {
    PrintText(runs);
  }
  return kExitOk;
}

}  // namespace t3xfer
