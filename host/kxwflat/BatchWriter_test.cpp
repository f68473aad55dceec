// A conversion batch whose clients a writer thread writes: what the host reads meanwhile
// sees the clients handed over, a client the thread cannot store is told for exactly that
// client, and a lost transaction loses exactly the clients not yet durable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SqlRows.h"
#include "TempDir.h"
#include "kxwflat/ConversionLog.h"
#include "kxwflat/kxwflat.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

constexpr int kYear = 2024;

class BatchWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.path() / "clients.db";
    db_ = std::make_unique<CKxDb>(path_.c_str());
    ASSERT_TRUE(db_->Ok()) << db_->ErrorText();
    host_ = std::make_unique<KxHostScope>(*db_, nullptr);
  }
  void TearDown() override {
    host_.reset();
    db_.reset();
  }

  // Runs sql on a connection of the test's own (before the batch takes the write lock).
  void Exec(const std::string& sql) { EXPECT_TRUE(kxtest::ExecSql(path_, sql)); }

  // Commits the rows of client `account` (directory record and a family file of kYear)
  // in the current client of the batch.
  void Store(long account) {
    int error = 0;
    CKxDbRec* rec = db_->orphanMakeNewKxDbRec(account, account, 1, 1, kYear, "", &error);
    ASSERT_NE(rec, nullptr) << "account " << account << ", error " << error;
    ASSERT_TRUE(db_->Commit(rec, false, &error));
    StoreFamily(account, rec);
  }
  void StoreFamily(long account, CKxDbRec* rec) {
    int error = 0;
    std::unique_ptr<CFamFile> file(host_->Families().OpenFamFile(account, kYear, 1));
    auto* member = new CFamMemAllData(file.get(), 1);
    member->Init(rec, kYear);
    const std::vector<unsigned char> perm(16, 'p');
    member->GetPermRec()->WriteRec(perm.data(), static_cast<int>(perm.size()), 1);
    file->AddMemberAndTakeOwnership(member);
    ASSERT_TRUE(file->Commit(&error));
  }

  std::vector<std::string> Accounts() {
    return kxtest::SqlRows(path_, "SELECT account FROM client_directory ORDER BY account");
  }

  kxtest::TempDir dir_;
  fs::path path_;
  std::unique_ptr<CKxDb> db_;
  std::unique_ptr<KxHostScope> host_;
};

std::vector<std::string> Numbers(std::vector<int> accounts) {
  std::vector<std::string> text;
  for (int account : accounts) text.push_back(std::to_string(account));
  return text;
}

TEST_F(BatchWriterTest, StartsOnlyInsideABatchOfADatabase) {
  EXPECT_FALSE(db_->StartWriterThread());
  ASSERT_TRUE(db_->BeginBatch());
  EXPECT_TRUE(db_->StartWriterThread());
  EXPECT_FALSE(db_->StartWriterThread());
  EXPECT_TRUE(db_->EndBatch());
  EXPECT_FALSE(db_->StartWriterThread());  // the batch ended, and the thread with it

  CKxDb dry("", KxDbMode::DryRun);
  ASSERT_TRUE(dry.BeginBatch());
  EXPECT_FALSE(dry.StartWriterThread());
  EXPECT_TRUE(dry.EndBatch());
}

