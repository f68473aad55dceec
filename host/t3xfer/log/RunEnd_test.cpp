/*
 * Judges a run's end from a table of cases: each row fills the finished, result and undone columns
 * of a logged run and hands its other inputs straight to EndOf. A mismatch is reported with the
 * row's description and the loop goes on, so one test run shows every wrong row.
 */
#include "log/RunEnd.h"

#include <gtest/gtest.h>

namespace t3xfer {
namespace {

TEST(RunEnd, EachEndIsToldApart) {
  struct Case {
    const char* what;
    std::optional<int64_t> finished;
    std::optional<int> result;
    std::optional<int64_t> undone;
    bool latest;
    bool converting;
    int64_t notReached;
    RunEnd end;
  };
  // An empty {} differs from 0: finished 100 with result {} is Stopped, with result 0 and nothing
  // left unreached it is Finished.
  const Case cases[] = {
      {"through the file", 100, 0, {}, true, false, 0, RunEnd::Finished},
      {"through the file, another converting now", 100, 0, {}, false, true, 0, RunEnd::Finished},
      {"stopped by a signal mid-file", 100, 0, {}, true, false, 12, RunEnd::Stopped},
      {"stopped while it started up", 100, {}, {}, true, false, 0, RunEnd::Stopped},
      {"file refused", 100, 4, {}, true, false, 0, RunEnd::Failed},
      {"no end, the lock held", {}, {}, {}, true, true, 0, RunEnd::InProgress},
      {"no end, the lock free", {}, {}, {}, true, false, 0, RunEnd::Killed},
      {"no end, a later run holds the lock", {}, {}, {}, false, true, 0, RunEnd::Killed},
      {"undone", 100, 0, 200, true, false, 0, RunEnd::Undone},
      {"killed, then undone", {}, {}, 200, false, false, 0, RunEnd::Undone},
  };
  for (const Case& c : cases) {
    kxwflat::LoggedRun run;
    run.finished = c.finished;
    run.result = c.result;
    run.undone = c.undone;
    EXPECT_EQ(EndOf(run, c.latest, c.converting, c.notReached), c.end) << c.what;
  }
  EXPECT_STREQ(RunEndWord(RunEnd::InProgress), "in_progress");
}

}  // namespace
}  // namespace t3xfer
