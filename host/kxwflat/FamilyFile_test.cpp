// Family files and their members' records: made on commit, read back, and stored in one
// transaction that fails whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "CapturedOutput.h"
#include "DatabaseFixture_test.h"

namespace kxwflattest {
namespace {

using testing::HasSubstr;

// Walks one file through its states: client without a family, commit without members, member
// added, member committed. GetFamFile is the probe, as it finds only what was stored.
TEST_F(KxwflatTest, FamilyFileExistsOnceAMemberWasAddedAndCommitted) {
  OpenHost();
  int error = 0;
  CKxDbRec* rec = db_->orphanMakeNewKxDbRec(7, 7, 1, 1, 2024, "", &error);
  db_->Commit(rec, false, &error);
  std::unique_ptr<CFamFile> file(mgr_->OpenFamFile(7, 2024, 1));
  EXPECT_FALSE(file->Load(7, 2024, true, &error));
  EXPECT_EQ(mgr_->GetFamFile(7, 2024, 0, 0, 0, &error), nullptr);
  // A commit without members does not make the file.
  EXPECT_TRUE(file->Commit(&error));
  EXPECT_EQ(mgr_->GetFamFile(7, 2024, 0, 0, 0, &error), nullptr);

  auto* member = new CFamMemAllData(file.get(), 1);
  member->Init(rec, 2024);
  EXPECT_EQ(member->MemberId(), 7);
  EXPECT_EQ(member->Identifier(), 7);
  EXPECT_EQ(member->GetPermRec()->StoredLength(), 0);
  ASSERT_NE(member->GetRec(kMemberRecordLater, 0, false), nullptr);
  ASSERT_NE(member->GetRec(kMemberRecordYearN, 0, false), nullptr);
  EXPECT_EQ(member->GetRec(kMemberRecordLater, 0, false)->StoredLength(), 0);
  // A record number that members do not have gives null, not an empty record.
  EXPECT_EQ(member->GetRec(21, 0, false), nullptr);
  file->AddMemberAndTakeOwnership(member);
  // Added but not committed: still no family file.
  EXPECT_EQ(mgr_->GetFamFile(7, 2024, 0, 0, 0, &error), nullptr);
  ASSERT_TRUE(file->Commit(&error));

  // Built directly, this file finds its manager through the global and must see what the other
  // object committed.
  CFamFile loaded(7, 2024, 1, false);
  EXPECT_TRUE(loaded.InitializeFromFile(false));
  ASSERT_NE(loaded.GetMemberById(7), nullptr);
  EXPECT_EQ(loaded.GetMemberById(8), nullptr);
  std::vector<int> years;
  ASSERT_TRUE(db_->FamilyYears(7, &years));
  EXPECT_EQ(years, std::vector<int>{2024});
  // The same account in another year is a separate file, and this one was never stored.
  EXPECT_FALSE(CFamFile(7, 2025, 1, false).InitializeFromFile(false));
}

// Writes through a managed file and reads through a caller-owned one after reopening the host, so
// the bytes can only come from the database file.
TEST_F(KxwflatTest, MemberRecordsRoundTripThroughTheDatabase) {
  OpenHost();
  Bytes perm(150, 'F');
  AddClient(9, 2024, perm);

  int error = 0;
  CFamFile* managed = mgr_->GetFamFile(9, 2024, 0, 0, 0, &error);
  ASSERT_NE(managed, nullptr);
  CFamMemAllData* member = managed->GetMemberById(9);
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->GetPermRec()->StoredLength(), 150);
  // Lengths 3 and 1 differ so that records stored under each other's number would show.
  const unsigned char r22[] = {1, 2, 3}, r23[] = {4};
  member->GetRec(kMemberRecordLater, 0, false)->WriteRec(r22, 3, 1);
  member->GetRec(kMemberRecordYearN, 0, false)->WriteRec(r23, 1, 1);
  ASSERT_TRUE(managed->Commit(&error));
  managed->ReleaseFile();

