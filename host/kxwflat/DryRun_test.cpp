// The database of a dry run: a client's rows kept until it ends, nothing anywhere.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <iterator>

#include "DatabaseFixture_test.h"

namespace kxwflattest {
namespace {

// The file descriptors this process has open; -1 where that cannot be told.
int OpenDescriptors() {
#ifdef __linux__
  std::error_code ec;
  const auto entries = fs::directory_iterator("/proc/self/fd", ec);
  if (ec) return -1;
  return static_cast<int>(std::distance(fs::begin(entries), fs::end(entries)));
#else
  return -1;
#endif
}

// A dry run's database keeps a client's rows only until the client ends: within the
// client its own reads find what it committed (its family file loaded back, its account
// taken), afterwards nothing of it is found, and no file and no SQLite connection is ever
// opened for it. A file name is refused without making the file.
TEST(KxwflatDryRunTest, KeepsAClientsRowsUntilItEndsAndNothingAnywhere) {
  kxtest::TempDir tmp;
  {
    CKxDb named((tmp.path() / "named.db").c_str(), KxDbMode::DryRun);
    EXPECT_FALSE(named.Ok());
    EXPECT_FALSE(fs::exists(tmp.path() / "named.db"));
  }
  const int descriptorsBefore = OpenDescriptors();
  const sqlite3_int64 sqliteMemoryBefore = sqlite3_memory_used();
  {
    CKxDb db("", KxDbMode::DryRun);
    ASSERT_TRUE(db.Ok()) << db.ErrorText();
    CFamFileMgr_DB mgr(&db);
    ASSERT_TRUE(db.BeginBatch()) << db.ErrorText();
    EXPECT_FALSE(db.BeginBatch());
    constexpr long kClients = 300;
    const Bytes perm(32 << 10, 0x5A);  // 9.6 MB in all
    int error = 0;
    for (long account = 1; account <= kClients; ++account) {
      CKxDbRec* rec = db.orphanMakeNewKxDbRec(account, account, 1, 1, 2024, "", &error);
      ASSERT_NE(rec, nullptr);
      ASSERT_TRUE(db.Commit(rec, false, &error));
      EXPECT_EQ(db.orphanMakeNewKxDbRec(account, account, 1, 1, 2024, "", &error), nullptr);
      EXPECT_EQ(error, KXWFLAT_ERR_ACCOUNT_EXISTS);
      std::unique_ptr<CFamFile> file(mgr.OpenFamFile(account, 2024, 1));
      EXPECT_FALSE(file->Load(account, 2024, true, &error));
      EXPECT_EQ(error, KXWFLAT_ERR_NOT_FOUND);
      auto* member = new CFamMemAllData(file.get(), 1);
      member->Init(rec, 2024);
      member->GetPermRec()->WriteRec(perm.data(), static_cast<int>(perm.size()), 1);
      file->AddMemberAndTakeOwnership(member);
      ASSERT_TRUE(file->Commit(&error));
      // Read back within the client, as the later steps of storing a client do.
      CFamFile* again = mgr.GetFamFile(account, 2024, 0, 0, 0, &error);
      ASSERT_NE(again, nullptr);
      ASSERT_NE(again->GetMemberById(account), nullptr);
      EXPECT_EQ(again->GetMemberById(account)->GetPermRec()->Bytes(), perm);
      again->ReleaseFile();
      EXPECT_EQ(mgr.GetFamFile(account, 2025, 0, 0, 0, &error), nullptr);
      EXPECT_EQ(error, KXWFLAT_ERR_NOT_FOUND);
      ASSERT_TRUE(db.EndClient(account % 2 == 0));  // stored or not, its rows are dropped
      ASSERT_TRUE(db.CommitBatch(false));
    }
    EXPECT_EQ(db.DurableClients(), kClients / 2);
    EXPECT_EQ(db.PendingClients(), 0);
    EXPECT_EQ(mgr.GetFamFile(8, 2024, 0, 0, 0, &error), nullptr);
    EXPECT_EQ(error, KXWFLAT_ERR_NOT_FOUND);
    EXPECT_EQ(db.orphanMakeNewKxDbRec(8, 8, 1, 1, 2024, "", &error), nullptr);
    std::vector<KxDbRec_t> listed(1);
    EXPECT_TRUE(db.ListClients(&listed));
    EXPECT_TRUE(listed.empty());
    std::vector<int> years{2024};
    EXPECT_TRUE(db.FamilyYears(8, &years));
    EXPECT_TRUE(years.empty());
    EXPECT_EQ(db.HighestAccount(), 0);
    ASSERT_TRUE(db.EndBatch());
    EXPECT_FALSE(db.InBatch());
    // Outside a batch a Commit succeeds and keeps nothing.
    ASSERT_TRUE(StoreWholeClient(db, mgr, kClients + 1));
    EXPECT_EQ(mgr.GetFamFile(kClients + 1, 2024, 0, 0, 0, &error), nullptr);
    EXPECT_EQ(db.StoreFailures(), 0);
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore) << "a file was opened";
    EXPECT_EQ(sqlite3_memory_used(), sqliteMemoryBefore) << "SQLite was used";
  }
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

}  // namespace
}  // namespace kxwflattest
