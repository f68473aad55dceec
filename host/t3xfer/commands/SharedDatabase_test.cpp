// Conversions whose database other programs touch: deleted or replaced while it is
// written, its write lock held in the middle of a run, and two conversions started at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "RobustnessFixture_test.h"
#include "SqlRows.h"

namespace robustnesstest {
namespace {

using testing::AnyOf;
using testing::HasSubstr;

TEST_F(ConvertRobustness, DatabaseDeletedOrReplacedDuringTheRunIsToldAndLeftAlone) {
  for (const bool replace : {false, true}) {
    const std::string db = replace ? "replaced.db" : "deleted.db";
    T3xferProcess run(Dir(), db, Convert("f8000.xtr", db));
    // Once the run has committed clients.
    while (run.Running() &&
           kxtest::SqlRows(Dir() / db, "SELECT count(*) > 0 FROM client_directory") !=
               std::vector<std::string>{"1"}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(run.Running()) << "the run was over before the database could be " << db;
    if (replace) {
      std::ofstream(Dir() / "other") << "the user's other file";
      fs::rename(Dir() / "other", Dir() / db);
    } else {
      fs::remove(Dir() / db);
    }
    EXPECT_EQ(run.Wait(), (Ended{true, kExitFailed})) << run.Err();
    EXPECT_THAT(run.Err(), HasSubstr("was deleted, moved or replaced"));
    EXPECT_THAT(run.Err(), HasSubstr("are not in the database that path names now"));
    // Nothing of the run's is left at the path: the file there now is untouched.
    EXPECT_EQ(fs::exists(Dir() / db), replace);
    if (replace) {
      EXPECT_EQ(ReadFile(Dir() / db), "the user's other file");
    }
    EXPECT_FALSE(fs::exists(Dir() / (db + "-wal")));
    EXPECT_FALSE(fs::exists(Dir() / (db + "-shm")));
  }
}

// A busy handler that retries at once until its deadline, so that the short moment
// between two transactions of a running batch is not slept through.
int RetryAtOnce(void* deadline, int) {
  return std::chrono::steady_clock::now() <
         *static_cast<std::chrono::steady_clock::time_point*>(deadline);
}

TEST_F(ConvertRobustness, LockHeldByAnotherProgramMidRun) {
  // A run long enough for the batch to commit in between: another program takes the
  // write lock at that moment and holds it. With a short busy timeout the clients that
  // meet the lock fail whole and the run goes on; with the default one it waits.
  // The batch commits at least once a second: the run must last several seconds so that
  // the lock is taken between two of its commits, not after its last one.
  constexpr int kClients = 30000;
  const std::string extract = Long();
  for (const bool shortTimeout : {true, false}) {
    bool tried = false;
    for (int attempt = 0; attempt < 3 && !tried; ++attempt) {
      const std::string db =
          (shortTimeout ? "locked_short" : "locked_long") + std::to_string(attempt) + ".db";
      T3xferProcess run(Dir(),
                        db,
                        Convert(extract,
                                db,
                                shortTimeout ? std::vector<std::string>{"--busy-timeout", "50"}
                                             : std::vector<std::string>{}));
      WaitForBatch(Dir() / db, run);
      sqlite3* other = nullptr;
      ASSERT_EQ(sqlite3_open((Dir() / db).c_str(), &other), SQLITE_OK);
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      sqlite3_busy_handler(other, RetryAtOnce, &deadline);
      // Taken when the batch commits (at least once a second); held well past 50 ms.
      const bool locked =
          sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
      tried = locked && run.Running();
      if (locked) {
        // With the short timeout the lock is held until the run has met it (on a loaded
        // machine the run may not get to its next commit within a fixed time); with the
        // default one well within the run's wait.
        const auto hold = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        const auto longest = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < (shortTimeout ? longest : hold) &&
               !(shortTimeout && run.Err().find("database is locked") != std::string::npos) &&
               run.Running()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
      }
      sqlite3_close(other);
      const Ended ended = run.Wait();
      const DbState state = Check(Dir() / db);
      ExpectWhole(state, db);
      if (!tried) continue;  // the run was over before the lock could be taken: again
      if (shortTimeout) {
        EXPECT_EQ(ended, (Ended{true, kExitNotAllStored})) << run.Err();
        EXPECT_THAT(run.Out(), HasSubstr("store failure"));
        EXPECT_THAT(run.Err(), HasSubstr("database is locked"));
        EXPECT_GT(state.accounts.size(), 0u);
        EXPECT_LT(state.accounts.size(), static_cast<size_t>(kClients));
        // The failed clients used up their account numbers; none is in the database
        // twice or in part, and the summary counts what is there.
        EXPECT_THAT(run.Out(),
                    HasSubstr(std::to_string(state.accounts.size()) + " clients merged, " +
                              std::to_string(kClients - state.accounts.size()) + " skipped"));
      } else {
        EXPECT_EQ(ended, (Ended{true, 0})) << run.Err();
        EXPECT_EQ(state.accounts, OneTo(kClients));
      }
    }
    EXPECT_TRUE(tried) << "the lock was never taken during a run";
  }
}

TEST_F(ConvertRobustness, TwoConversionsAtOnceOneIsRefusedAndStoresNothing) {
  for (int round = 0; round < 3; ++round) {
    const std::string db = "twice" + std::to_string(round) + ".db";
    T3xferProcess a(Dir(), db + ".a", Convert("f2000.xtr", db));
    T3xferProcess b(Dir(), db + ".b", Convert("f2000.xtr", db));
    if (round == 0) {
      // Readers keep working while a conversion writes.
      WaitForBatch(Dir() / db, a);
      WaitForBatch(Dir() / db, b);
      T3xferProcess list(Dir(), "list", {"clients", "--db", db});
      EXPECT_EQ(list.Wait(), (Ended{true, 0})) << list.Err();
    }
    const Ended first = a.Wait();
    const Ended second = b.Wait();
    const bool aWon = first == Ended{true, 0};
    const T3xferProcess& loser = aWon ? b : a;
    EXPECT_EQ(aWon ? second : first, (Ended{true, kExitRefused})) << a.Err() << b.Err();
    EXPECT_TRUE(aWon || second == (Ended{true, 0}));
    const std::string refusal = loser.Err();
    EXPECT_THAT(refusal,
                AnyOf(HasSubstr("is being written by a conversion in progress"),
                      HasSubstr("is locked by another program")));
    EXPECT_EQ(loser.Out(), "");
    const DbState state = Check(Dir() / db);
    ExpectWhole(state, db);
    EXPECT_EQ(state.accounts, OneTo(2000)) << db;
  }
}

}  // namespace
}  // namespace robustnesstest
