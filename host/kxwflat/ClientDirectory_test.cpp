// The client directory: its records' layout, storing them, and the accounts it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "DatabaseFixture_test.h"

namespace kxwflattest {
namespace {

// Follows one record from creation through change and commit to a reopened database, so both
// grounds for refusing an account are met: first the accounts made in this session, later the rows
// already stored.
TEST_F(KxwflatTest, NewDirectoryRecordLayoutAndStoring) {
  OpenHost();
  int error = -1;
  CKxDbRec* rec = db_->orphanMakeNewKxDbRec(5001, 5002, 1, 123456, 2024, "", &error);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(error, 0);
  const unsigned char* b = rec->GetKxDbRec()->bytes;
  EXPECT_EQ(GetLE32(b, DirRec::kAccount), 5001);
  EXPECT_EQ(GetLE32(b, DirRec::kAccount2), 5002);
  EXPECT_EQ(GetLE32(b, DirRec::kKind), 1);
  EXPECT_EQ(GetLE32(b, DirRec::kYear), 2024);
  EXPECT_EQ(GetLE32(b, DirRec::kStamp), 123456);
  EXPECT_EQ(rec->Account(), 5001);
  Bytes rest(b, b + KXDBREC_SIZE);
  // Zeroes the five 4-byte fields checked above in a copy; what remains must be all zero, so a
  // stray byte written anywhere else in the record fails the test.
  for (int offset :
       {DirRec::kAccount, DirRec::kAccount2, DirRec::kKind, DirRec::kYear, DirRec::kStamp})
    std::fill_n(rest.begin() + offset, 4, 0);
  EXPECT_EQ(rest, Bytes(KXDBREC_SIZE, 0));

  // Taken although not yet committed.
  EXPECT_EQ(db_->orphanMakeNewKxDbRec(5001, 5001, 1, 1, 2024, "", &error), nullptr);
  EXPECT_EQ(error, KXWFLAT_ERR_ACCOUNT_EXISTS);
  // The highest account is read from stored rows only, so an uncommitted record leaves it at 0,
  // the value for empty tables.
  EXPECT_EQ(db_->HighestAccount(), 0);

  KxDbRec_t changed = *rec->GetKxDbRec();
  // Copies the 11 characters without a terminator; the byte after them is already zero, as checked
  // above.
  std::memcpy(changed.bytes + DirRec::kName, "SMITH TRUST", 11);
  ASSERT_TRUE(rec->SetKxDbRec(&changed, -1));
  ASSERT_TRUE(db_->Commit(rec, false, &error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(db_->HighestAccount(), 5001);
  std::vector<KxDbRec_t> all;
  ASSERT_TRUE(db_->ListClients(&all));
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(std::memcmp(all[0].bytes, changed.bytes, KXDBREC_SIZE), 0);
  EXPECT_EQ(Sql(path_, "SELECT length(record) FROM client_directory"),
            std::vector<std::string>{std::to_string(DirRec::kSize)});

  // Taken after reopening the database.
  CloseHost();
  OpenHost();
  // The list of made accounts lives in memory with the CKxDb, so after reopening only the stored
  // row can cause this refusal.
  EXPECT_EQ(db_->orphanMakeNewKxDbRec(5001, 5001, 1, 1, 2024, "", &error), nullptr);
  EXPECT_EQ(error, KXWFLAT_ERR_ACCOUNT_EXISTS);
  EXPECT_NE(db_->orphanMakeNewKxDbRec(5003, 5003, 1, 1, 2024, "", &error), nullptr);
  // A null record matches nothing that was handed out, so Commit refuses it before it reads the
  // record's key.
  EXPECT_FALSE(db_->Commit(nullptr, false, &error));
}

TEST_F(KxwflatTest, AnAccountUsedByAnyRowIsRefusedAndCountsAsTheHighest) {
  struct Case {
    const char* table;
    std::string sql;
  };
  const Case cases[] = {
      {"client_directory", "INSERT INTO client_directory VALUES (40, x'00')"},
      {"family_file", "INSERT INTO family_file VALUES (41, 2024)"},
      {"member", "INSERT INTO member VALUES (42, 2024, 42, 42, x'')"},
      {"member_record",
       "INSERT INTO member_record VALUES (43, 2024, 43, " + std::to_string(kMemberRecordLater) +
           ", x'')"},
  };
  // Opened and closed once first, because the inserts below need the tables to exist.
  OpenHost();
  CloseHost();
  for (const Case& c : cases) ASSERT_TRUE(kxtest::ExecSql(path_, c.sql)) << c.table;
  OpenHost();
  int error = 0;
  // Accounts 40 to 43 each have a row in just one table, so dropping any table from the check
  // would let one of them through.
  for (long account = 40; account <= 43; ++account) {
    EXPECT_EQ(db_->orphanMakeNewKxDbRec(account, account, 1, 1, 2024, "", &error), nullptr)
        << account;
    EXPECT_EQ(error, KXWFLAT_ERR_ACCOUNT_EXISTS) << account;
  }
  EXPECT_EQ(db_->RefusedAccounts(), 4);
  // 43 occurs only in member_record, so the maximum has to span the member records as well as the
  // directory.
  EXPECT_EQ(db_->HighestAccount(), 43);
  // The free neighbours on both sides, 44 and 39, are accepted: the check looks for the exact
  // account, not for anything up to the highest.
  EXPECT_NE(db_->orphanMakeNewKxDbRec(44, 44, 1, 1, 2024, "", &error), nullptr);
  EXPECT_NE(db_->orphanMakeNewKxDbRec(39, 39, 1, 1, 2024, "", &error), nullptr);
}

}  // namespace
}  // namespace kxwflattest