  // The managed file was released first; closing the host then leaves no object in memory that
  // could answer the reads below.
  CloseHost();
  OpenHost();
  std::unique_ptr<CFamFile> file(mgr_->OpenFamFile(9, 2024, 1));
  ASSERT_TRUE(file->Load(9, 2024, true, &error));
  CFamMemAllData* again = file->GetMemberById(9);
  ASSERT_NE(again, nullptr);
  unsigned char buf[200] = {};
  int length = -1;
  EXPECT_TRUE(again->GetPermRec()->ReadRec(buf, sizeof buf, &length, 1));
  EXPECT_EQ(length, 150);
  EXPECT_EQ(buf[149], 'F');
  EXPECT_TRUE(again->GetRec(kMemberRecordLater, 0, false)->ReadRec(buf, sizeof buf, &length, 1));
  EXPECT_EQ(length, 3);
  // The buffer held 'F' here from the first read, so a 3 proves this read filled it.
  EXPECT_EQ(buf[2], 3);
  // A buffer too small gets what fits and a false result.
  EXPECT_FALSE(again->GetPermRec()->ReadRec(buf, 10, &length, 1));
  EXPECT_EQ(length, 10);
  // Null data with a length and a negative length are both refused, and the stored 150 bytes stay
  // as they were.
  EXPECT_FALSE(again->GetPermRec()->WriteRec(nullptr, 5, 1));
  EXPECT_FALSE(again->GetPermRec()->WriteRec(buf, -1, 1));
  EXPECT_EQ(again->GetPermRec()->StoredLength(), 150);
}

// Covers files built without a manager call: they work while the global is set and report
// KXWFLAT_ERR_NO_DATABASE when it was null at their construction.
TEST_F(KxwflatTest, DirectlyConstructedFileUsesTheProcessWideManager) {
  OpenHost();
  AddClient(3, 2024, Bytes(20, 'x'));
  {
    CFamFile file(3, 2024, 1, false);
    ASSERT_TRUE(file.InitializeFromFile(false));
    file.GetMemberById(3)->GetRec(kMemberRecordLater, 0, false)->WriteRec("ab", 2, 1);
    int error = 0;
    EXPECT_TRUE(file.Commit(&error));
    file.SetModified(0);
    file.ReleaseFile();  // not a managed file: nothing happens
    EXPECT_EQ(file.Year(), 2024);
  }
  // The record was loaded empty and "ab" was written, so the stored length must be 2.
  EXPECT_EQ(Sql(path_,
                "SELECT length(data) FROM member_record WHERE record_no = " +
                    std::to_string(kMemberRecordLater)),
            std::vector<std::string>{"2"});
  // Cleared before the next file is built, because the constructor is what reads it.
  g_pCFamFileMgr = nullptr;
  CFamFile orphan(3, 2024, 1, false);
  int error = 0;
  EXPECT_FALSE(orphan.InitializeFromFile(false));
  EXPECT_FALSE(orphan.Commit(&error));
  EXPECT_EQ(error, KXWFLAT_ERR_NO_DATABASE);
}

// A second connection holds the write lock while the host tries to store a new family file and a
// directory entry. Both must fail with a report, leave nothing behind, and the file must commit
// once the lock is gone.
TEST_F(KxwflatTest, CommitIsOneTransactionAndFailsWholeWhenLocked) {
  OpenHost();
  CKxDbRec* rec = AddClient(4, 2024, Bytes(10, 'a'));
  // Kept short because both commits below wait this long for the lock before they fail.
  db_->SetBusyTimeout(50);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once; a plain BEGIN would take none until its first
  // statement.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  int error = 0;
  // Year 2025 is new, since AddClient stored 2024, so any row left by the failed commit would
  // raise the counts below.
  std::unique_ptr<CFamFile> file(mgr_->OpenFamFile(4, 2025, 1));
  auto* member = new CFamMemAllData(file.get(), 1);
  member->Init(rec, 2024);
  file->AddMemberAndTakeOwnership(member);
  kxtest::CapturedOutput errors(kxtest::kStandardError);
  EXPECT_FALSE(file->Commit(&error));
  EXPECT_EQ(error, KXWFLAT_ERR_DATABASE);
  EXPECT_FALSE(db_->Commit(rec, false, &error));
  std::string reported = errors.Stop();
  EXPECT_THAT(
      reported,
      HasSubstr(
          "kxwflat: cannot store the family file of account 4, year 2025: database is locked"));
  EXPECT_THAT(reported, HasSubstr("kxwflat: cannot store client 4 in the client directory"));
  // One failure for the family file and one for the client directory.
  EXPECT_EQ(db_->StoreFailures(), 2);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // The single row is the 2024 family from AddClient, and the member count below likewise.
  EXPECT_EQ(Sql(path_, "SELECT count(*) FROM family_file"), std::vector<std::string>{"1"});
  EXPECT_EQ(Sql(path_, "SELECT count(*) FROM member"), std::vector<std::string>{"1"});
  // A failed commit keeps the members in the file, so the same object can simply be committed
  // again.
  EXPECT_TRUE(file->Commit(&error));
}

}  // namespace
}  // namespace kxwflattest
