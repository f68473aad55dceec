// Undo: a run's clients removed, or the run refused when one of them changed.
#include "kxwflat/ConversionLog.h"

#include <gtest/gtest.h>

#include "ConversionLogFixture_test.h"

namespace conversionlogtest {
namespace {

TEST_F(ConversionLogTest, UndoRemovesTheRunsClientsOrRefusesWhenOneChanged) {
  Open();
  ASSERT_TRUE(log_->Ensure());
  int64_t first = Start();
  StoreAndLog(first, 1, 1, "A1", 2023);
  StoreAndLog(first, 2, 2, "A2", 2023);
  LogNotStored(first, 3, "skipped", "refused account");
  ASSERT_TRUE(log_->FinishRun(first, 0, 1700000100));
  int64_t second = Start();  // interrupted: not finished
  StoreAndLog(second, 1, 3, "A3", 2023);
  StoreAndLog(second, 2, 4, "A4", 2023);
  Close();
  ASSERT_TRUE(
      ExecSql(path_, "UPDATE member SET perm_record = X'09' WHERE account = 4 AND year = 2024"));
  std::string before = Sql(path_, "SELECT group_concat(account) FROM member").front();

  Open();
  EXPECT_EQ(log_->Undo(second, 1700000200), (UndoOutcome{UndoOutcome::Result::Changed, {4}, ""}));
  EXPECT_EQ(log_->Undo(99, 1700000200).result, UndoOutcome::Result::NoSuchRun);
  Close();
  EXPECT_EQ(Sql(path_, "SELECT group_concat(account) FROM member").front(), before);
  EXPECT_EQ(Sql(path_, "SELECT count(*) FROM conversion_run WHERE undone IS NOT NULL"),
            std::vector<std::string>{"0"});

  Open();
  ASSERT_EQ(log_->Undo(first, 1700000300), (UndoOutcome{UndoOutcome::Result::Undone, {1, 2}, ""}));
  EXPECT_EQ(log_->Undo(first, 1700000400).result, UndoOutcome::Result::AlreadyUndone);
  Converted found;
  ASSERT_TRUE(log_->FindSameClient("FW3", "A1", 2023, "TRUST 1", &found));
  EXPECT_EQ(found.run, 0);
  ASSERT_TRUE(log_->FindSameBlock(Hex("x"), 1, &found));
  EXPECT_EQ(found.account, 3);  // the same file's block 1 as the second run stored it
  EXPECT_EQ(found.run, second);
  Close();
  EXPECT_EQ(Accounts(), (std::vector<std::string>{"3", "4"}));
  for (const char* table : {"family_file", "member", "member_record"}) {
    EXPECT_EQ(
        Sql(path_, std::string("SELECT DISTINCT account FROM ") + table + " ORDER BY account"),
        (std::vector<std::string>{"3", "4"}))
        << table;
  }
  EXPECT_EQ(Sql(path_, "SELECT undone FROM conversion_run WHERE run = 1"),
            std::vector<std::string>{"1700000300"});
  // The log keeps the run's rows: what it stored and when it was undone.
  EXPECT_EQ(Sql(path_, "SELECT count(*) FROM conversion_client WHERE run = 1"),
            std::vector<std::string>{"3"});

  // Once the change is put back, the interrupted run is undone too.
  Open();
  ASSERT_EQ(
      sqlite3_exec(Handle(),
                   "UPDATE member SET perm_record = X'01020304' WHERE account = 4 AND year = 2024",
                   nullptr,
                   nullptr,
                   nullptr),
      SQLITE_OK);
  EXPECT_EQ(log_->Undo(second, 1700000500).result, UndoOutcome::Result::Undone);
  Close();
  EXPECT_TRUE(Accounts().empty());
}

}  // namespace
}  // namespace conversionlogtest