// The host's reads while clients are handed over and not yet committed find them: the
// accounts they use (also one no record was made for here), their family files, the
// directory, the log rows kept with them.
TEST_F(BatchWriterTest, ReadsDuringTheBatchSeeTheClientsHandedOver) {
  kxwflat::ConversionLog log(*db_);
  ASSERT_TRUE(log.Ensure()) << log.ErrorText();
  kxwflat::LoggedRun run;
  run.fileName = "x.xtr";
  run.fileSha256 = "ab";
  run.package = "FW3 extract";
  const int64_t runId = log.StartRun(run);
  ASSERT_NE(runId, 0);
  ASSERT_TRUE(db_->BeginBatch());
  ASSERT_TRUE(db_->StartWriterThread());
  for (long account = 1; account <= 3; ++account) {
    Store(account);
    kxwflat::LoggedClient logged;
    logged.block = static_cast<int>(account);
    logged.account = account;
    logged.sourceAccount = "S" + std::to_string(account);
    logged.name = "N";
    logged.year = kYear;
    logged.status = "stored";
    ASSERT_TRUE(log.LogClient(runId, logged));
    ASSERT_TRUE(db_->EndClient(true));
  }
  // A family file of an account this database never made a record for.
  int error = 0;
  CKxDbRec* rec = db_->orphanMakeNewKxDbRec(4, 4, 1, 1, kYear, "", &error);
  ASSERT_NE(rec, nullptr);
  ASSERT_TRUE(db_->Commit(rec, false, &error));
  StoreFamily(77, rec);
  ASSERT_TRUE(db_->EndClient(true));

  EXPECT_EQ(db_->orphanMakeNewKxDbRec(77, 77, 1, 1, kYear, "", &error), nullptr);
  EXPECT_EQ(error, KXWFLAT_ERR_ACCOUNT_EXISTS);
  std::vector<int> years;
  EXPECT_TRUE(db_->FamilyYears(77, &years));
  EXPECT_EQ(years, std::vector<int>{kYear});
  std::vector<KxDbRec_t> listed;
  EXPECT_TRUE(db_->ListClients(&listed));
  EXPECT_EQ(listed.size(), 4u);
  EXPECT_EQ(db_->HighestAccount(), 77);
  CFamFile* loaded = host_->Families().GetFamFile(2, kYear, 0, 0, 0, &error);
  ASSERT_NE(loaded, nullptr) << error;
  EXPECT_NE(loaded->GetMemberById(2), nullptr);
  loaded->ReleaseFile();
  kxwflat::Converted found;
  EXPECT_TRUE(log.FindSameClient("FW3", "S2", kYear, "N", &found));
  EXPECT_EQ(found.account, 2);
  EXPECT_EQ(Accounts(), std::vector<std::string>{});  // nothing committed yet

  EXPECT_TRUE(db_->EndBatch()) << db_->ErrorText();
  EXPECT_EQ(db_->DurableClients(), 4);
  EXPECT_EQ(db_->PendingClients(), 0);
  EXPECT_EQ(Accounts(), Numbers({1, 2, 3, 4}));
  EXPECT_EQ(kxtest::SqlRows(path_, "SELECT count(*) FROM conversion_client"),
            std::vector<std::string>{"3"});
}

// A write the thread fails, for the third of ten clients: a statement of the client
// refused (its savepoint rolled back, the batch goes on), or the whole transaction rolled
// back (every client not yet durable lost, and nothing more stored).
TEST_F(BatchWriterTest, AFailedWriteIsToldForExactlyTheRightClients) {
  struct Case {
    const char* name;
    const char* raise;
    std::vector<int> stored;
    long failedNumber;  // among the clients handed over; -1 for none told alone
    bool lost;
  };
  const Case cases[] = {
      {"refused", "ABORT", {1, 2, 4, 5, 6, 7, 8, 9, 10}, 2, false},
      {"rolled back", "ROLLBACK", {1}, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    fs::remove_all(dir_.path() / "clients.db");
    fs::remove(dir_.path() / "clients.db-wal");
    fs::remove(dir_.path() / "clients.db-shm");
    SetUp();
    Exec(std::string("CREATE TRIGGER refuse_third BEFORE INSERT ON member WHEN NEW.account = 3 "
                     "BEGIN SELECT RAISE(") +
         c.raise + ", 'the third is refused'); END");
    ASSERT_TRUE(db_->BeginBatch());
    ASSERT_TRUE(db_->StartWriterThread());
    // The first client is made durable before the others.
    Store(1);
    ASSERT_TRUE(db_->EndClient(true));
    ASSERT_TRUE(db_->CommitBatch(true)) << db_->ErrorText();
    EXPECT_EQ(db_->DurableClients(), 1);
    for (long account = 2; account <= 10; ++account) {
      Store(account);
      EXPECT_TRUE(db_->EndClient(true));  // handed over: the verdict comes later
      db_->CommitBatch(false);
    }
    const bool ended = db_->EndBatch();
    EXPECT_EQ(ended && db_->BatchLosses() == 0, !c.lost) << db_->ErrorText();
    EXPECT_EQ(db_->BatchLosses() > 0, c.lost);
    EXPECT_EQ(Accounts(), Numbers(c.stored));
    long number = -1;
    std::string why;
    if (c.failedNumber >= 0) {
      ASSERT_TRUE(db_->TakeFailedClient(&number, &why));
      EXPECT_EQ(number, c.failedNumber);
      EXPECT_THAT(why, HasSubstr("the third is refused"));
      // Counted with the others: the host tells it from what TakeFailedClient said.
      EXPECT_EQ(db_->DurableClients(), 10);
    } else {
      EXPECT_EQ(db_->DurableClients(), 1);
      EXPECT_THAT(std::string(db_->ErrorText()), HasSubstr("the third is refused"));
    }
    EXPECT_FALSE(db_->TakeFailedClient(&number, &why));
    EXPECT_EQ(db_->PendingClients(), 0);
    // Every row there is of a whole client.
    EXPECT_EQ(kxtest::SqlRows(path_, "SELECT count(*) FROM member"),
              std::vector<std::string>{std::to_string(c.stored.size())});
  }
}

}  // namespace
