// Conversions killed with SIGKILL or stopped with SIGTERM and SIGHUP at random moments,
// or by output to a pipe that is closed: whole clients, and the next run continues; runs
// tells how each run ended.
//
// The crash test is seeded: KXW_CRASH_SEED=N replays a failing sequence of kills.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <random>
#include <regex>
#include <sstream>

#include "RobustnessFixture_test.h"
#include "SqlRows.h"

namespace robustnesstest {
namespace {

using testing::HasSubstr;

TEST_F(ConvertRobustness, KilledAndStoppedRunsLeaveWholeClientsAndTheNextRunContinues) {
  const char* given = std::getenv("KXW_CRASH_SEED");
  const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : 20261224u;
  SCOPED_TRACE("KXW_CRASH_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  constexpr int kDatabases = 5;
  constexpr int kStopsEach = 10;
  int stoppedBySignal = 0;
  for (int d = 0; d < kDatabases; ++d) {
    const std::string db = "crash" + std::to_string(d) + ".db";
    size_t stored = 0;
    for (int k = 0; k < kStopsEach; ++k) {
      const int signals[] = {SIGKILL, SIGKILL, SIGTERM, SIGHUP};
      const int signal = signals[rng() % 4];
      // Most stops come while the run stores (some time after it began its batch), a
      // few while it starts up.
      const bool early = rng() % 5 == 0;
      const auto delay = std::chrono::milliseconds(early ? rng() % 50 : rng() % 250);
      const std::string when =
          db + " stop " + std::to_string(k) + (early ? " at start + " : " at batch + ") +
          std::to_string(delay.count()) + " ms with signal " + std::to_string(signal);
      T3xferProcess run(Dir(), "crash", Convert("f2000.xtr", db));
      if (!early) WaitForBatch(Dir() / db, run);
      std::this_thread::sleep_for(delay);
      run.Signal(signal);
      const Ended ended = run.Wait();
      // Killed; or stopped by the signal after the client in progress (128 + signal);
      // or done before the signal came; or ended by it before its handlers were installed.
      EXPECT_TRUE(ended == (Ended{false, signal}) || ended == (Ended{true, 128 + signal}) ||
                  ended == (Ended{true, 0}))
          << when << ": " << ended.exited << " " << ended.status << "\n"
          << run.Err();
      if (ended == (Ended{true, 128 + signal})) {
        ++stoppedBySignal;
        // A signal that comes after the last client finds nothing left to stop.
        const bool allMerged = run.Out().find("2000 clients merged") != std::string::npos;
        EXPECT_TRUE(allMerged || run.Out().find("stopped") != std::string::npos) << when << "\n"
                                                                                 << run.Out();
      }
      if (!fs::exists(Dir() / db)) continue;  // killed before the database was made
      const DbState state = Check(Dir() / db);
      ExpectWhole(state, when);
      // Every run went on from the highest account of the database: no gap, none twice.
      EXPECT_EQ(state.accounts, OneTo(state.accounts.size())) << when;
      EXPECT_GE(state.accounts.size(), stored) << when;
      stored = state.accounts.size();
      if (testing::Test::HasFailure()) return;
    }
    T3xferProcess last(Dir(), "crash", Convert("f2000.xtr", db));
    EXPECT_EQ(last.Wait(), (Ended{true, 0})) << last.Err();
    // A run killed while it made the database left it under a name of its own: removed
    // by the next run's opening.
    for (const auto& entry : fs::directory_iterator(Dir()))
      EXPECT_NE(entry.path().filename().string().rfind(db + ".new-", 0), 0u) << entry.path();
    const DbState state = Check(Dir() / db);
    ExpectWhole(state, db + " after the last run");
    EXPECT_EQ(state.accounts, OneTo(stored + 2000)) << db;
  }
  // The sequence did stop runs through their handlers, not only kill them.
  EXPECT_GT(stoppedBySignal, 0);
}

TEST_F(ConvertRobustness, StopWhileTheRunStartsUpLeavesNoNewDatabase) {
  // From the moment the database file appears, a stop is the run's to act on: it ends
  // before the first client (the new database removed) or after a whole client, and is
  // never the signal's default end, which left an empty new database behind.
  for (const int signal : {SIGTERM, SIGHUP}) {
    const std::string db = "startup" + std::to_string(signal) + ".db";
    T3xferProcess run(Dir(), db, Convert("f2000.xtr", db));
    while (run.Running() && !fs::exists(Dir() / db))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    run.Signal(signal);
    const Ended ended = run.Wait();
    if (ended == (Ended{true, 0})) continue;  // done before the signal came
    EXPECT_EQ(ended, (Ended{true, 128 + signal})) << run.Err();
    if (run.Out().find("before the first client") != std::string::npos) {
      EXPECT_FALSE(fs::exists(Dir() / db)) << run.Out();
    } else {
      ExpectWhole(Check(Dir() / db), db);
    }
  }
}

// The line of run `run` in the listing of `runs --db db`, "" when there is none.
std::string RunLine(const fs::path& dir, const std::string& db, int run) {
  T3xferProcess list(dir, "runs", {"runs", "--db", db});
  list.Wait();
  std::istringstream lines(list.Out());
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(std::string(5 - std::to_string(run).size(), ' ') + std::to_string(run) + "  ",
                   0) == 0)
      return line;
  }
  return "";
}

// Waits until runs lists run `run` as in progress, or the process has ended; true for the
// first.
bool WaitInProgress(const fs::path& dir, const std::string& db, int run,
                    const kxtest::Process& process) {
  while (process.Running()) {
    if (RunLine(dir, db, run).find("  in progress  ") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// runs tells a finished run, one in progress, one stopped by a signal (its blocks not
// reached counted), one killed (no end recorded, no lock held) and an undone one apart.
TEST_F(ConvertRobustness, RunsTellsHowEachRunEnded) {
  const std::string db = "states.db";
  const std::string big = Long();  // runs for seconds: seen in progress, stopped mid-file
  T3xferProcess finished(Dir(), "states1", Convert("q300.xtr", db));
  ASSERT_EQ(finished.Wait(), (Ended{true, 0})) << finished.Err();
  EXPECT_THAT(RunLine(Dir(), db, 1), HasSubstr("  finished  "));

  T3xferProcess stopped(Dir(), "states2", Convert(big, db));
  EXPECT_TRUE(WaitInProgress(Dir(), db, 2, stopped)) << RunLine(Dir(), db, 2);
  stopped.Signal(SIGTERM);
  EXPECT_EQ(stopped.Wait(), (Ended{true, 128 + SIGTERM})) << stopped.Out() << stopped.Err();
  const std::string stoppedLine = RunLine(Dir(), db, 2);
  EXPECT_TRUE(
      std::regex_search(stoppedLine, std::regex("  stopped \\([1-9][0-9]* not reached\\)  ")))
      << stoppedLine;

  T3xferProcess killed(Dir(), "states3", Convert(big, db));
  EXPECT_TRUE(WaitInProgress(Dir(), db, 3, killed));
  killed.Signal(SIGKILL);
  EXPECT_EQ(killed.Wait(), (Ended{false, SIGKILL}));
  EXPECT_THAT(RunLine(Dir(), db, 3), HasSubstr("  killed or lost  "));

  T3xferProcess undo(Dir(), "undo", {"undo", "1", "--db", db});
  ASSERT_EQ(undo.Wait(), (Ended{true, 0})) << undo.Err();
  EXPECT_THAT(RunLine(Dir(), db, 1), HasSubstr("  undone 2"));
  T3xferProcess json(Dir(), "json", {"runs", "--db", db, "--json"});
  ASSERT_EQ(json.Wait(), (Ended{true, 0}));
  for (const char* state : {"{\"run\":1,",
                            "\"state\":\"undone\",\"not_reached\":0}",
                            "\"state\":\"stopped\",\"not_reached\":",
                            "\"state\":\"killed\""})
    EXPECT_THAT(json.Out(), HasSubstr(state)) << state;
}

TEST_F(ConvertRobustness, OutputToAClosedPipeStopsTheRunLikeASignal) {
  // head ends after the first line the run shows; the writes after it meet a pipe that
  // nobody reads.
  const std::string line = "( " + ConvertLine("f8000.xtr", "pipe.db", {"--verbose"}) +
                           " 2>pipe.err; echo $? >pipe.status ) | head -1 >pipe.first";
  const kxtest::ProgramResult r = kxtest::RunShell(line, Dir());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Dir() / "pipe.status"), std::to_string(128 + SIGPIPE) + "\n");
  EXPECT_NE(ReadFile(Dir() / "pipe.first"), "");
  const std::string err = ReadFile(Dir() / "pipe.err");
  EXPECT_THAT(err, HasSubstr("the output went to a pipe that was closed"));
  const DbState state = Check(Dir() / "pipe.db");
  ExpectWhole(state, "after the closed pipe");
  EXPECT_GT(state.accounts.size(), 0u);
  EXPECT_LT(state.accounts.size(), 8000u);
  EXPECT_EQ(state.accounts, OneTo(state.accounts.size()));
  // The run is recorded as ended, with what it stored, not left unfinished.
  EXPECT_EQ(kxtest::SqlRows(Dir() / "pipe.db",
                            "SELECT (finished IS NOT NULL) || '|' || result || '|' || stored "
                            "FROM conversion_run"),
            std::vector<std::string>{"1|0|" + std::to_string(state.accounts.size())});
}

}  // namespace
}  // namespace robustnesstest
