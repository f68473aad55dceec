// The digest of a client's rows, from the database and from a batch's memory.
#include "kxwflat/ConversionLog.h"

#include <gtest/gtest.h>

#include "ConversionLogFixture_test.h"

namespace conversionlogtest {
namespace {

TEST_F(ConversionLogTest, DigestCoversEveryRowOfTheClient) {
  Open();
  AddClient(1, 2023);
  AddClient(2, 2023);
  kxwflat::Sha256Digest original{};
  kxwflat::Sha256Digest other{};
  ASSERT_TRUE(log_->ClientDigest(1, &original));
  ASSERT_TRUE(log_->ClientDigest(2, &other));
  EXPECT_NE(original, other);
  Close();
  fs::path copy = dir_.path() / "copy.db";
  fs::copy_file(path_, copy);
  const std::string changes[] = {
      "UPDATE client_directory SET record = X'00' WHERE account = 1",
      "DELETE FROM family_file WHERE account = 1 AND year = 2024",
      "UPDATE member SET identifier = 9 WHERE account = 1 AND year = 2023",
      "UPDATE member SET perm_record = X'010203' WHERE account = 1 AND year = 2024",
      "INSERT INTO member_record VALUES (1, 2023, 1, 24, X'')",
      "UPDATE member_record SET data = X'0103' WHERE account = 1 AND year = 2024 AND record_no = " +
          std::to_string(kxwhost::kMemberRecordLater),
      "DELETE FROM client_directory WHERE account = 1",
  };
  for (const std::string& change : changes) {
    fs::remove(path_);
    fs::copy_file(copy, path_);
    ASSERT_TRUE(ExecSql(path_, change)) << change;
    Open();
    kxwflat::Sha256Digest now{};
    ASSERT_TRUE(log_->ClientDigest(1, &now));
    EXPECT_NE(now, original) << change;
    ASSERT_TRUE(log_->ClientDigest(2, &now));
    EXPECT_EQ(now, other) << change;
    Close();
  }
}

// In a batch the digest of a client is taken from its rows still in memory: it must be
// the digest of the same client read from the database once stored, whatever the order
// its family files and members were committed in, and with a family file committed twice.
TEST_F(ConversionLogTest, DigestOfAClientInMemoryEqualsTheDigestOfItsStoredRows) {
  Open();
  ASSERT_TRUE(db_->BeginBatch()) << db_->ErrorText();
  int error = -1;
  CKxDbRec* rec = db_->orphanMakeNewKxDbRec(5, 5, 1, 77, 2023, "", &error);
  ASSERT_NE(rec, nullptr);
  ASSERT_TRUE(db_->Commit(rec, false, &error));
  // Records of three more accounts, never committed, give the members ids 8, 7, 6: added
  // out of their order.
  CKxDbRec* ids[3] = {};
  for (int i = 0; i < 3; ++i) {
    ids[i] = db_->orphanMakeNewKxDbRec(8 - i, 8 - i, 1, 77, 2023, "", &error);
    ASSERT_NE(ids[i], nullptr);
  }
  for (int year : {2025, 2023, 2024, 2025}) {
    std::unique_ptr<CFamFile> file(mgr_->OpenFamFile(5, year, 1));
    for (int i = 0; i < 3; ++i) {
      auto* member = new CFamMemAllData(file.get(), 1);
      member->Init(ids[i], year);
      const unsigned char perm[] = {
          static_cast<unsigned char>(year), static_cast<unsigned char>(i), 7};
      member->GetPermRec()->WriteRec(perm, sizeof perm, 1);
      if (i != 1) member->GetRec(kxwhost::kMemberRecordYearN, 0, false)->WriteRec(perm, 1 + i, 1);
      file->AddMemberAndTakeOwnership(member);
    }
    ASSERT_TRUE(file->Commit(&error));
  }
  ASSERT_TRUE(db_->Commit(rec, false, &error));  // the directory record committed again
  kxwflat::Sha256Digest inMemory{};
  ASSERT_TRUE(log_->ClientDigest(5, &inMemory));
  // Taken from memory: nothing of the client was written for it.
  sqlite3_stmt* count = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(Handle(), "SELECT COUNT(*) FROM member", -1, &count, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(count, 0), 0);
  sqlite3_finalize(count);
  ASSERT_TRUE(db_->EndClient(true)) << db_->ErrorText();
  ASSERT_TRUE(db_->EndBatch()) << db_->ErrorText();
  Close();
  Open();
  kxwflat::Sha256Digest stored{};
  ASSERT_TRUE(log_->ClientDigest(5, &stored));
  EXPECT_EQ(inMemory, stored);
  EXPECT_EQ(Sql(path_, "SELECT COUNT(*) FROM member WHERE account = 5"),
            std::vector<std::string>{"9"});
}

}  // namespace
}  // namespace conversionlogtest
