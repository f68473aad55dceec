// t3xfer runs: the runs of the conversion log of a client database, as a table or JSON,
// each with what became of it (RunEnd).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "kxwflat/ConversionLog.h"
#include "kxwflat/kxwflat.h"
#include "log/RunEnd.h"
#include "scan/BlockOutcome.h"
#include "texts/DisplayText.h"
#include "texts/JsonWriter.h"
#include "texts/LocalTime.h"

namespace t3xfer {
namespace {

// Seconds since 1970 as local date and time, "-" for none.
std::string LocalTime(const std::optional<int64_t>& seconds) {
  return seconds ? LocalDateTime(*seconds) : "-";
}

// A run of the log with what became of it.
struct Listed {
  kxwflat::LoggedRun run;
  RunEnd end = RunEnd::Finished;
  int64_t notReached = 0;  // blocks not reached because it stopped
};

// What became of the run, for people: "finished", "stopped (120 not reached)", "failed
// (result 4)", "in progress", "killed or lost", "undone 2026-03-01 10:00:00".
std::string StateText(const Listed& r) {
  switch (r.end) {
    case RunEnd::Finished: return "finished";
    case RunEnd::Stopped:
      if (!r.run.result) return "stopped before its first client";
      return "stopped (" + std::to_string(r.notReached) + " not reached)";
    case RunEnd::Failed: return "failed (result " + std::to_string(r.run.result.value_or(0)) + ")";
    case RunEnd::InProgress: return "in progress";
    case RunEnd::Killed: return "killed or lost";
    case RunEnd::Undone: return "undone " + LocalTime(r.run.undone);
  }
  return "finished";
}

// One object per run with the columns of conversion_run, what became of it and the
// blocks it did not reach; the file name as it was given.
void PrintJson(const std::vector<Listed>& listed) {
  JsonWriter json;
  json.BeginArray();
  for (const Listed& l : listed) {
    const kxwflat::LoggedRun& r = l.run;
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
    json.Key("stored").Number(r.stored).Key("not_stored").Number(r.notStored);
    json.Key("state").HostText(RunEndWord(l.end)).Key("not_reached").Number(l.notReached);
    json.EndObject();
  }
  std::printf("%s\n", json.EndArray().Take().c_str());
}

void PrintText(const std::vector<Listed>& listed) {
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
  for (const Listed& l : listed) {
    const kxwflat::LoggedRun& r = l.run;
    std::printf("%5lld  %-19s  %-19s  %4d  %7lld  %7lld  %10lld  %-28s  %s\n",
                static_cast<long long>(r.run),
                LocalTime(r.started).c_str(),
                LocalTime(r.finished).c_str(),
                r.hostYear,
                static_cast<long long>(r.firstAccount),
                static_cast<long long>(r.stored),
                static_cast<long long>(r.notStored),
                StateText(l).c_str(),
                ForDisplayAsIs(r.fileName).c_str());
  }
}

}  // namespace

int RunRuns(const ParsedArgs& args) {
  std::string path = args.Value("--db");
  if (!DatabasePathUsable(path)) return kExitNoStart;
  CKxDb db(path.c_str(), KxDbMode::ReadOnly);
  if (!db.Ok()) return Fail(db.ErrorText()), kExitNoStart;
  kxwflat::ConversionLog log(db);
  std::vector<kxwflat::LoggedRun> runs;
  if (!log.ListRuns(&runs))
    return Fail("cannot read the conversion log of \"" + path + "\": " + log.ErrorText());
  const bool converting = db.ConversionInProgress();
  std::vector<Listed> listed;
  for (kxwflat::LoggedRun& run : runs) {
    Listed l;
    l.run = std::move(run);
    // The blocks a stop left are recorded with it, not reached.
    if (l.run.finished && l.run.result == 0 && !l.run.undone &&
        !log.CountBlocks(l.run.run, kReasonStopped, &l.notReached)) {
      return Fail("cannot read the conversion log of \"" + path + "\": " + log.ErrorText());
    }
    l.end = EndOf(l.run, &run == &runs.back(), converting, l.notReached);
    listed.push_back(std::move(l));
  }
  if (args.Has("--json")) {
    PrintJson(listed);
  } else if (listed.empty()) {
    std::printf("no conversion runs recorded in \"%s\"\n", ForDisplayAsIs(path).c_str());
  } else {
    PrintText(listed);
  }
  return kExitOk;
}

}  // namespace t3xfer
