// The log's tables: a database without them upgraded in place, and log tables of another
// shape refused.
#include "kxwflat/ConversionLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ConversionLogFixture_test.h"

namespace conversionlogtest {
namespace {

using testing::HasSubstr;

// Checks how a database gains the log tables and when it is turned away. Reads on a database
// without them succeed and find nothing; Ensure adds the tables and takes user_version from 0 to
// 1, leaving the clients as they were. Once present, the tables must have the expected shape, or
// the opened CKxDb reports Ok as false; a missing index is tolerated, and Ensure restores it.
TEST_F(ConversionLogTest, DatabaseWithoutTheLogIsUpgradedInPlaceAndReadEitherWay) {
  Open();
  AddClient(7, 2023);
  EXPECT_FALSE(log_->Present());
  std::vector<LoggedRun> runs;
  EXPECT_TRUE(log_->ListRuns(&runs));
  EXPECT_TRUE(runs.empty());
  Converted found;
  // The lookups return true although nothing matches; run 0 in the result is what says not found.
  EXPECT_TRUE(log_->FindSameClient("FW3", "A1", 2023, "N", &found));
  EXPECT_EQ(found.run, 0);
  EXPECT_TRUE(log_->FindSameBlock(Hex("x"), 1, &found));
  EXPECT_EQ(found.run, 0);
  Close();
  EXPECT_EQ(Sql(path_, "PRAGMA user_version"), std::vector<std::string>{"0"});

  Open();
  ASSERT_TRUE(log_->Ensure()) << log_->ErrorText();
  EXPECT_TRUE(log_->Present());
  EXPECT_TRUE(log_->Ensure());  // a second time changes nothing
  Close();
  EXPECT_EQ(Sql(path_, "PRAGMA user_version"), std::vector<std::string>{"1"});
  // Names beginning with sqlite_ are SQLite's own, such as automatic indexes, and would upset the
  // exact list.
  EXPECT_EQ(Sql(path_,
                "SELECT name FROM sqlite_master WHERE type IN ('table', 'index') AND name NOT LIKE "
                "'sqlite_%' ORDER BY name"),
            (std::vector<std::string>{"client_directory",
                                      "conversion_client",
                                      "conversion_client_source",
                                      "conversion_run",
                                      "family_file",
                                      "member",
                                      "member_record"}));
  EXPECT_EQ(Accounts(), std::vector<std::string>{"7"});

  // The upgraded database opens for reading and for writing, with its clients.
  Open(KxDbMode::ReadOnly);
  std::vector<KxDbRec_t> records;
  EXPECT_TRUE(db_->ListClients(&records));
  EXPECT_EQ(records.size(), 1u);
  EXPECT_TRUE(log_->Present());
  Close();
  Open();
  EXPECT_EQ(db_->HighestAccount(), 7);
}

TEST_F(ConversionLogTest, LogTablesOfAnotherShapeAreRefused) {
  Open();
  ASSERT_TRUE(log_->Ensure());
  Close();
  fs::path good = dir_.path() / "good.db";
  fs::copy_file(path_, good);
  const char* changes[] = {
      "DROP TABLE conversion_client",                     // one log table alone
      "ALTER TABLE conversion_run ADD COLUMN note TEXT",  // an extra column
      "DROP TABLE conversion_client; CREATE TABLE conversion_client (run INTEGER, block INTEGER)",
  };
  for (const char* change : changes) {
    // Each change starts from the good copy, so that one cannot mask another; the old file goes
    // first because copy_file fails when its target exists.
    fs::remove(path_);
    fs::copy_file(good, path_);
    ASSERT_TRUE(ExecSql(path_, change)) << change;
    // Both modes must refuse: the shape is checked on opening, not at the first write.
    for (KxDbMode mode : {KxDbMode::ReadWrite, KxDbMode::ReadOnly}) {
      CKxDb db(path_.c_str(), mode);
      EXPECT_FALSE(db.Ok()) << change;
      EXPECT_THAT(std::string(db.ErrorText()), HasSubstr("another schema")) << db.ErrorText();
    }
  }
  // Without the index the log is still accepted; Ensure makes the index again.
  fs::remove(path_);
  fs::copy_file(good, path_);
  ASSERT_TRUE(ExecSql(path_, "DROP INDEX conversion_client_source"));
  Open();
  EXPECT_TRUE(log_->Ensure());
  Close();
  // A count of one shows that Ensure made the index although the tables were already there.
  EXPECT_EQ(
      Sql(path_, "SELECT count(*) FROM sqlite_master WHERE name = 'conversion_client_source'"),
      std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace conversionlogtest
