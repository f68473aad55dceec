// Runs and clients recorded in the log and counted, in the transaction that holds them.
#include "kxwflat/ConversionLog.h"

#include <gtest/gtest.h>

#include <optional>

#include "ConversionLogFixture_test.h"

namespace conversionlogtest {
namespace {

// Writes runs and client blocks through the conversion log, then compares them with what the log's
// readers return and with what plain SQL finds in the closed file. Every test makes the log tables
// and starts a run first, because counting a block updates that run's row. What differs is who
// holds the transaction: the log itself, the test through its own BEGIN, or a batch whose rows
// wait for CommitBatch.
TEST_F(ConversionLogTest, RunsAndClientsAreRecordedAndCounted) {
  Open();
  ASSERT_TRUE(log_->Ensure());
  int64_t first = Start("first.xtr");
  EXPECT_EQ(first, 1);
  StoreAndLog(first, 1, 1, "A1", 2023);
  LogNotStored(first,
               2,
               "skipped",
               "image too large\nClient image too large (18811 bytes), client not stored");
  LogNotStored(first, 3, "duplicate", "already converted as account 1 (run 1)");
  // INSERT OR IGNORE changes no row for a block the run already has, so InsertLogRow returns
  // before it counts. Block 3 keeps the status duplicate, and not_stored ends at 2 (blocks 2 and
  // 3), not 3.
  LogNotStored(first, 3, "failed", "store failure");  // recorded already: kept as it was
  ASSERT_TRUE(log_->FinishRun(first, 0, 1700000100));
  int64_t second = Start("second.xtr");  // killed: never finished
  EXPECT_EQ(second, 2);
  StoreAndLog(second, 1, 2, "", 2023);

  LoggedRun firstRun = Started("first.xtr");
  firstRun.run = 1;
  firstRun.finished = 1700000100;
  firstRun.result = 0;
  firstRun.stored = 1;
  firstRun.notStored = 2;
  LoggedRun secondRun = Started("second.xtr");  // neither finished nor a result
  secondRun.run = 2;
  secondRun.stored = 1;
  std::vector<LoggedRun> runs;
  ASSERT_TRUE(log_->ListRuns(&runs));
  EXPECT_EQ(runs, (std::vector<LoggedRun>{firstRun, secondRun}));
  // Blocks counted by their reason, exactly.
  int64_t count = -1;
  ASSERT_TRUE(log_->CountBlocks(first, "already converted as account 1 (run 1)", &count));
  EXPECT_EQ(count, 1);
  // The reason of block 2 starts with these words but goes on after a line break, so the exact
  // comparison finds no block.
  ASSERT_TRUE(log_->CountBlocks(first, "image too large", &count));
  EXPECT_EQ(count, 0);
  // The blocks as logged (their digests stay in the log).
  std::vector<LoggedClient> blocks;
  ASSERT_TRUE(log_->RunClients(first, &blocks));
  EXPECT_EQ(
      blocks,
      (std::vector<LoggedClient>{
          {.block = 1,
           .account = 1,
           .sourceAccount = "A1",
           .name = "TRUST 1",
           .year = 2023,
           .status = "stored",
           .reason = "",
           .digest = std::nullopt},
          {.block = 2,
           .sourceAccount = "S2",
           .name = "N",
           .year = 2023,
           .status = "skipped",
           .reason = "image too large\nClient image too large (18811 bytes), client not stored",
           .digest = std::nullopt},
          {.block = 3,
           .sourceAccount = "S3",
           .name = "N",
           .year = 2023,
           .status = "duplicate",
           .reason = "already converted as account 1 (run 1)",
           .digest = std::nullopt},
      }));
  // A run ended before the conversion was called has an end and no result.
  ASSERT_TRUE(log_->FinishRun(second, std::nullopt, 1700000200));
  // Only the end time changes in the expected run, as FinishRun binds NULL for a missing result.
  // The vector still holds the two runs listed before, so equality also shows that ListRuns
  // replaces its contents.
  secondRun.finished = 1700000200;
  ASSERT_TRUE(log_->ListRuns(&runs));
  EXPECT_EQ(runs, (std::vector<LoggedRun>{firstRun, secondRun}));
  Close();
  // A stored block carries a 32-byte SHA-256 digest, the others NULL. The last row is block 1 of
  // the second run: a block number is unique only within its run.
  EXPECT_EQ(Sql(path_,
                "SELECT block || ' ' || coalesce(account, 'NULL') || ' ' || status || ' ' || "
                "coalesce(length(digest), 'NULL') FROM conversion_client ORDER BY run, block"),
            (std::vector<std::string>{
                "1 1 stored 32", "2 NULL skipped NULL", "3 NULL duplicate NULL", "1 2 stored 32"}));
}

TEST_F(ConversionLogTest, ClientRowsGoWithTheTransactionThatHoldsThem) {
  Open();
  ASSERT_TRUE(log_->Ensure());
  // Started before BEGIN, so the run's row outlives the ROLLBACK and can count the second block.
  int64_t run = Start();
  ASSERT_EQ(sqlite3_exec(Handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  LogNotStored(run, 1, "skipped", "refused account");
  ASSERT_EQ(sqlite3_exec(Handle(), "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(Handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  LogNotStored(run, 2, "skipped", "refused account");
  ASSERT_EQ(sqlite3_exec(Handle(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  Close();
  EXPECT_EQ(Sql(path_, "SELECT block FROM conversion_client"), std::vector<std::string>{"2"});
  // One, not two: the count of block 1 was rolled back with its row.
  EXPECT_EQ(Sql(path_, "SELECT not_stored FROM conversion_run"), std::vector<std::string>{"1"});
}

// While a batch is writing, LogClients hands the rows to KeepLogRows and returns true at once, so
// what was really written is checked in the file after Close.
TEST_F(ConversionLogTest, InABatchTheLogRowIsCommittedWithItsClient) {
  Open();
  ASSERT_TRUE(log_->Ensure());
  int64_t run = Start();
  ASSERT_TRUE(db_->BeginBatch()) << db_->ErrorText();
  StoreAndLog(run, 1, 1, "A1", 2023);  // kept, then logged
  ASSERT_TRUE(db_->EndClient(true));
  Converted found;
  ASSERT_TRUE(log_->FindSameClient("FW3", "A1", 2023, "TRUST 1", &found));
  EXPECT_EQ(found.account, 1);  // an earlier block of the same run, not yet committed
  AddClient(2, 2023);           // a duplicate: rolled back, then logged
  ASSERT_TRUE(db_->EndClient(false));
  LogNotStored(run, 2, "duplicate", "already converted as account 1 (run 1)");
  // Block 3 follows without a new BeginBatch, and no CommitBatch comes after it, so it is gone
  // once the database is closed.
  ASSERT_TRUE(db_->CommitBatch(true)) << db_->ErrorText();
  AddClient(3, 2023);  // lost with the batch: neither the client nor its log row remain
  ASSERT_TRUE(db_->EndClient(true));
  LogNotStored(run, 3, "skipped", "refused account");
  Close();
  EXPECT_EQ(Accounts(), std::vector<std::string>{"1"});
  EXPECT_EQ(Sql(path_, "SELECT block || ' ' || status FROM conversion_client ORDER BY block"),
            (std::vector<std::string>{"1 stored", "2 duplicate"}));
  EXPECT_EQ(Sql(path_, "SELECT stored || ' ' || not_stored FROM conversion_run"),
            std::vector<std::string>{"1 1"});
}

}  // namespace
}  // namespace conversionlogtest
