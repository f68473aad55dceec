// The conversion batch: each client whole or not at all, commits by time and by size, one
// batch at a time, and a database file gone or locked during it.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "CapturedOutput.h"
#include "DatabaseFixture_test.h"

namespace kxwflattest {
namespace {

using testing::HasSubstr;

std::vector<std::string> Rows(const fs::path& db) {
  return Sql(
      db,
      "SELECT 'd' || account FROM client_directory UNION ALL SELECT 'f' || account FROM family_file "
      "UNION ALL SELECT 'm' || account FROM member UNION ALL SELECT 'r' || account || '.' || record_no "
      "FROM member_record ORDER BY 1");
}

TEST_F(KxwflatTest, BatchKeepsEachClientWholeOrNotAtAll) {
  OpenHost();
  ASSERT_TRUE(db_->BeginBatch()) << db_->ErrorText();
  EXPECT_TRUE(db_->InBatch());
  EXPECT_FALSE(db_->BeginBatch());
  ASSERT_TRUE(StoreWholeClient(*db_, *mgr_, 1));
  EXPECT_TRUE(db_->EndClient(true));
  ASSERT_TRUE(StoreWholeClient(*db_, *mgr_, 2));
  EXPECT_TRUE(db_->EndClient(false));  // rolled back: as if never stored
  EXPECT_TRUE(db_->EndClient(true));   // a client that wrote nothing
  EXPECT_EQ(db_->PendingClients(), 2);
  // Not a second yet since the batch began: nothing committed, nothing visible to a reader.
  EXPECT_TRUE(db_->CommitBatch(false));
  EXPECT_EQ(db_->DurableClients(), 0);
  EXPECT_EQ(Rows(path_), std::vector<std::string>{});
  CKxDb reader(path_.c_str(), KxDbMode::ReadOnly);
  ASSERT_TRUE(reader.Ok()) << reader.ErrorText();
  EXPECT_TRUE(db_->CommitBatch(true));
  EXPECT_EQ(db_->DurableClients(), 2);
  EXPECT_EQ(db_->PendingClients(), 0);
  EXPECT_EQ(Rows(path_), (std::vector<std::string>{"d1", "f1", "m1", "r1.22", "r1.23"}));
  std::vector<KxDbRec_t> listed;
  EXPECT_TRUE(reader.ListClients(&listed));
  EXPECT_EQ(listed.size(), 1u);

  // The account of the rolled-back client stays taken in this session; a client left
  // open at the end of the batch is rolled back.
  int error = 0;
  EXPECT_EQ(db_->orphanMakeNewKxDbRec(2, 2, 1, 1, 2024, "", &error), nullptr);
  ASSERT_TRUE(StoreWholeClient(*db_, *mgr_, 3));
  EXPECT_TRUE(db_->EndBatch());
  EXPECT_FALSE(db_->InBatch());
  EXPECT_EQ(Sql(path_, "SELECT count(*) FROM client_directory"), std::vector<std::string>{"1"});
  // Outside a batch every Commit is its own transaction again.
  ASSERT_TRUE(StoreWholeClient(*db_, *mgr_, 4));
  EXPECT_EQ(Sql(path_, "SELECT count(*) FROM client_directory"), std::vector<std::string>{"2"});
}

TEST_F(KxwflatTest, AClientLeftOpenAtACommitIsRolledBackAndLeavesNothingForTheNext) {
  OpenHost();
  ASSERT_TRUE(db_->BeginBatch()) << db_->ErrorText();
  ASSERT_TRUE(StoreWholeClient(*db_, *mgr_, 1));  // never ended: the commit rolls it back
  EXPECT_TRUE(db_->CommitBatch(true));
  ASSERT_TRUE(StoreWholeClient(*db_, *mgr_, 2));
  EXPECT_TRUE(db_->EndClient(true));
  EXPECT_TRUE(db_->EndBatch());
  EXPECT_EQ(Rows(path_), (std::vector<std::string>{"d2", "f2", "m2", "r2.22", "r2.23"}));
}

TEST_F(KxwflatTest, BatchCommitsOnceItsClientRowsGrowLarge) {
  // However fast the clients come, the open transaction stays a few megabytes: a nearly
  // full disk takes the clients it has room for, not none of them.
  OpenHost();
  ASSERT_TRUE(db_->BeginBatch());
  ASSERT_TRUE(StoreWholeClient(*db_, *mgr_, 1));
  ASSERT_TRUE(db_->EndClient(true));
  ASSERT_TRUE(db_->CommitBatch(false));
  EXPECT_EQ(db_->DurableClients(), 0);  // small, and well within the second
  constexpr size_t kLargeImage = size_t{1} << 20;
  long account = 2;
  for (; account <= 16 && db_->DurableClients() == 0; ++account) {
    ASSERT_TRUE(StoreWholeClient(*db_, *mgr_, account, kLargeImage));
    ASSERT_TRUE(db_->EndClient(true));
    ASSERT_TRUE(db_->CommitBatch(false));
  }
  EXPECT_GT(db_->DurableClients(), 1);
  EXPECT_LE(account, 12) << "committed only after " << account - 1 << " clients";
  EXPECT_EQ(Sql(path_, "SELECT count(*) FROM client_directory"),
            std::vector<std::string>{std::to_string(db_->DurableClients())});
  EXPECT_TRUE(db_->EndBatch());
}

TEST_F(KxwflatTest, DatabaseDeletedMovedOrReplacedDuringABatchIsNoticedAtTheCommit) {
  struct Case {
    const char* what;
    void (*act)(const fs::path& db);
  };
  const Case cases[] = {
      {"deleted", [](const fs::path& db) { fs::remove(db); }},
      {"moved", [](const fs::path& db) { fs::rename(db, db.string() + ".moved"); }},
      {"replaced",
       [](const fs::path& db) {
         std::ofstream(db.string() + ".other") << "another file";
         fs::rename(db.string() + ".other", db);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir_.path() / (std::string(c.what) + ".db");
    {
      CKxDb db(path.c_str());
      ASSERT_TRUE(db.Ok()) << db.ErrorText();
      CFamFileMgr_DB mgr(&db);
      ASSERT_TRUE(db.BeginBatch());
      ASSERT_TRUE(StoreWholeClient(db, mgr, 1));
      ASSERT_TRUE(db.EndClient(true));
      ASSERT_TRUE(db.CommitBatch(true));
      c.act(path);
      ASSERT_TRUE(StoreWholeClient(db, mgr, 2));
      ASSERT_TRUE(db.EndClient(true));
      EXPECT_FALSE(db.FileReplaced());
      EXPECT_FALSE(db.CommitBatch(true));
      EXPECT_TRUE(db.FileReplaced());
      EXPECT_THAT(std::string(db.ErrorText()), HasSubstr("was deleted, moved or replaced"))
          << db.ErrorText();
      EXPECT_EQ(db.DurableClients(), 1);
      EXPECT_EQ(db.BatchLosses(), 1);
      // Nothing more is written to the file.
      EXPECT_FALSE(StoreWholeClient(db, mgr, 3));
      EXPECT_FALSE(db.EndBatch());
    }
    // No log of the old file is left beside what the path names now.
    EXPECT_FALSE(fs::exists(path.string() + "-wal"));
    EXPECT_FALSE(fs::exists(path.string() + "-shm"));
    if (std::string(c.what) == "replaced") {
      EXPECT_EQ(ReadFile(path), "another file");
    }
    if (std::string(c.what) == "moved") {
      EXPECT_EQ(Rows(path.string() + ".moved"),
                (std::vector<std::string>{"d1", "f1", "m1", "r1.22", "r1.23"}));
    }
  }
}

TEST_F(KxwflatTest, OneBatchAtATimeWhileReadersGoOn) {
  OpenHost();
  AddClient(1, 2024, Bytes(3, 'a'));
  ASSERT_TRUE(db_->BeginBatch());
  {
    CKxDb second(path_.c_str());
    EXPECT_FALSE(second.Ok());
    EXPECT_THAT(std::string(second.ErrorText()),
                HasSubstr("is being written by a conversion in progress"))
        << second.ErrorText();
    CKxDb reader(path_.c_str(), KxDbMode::ReadOnly);
    ASSERT_TRUE(reader.Ok()) << reader.ErrorText();
    EXPECT_EQ(reader.HighestAccount(), 1);
  }
  EXPECT_TRUE(db_->EndBatch());
  CKxDb after(path_.c_str());
  EXPECT_TRUE(after.Ok()) << after.ErrorText();
  EXPECT_TRUE(after.BeginBatch());
  EXPECT_FALSE(db_->BeginBatch());  // the other connection holds it now
  EXPECT_THAT(std::string(db_->ErrorText()),
              HasSubstr("is being written by a conversion in progress"));
  EXPECT_TRUE(after.EndBatch());
}

TEST_F(KxwflatTest, BatchWaitsOutAnotherWritersBriefLookAtTheLock) {
  OpenHost();
  // A second writer opening the file asks whether a conversion is writing by taking the
  // lock shared for an instant; a batch beginning at that moment is not refused.
  const int probe = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  ASSERT_EQ(flock(probe, LOCK_SH | LOCK_NB), 0);
  std::thread release([probe] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    flock(probe, LOCK_UN);
  });
  EXPECT_TRUE(db_->BeginBatch()) << db_->ErrorText();
  release.join();
  EXPECT_TRUE(db_->EndBatch());
  // Held for longer, as by a conversion, the batch is refused.
  ASSERT_EQ(flock(probe, LOCK_SH | LOCK_NB), 0);
  EXPECT_FALSE(db_->BeginBatch());
  EXPECT_THAT(std::string(db_->ErrorText()),
              HasSubstr("is being written by a conversion in progress"));
  close(probe);
}

TEST_F(KxwflatTest, ClientWhoseStoreFailsInABatchIsRolledBackWithTheRealError) {
  OpenHost();
  db_->SetBusyTimeout(30);
  ASSERT_TRUE(db_->BeginBatch());
  ASSERT_TRUE(StoreWholeClient(*db_, *mgr_, 1));
  ASSERT_TRUE(db_->EndClient(true));
  ASSERT_TRUE(db_->CommitBatch(true));
  // Another program takes the write lock between two commits of the batch.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  kxtest::CapturedOutput errors(kxtest::kStandardError);
  EXPECT_FALSE(StoreWholeClient(*db_, *mgr_, 2));
  std::string reported = errors.Stop();
  EXPECT_THAT(
      reported,
      HasSubstr("kxwflat: cannot store client 2 in the client directory: database is locked"));
  EXPECT_FALSE(db_->EndClient(true));
  EXPECT_THAT(std::string(db_->ErrorText()), HasSubstr("database is locked")) << db_->ErrorText();
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ASSERT_TRUE(StoreWholeClient(*db_, *mgr_, 3));
  EXPECT_TRUE(db_->EndClient(true));
  EXPECT_TRUE(db_->EndBatch());
  EXPECT_EQ(db_->DurableClients(), 2);
  EXPECT_EQ(Rows(path_),
            (std::vector<std::string>{
                "d1", "d3", "f1", "f3", "m1", "m3", "r1.22", "r1.23", "r3.22", "r3.23"}));
}

}  // namespace
}  // namespace kxwflattest
