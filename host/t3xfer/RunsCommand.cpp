// t3xfer runs: the runs of the conversion log of a client database, as a table or JSON.
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "ImageTree.h"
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
  if (localtime_r(&t, &local) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) {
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

std::string JsonNumber(const std::optional<int64_t>& value) {
  return value ? std::to_string(*value) : "null";
}

void PrintJson(const std::vector<kxwflat::LoggedRun>& runs) {
  std::string out = "[";
  for (size_t i = 0; i < runs.size(); ++i) {
    const kxwflat::LoggedRun& r = runs[i];
    std::optional<int64_t> result;
    if (r.result) result = *r.result;
    out += (i > 0 ? "," : "") + std::string("{\"run\":") + std::to_string(r.run) +
           ",\"started\":" + std::to_string(r.started) + ",\"finished\":" + JsonNumber(r.finished) +
           ",\"file_name\":" + JsonString(r.fileName) + ",\"file_size\":" + std::to_string(r.fileSize) +
           ",\"file_sha256\":" + JsonString(r.fileSha256) + ",\"package\":" + JsonString(r.package) +
           ",\"host_year\":" + std::to_string(r.hostYear) + ",\"first_account\":" + std::to_string(r.firstAccount) +
           ",\"result\":" + JsonNumber(result) + ",\"undone\":" + JsonNumber(r.undone) +
           ",\"stored\":" + std::to_string(r.stored) + ",\"not_stored\":" + std::to_string(r.notStored) + "}";
  }
  std::printf("%s]\n", out.c_str());
}

void PrintText(const std::vector<kxwflat::LoggedRun>& runs) {
  std::printf("%5s  %-19s  %-19s  %4s  %7s  %7s  %10s  %-28s  %s\n", "run", "started", "finished", "year", "first",
              "stored", "not stored", "state", "file");
  for (const kxwflat::LoggedRun& r : runs) {
    std::printf("%5lld  %-19s  %-19s  %4d  %7lld  %7lld  %10lld  %-28s  %s\n", static_cast<long long>(r.run),
                LocalTime(r.started).c_str(), LocalTime(r.finished).c_str(), r.hostYear,
                static_cast<long long>(r.firstAccount), static_cast<long long>(r.stored),
                static_cast<long long>(r.notStored), RunState(r).c_str(), r.fileName.c_str());
  }
}

}  // namespace

int RunRuns(const ParsedArgs& args) {
  std::string path = args.Value("--db");
  CKxDb db(path.c_str(), KxDbMode::ReadOnly);
  if (!db.Ok()) return Fail(db.ErrorText());
  kxwflat::ConversionLog log(db);
  std::vector<kxwflat::LoggedRun> runs;
  if (!log.ListRuns(&runs)) return Fail("cannot read the conversion log of \"" + path + "\": " + log.ErrorText());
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
