// Earlier conversions found in the log, by block of a file and by client.
#include "kxwflat/ConversionLog.h"

#include <gtest/gtest.h>

#include <utility>

#include "ConversionLogFixture_test.h"

namespace conversionlogtest {
namespace {

TEST_F(ConversionLogTest, EarlierConversionsAreFoundByBlockOfAFileAndByClient) {
  Open();
  ASSERT_TRUE(log_->Ensure());
  // Clients are named "TRUST <account>".
  const int64_t first = Start("a.xtr", "a");
  StoreAndLog(first, 1, 1, "WILSON404", 2023);
  StoreAndLog(first, 2, 2, "WILSON404", 2024);
  StoreAndLog(first, 3, 3, "", 2023);
  const int64_t other = Start("q.xtr", "q", "ql T3 extract");  // another package
  StoreAndLog(other, 1, 4, "WILSON404", 2023);
  const int64_t later = Start("b.xtr", "b");
  StoreAndLog(later, 2, 5, "WILSON404", 2023);
  struct ByClient {
    const char* code;
    const char* source;
    int year;
    const char* name;
    Converted found;  // {}: none
  };
  const ByClient byClient[] = {
      {"FW3", "WILSON404", 2023, "TRUST 1", {1, first, "TRUST 1"}},
      // The same name before an earlier client of another name; else the earliest.
      {"FW3", "WILSON404", 2023, "TRUST 5", {5, later, "TRUST 5"}},
      {"FW3", "WILSON404", 2023, "Someone else", {1, first, "TRUST 1"}},
      {"FW3", "WILSON404", 2024, "TRUST 2", {2, first, "TRUST 2"}},
      {"FW3", "WILSON404", 2022, "TRUST 1", {}},
      {"FW3", "wilson404", 2023, "TRUST 1", {}},
      {"FW3", "", 2023, "TRUST 3", {}},
      {"FW3", "OTHER", 2023, "TRUST 1", {}},
      // The package by the type code its text begins with, in any case.
      {"QL", "WILSON404", 2023, "TRUST 1", {4, other, "TRUST 4"}},
      {"QL", "WILSON404", 2024, "TRUST 2", {}},
      {"", "WILSON404", 2023, "TRUST 1", {}},
  };
  for (const ByClient& c : byClient) {
    Converted found;
    ASSERT_TRUE(log_->FindSameClient(c.code, c.source, c.year, c.name, &found));
    EXPECT_EQ(found, c.found) << c.code << " " << c.source << " " << c.year << " " << c.name;
  }
  struct ByBlock {
    const char* content;
    int block;
    Converted found;  // {}: none
  };
  // Whatever the fields: also a block without a source account.
  const ByBlock byBlock[] = {
      {"a", 1, {1, first, "TRUST 1"}},
      {"a", 3, {3, first, "TRUST 3"}},
      {"a", 4, {}},
      {"q", 1, {4, other, "TRUST 4"}},
      {"b", 1, {}},
      {"b", 2, {5, later, "TRUST 5"}},
      {"c", 1, {}},
  };
  for (const ByBlock& c : byBlock) {
    Converted found;
    ASSERT_TRUE(log_->FindSameBlock(Hex(c.content), c.block, &found));
    EXPECT_EQ(found, c.found) << c.content << " " << c.block;
  }
  for (auto [content, last] : {std::pair{"a", 3}, std::pair{"b", 2}, std::pair{"c", 0}}) {
    int block = -1;
    ASSERT_TRUE(log_->LastStoredBlock(Hex(content), &block));
    EXPECT_EQ(block, last) << content;
  }
  // Seen inside the transaction that logged it, before it is committed.
  ASSERT_EQ(sqlite3_exec(Handle(),
                         "BEGIN IMMEDIATE; INSERT INTO client_directory VALUES (6, X'00')",
                         nullptr,
                         nullptr,
                         nullptr),
            SQLITE_OK);
  LoggedClient sixth;
  sixth.block = 6;
  sixth.account = 6;
  sixth.sourceAccount = "NEW1";
  sixth.name = "New";
  sixth.year = 2023;
  sixth.status = "stored";
  ASSERT_TRUE(log_->LogClient(later, sixth));
  Converted found;
  ASSERT_TRUE(log_->FindSameClient("FW3", "NEW1", 2023, "New", &found));
  EXPECT_EQ(found.account, 6);
  ASSERT_TRUE(log_->FindSameBlock(Hex("b"), 6, &found));
  EXPECT_EQ(found.account, 6);
  ASSERT_EQ(sqlite3_exec(Handle(), "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_TRUE(log_->FindSameClient("FW3", "NEW1", 2023, "New", &found));
  EXPECT_EQ(found.run, 0);
  // A client no longer in the client directory is not converted any more.
  Close();
  ASSERT_TRUE(ExecSql(path_, "DELETE FROM client_directory WHERE account IN (1, 3)"));
  Open();
  ASSERT_TRUE(log_->FindSameClient("FW3", "WILSON404", 2023, "TRUST 1", &found));
  EXPECT_EQ(found.account, 5);  // another name now
  ASSERT_TRUE(log_->FindSameBlock(Hex("a"), 3, &found));
  EXPECT_EQ(found.run, 0);
}

}  // namespace
}  // namespace conversionlogtest
