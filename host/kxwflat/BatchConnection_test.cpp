// The connection of a conversion batch over many clients: every statement, those that
// undo a client or a log row too, is prepared once however many clients go through, and
// the write-ahead log stays bounded, inside a batch and after it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Database.h"
#include "SqlRows.h"
#include "TempDir.h"
#include "kxwflat/ConversionLog.h"
#include "kxwflat/kxwflat.h"

namespace {

namespace fs = std::filesystem;
using kxwflat::ConversionLog;
using kxwflat::LoggedClient;

// SQLite asks the authorizer about every statement it compiles, and again when it
// compiles one anew (after the schema changed): the count is the statements prepared.
// A PRAGMA is compiled anew each time it runs, whatever keeps it: the batch reads two at
// each of its commits, which are not counted.
int CountCompiled(void* count, int action, const char*, const char*, const char*, const char*) {
  if (action != SQLITE_PRAGMA) ++*static_cast<long*>(count);
  return SQLITE_OK;
}

class BatchConnectionTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.path() / "clients.db";
    db_ = std::make_unique<CKxDb>(path_.c_str(), KxDbMode::ReadWrite);
    ASSERT_TRUE(db_->Ok()) << db_->ErrorText();
    mgr_ = std::make_unique<CFamFileMgr_DB>(db_.get());
    log_ = std::make_unique<ConversionLog>(*db_);
    ASSERT_TRUE(log_->Ensure()) << log_->ErrorText();
    kxwflat::LoggedRun run;
    run.fileName = "clients.xtr";
    run.fileSha256 = std::string(64, '0');
    run.package = "FW3 extract";
    run_ = log_->StartRun(run);
    ASSERT_NE(run_, 0) << log_->ErrorText();
  }
  void TearDown() override {
    log_.reset();
    mgr_.reset();
    db_.reset();
  }
  sqlite3* Handle() { return kxwflat::DatabaseOf(*db_)->Handle(); }

  // Stores client `account` (its directory record and one member with a permanent record
  // of permBytes) and logs it as block `account`; false when either is refused.
  bool StoreAndLog(long account, size_t permBytes = 16) {
    int error = 0;
    CKxDbRec* rec = db_->orphanMakeNewKxDbRec(account, account, 1, 1, 2024, "", &error);
    if (rec == nullptr || !db_->Commit(rec, false, &error)) return false;
    std::unique_ptr<CFamFile> file(mgr_->OpenFamFile(account, 2024, 1));
    auto* member = new CFamMemAllData(file.get(), 1);
    member->Init(rec, 2024);
    const std::vector<unsigned char> perm(permBytes, static_cast<unsigned char>(account));
    member->GetPermRec()->WriteRec(perm.data(), static_cast<int>(perm.size()), 1);
    file->AddMemberAndTakeOwnership(member);
    if (!file->Commit(&error)) return false;
    LoggedClient client;
    client.block = static_cast<int>(account);
    client.account = account;
    client.status = "stored";
    kxwflat::Sha256Digest digest{};
    if (!log_->ClientDigest(account, &digest)) return false;
    client.digest = digest;
    return log_->LogClient(run_, client);
  }
  int64_t Count(const std::string& table) {
    return std::stoll(kxtest::SqlRows(path_, "SELECT count(*) FROM " + table).at(0));
  }
  uintmax_t LogBytes() {
    std::error_code ec;
    const uintmax_t size = fs::file_size(path_.string() + "-wal", ec);
    return ec ? 0 : size;
  }

  kxtest::TempDir dir_;
  fs::path path_;
  std::unique_ptr<CKxDb> db_;
  std::unique_ptr<CFamFileMgr_DB> mgr_;
  std::unique_ptr<ConversionLog> log_;
  int64_t run_ = 0;
};

TEST_F(BatchConnectionTest, AThousandClientsPrepareNothingAfterTheFirstOnes) {
  // Refusals on every path that undoes something: a log row refused (the log's savepoint
  // rolled back, then the client), a client row refused when the client ends (the
  // client's savepoint rolled back), and, outside a batch, an object refused in its own
  // transaction.
  const char* refusals =
      "CREATE TRIGGER refuse_block BEFORE INSERT ON conversion_client WHEN NEW.block % 10 = 3 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
      "CREATE TRIGGER refuse_account BEFORE INSERT ON client_directory "
      "WHEN NEW.account % 10 = 7 BEGIN SELECT RAISE(ABORT, 'refused'); END;";
  ASSERT_EQ(sqlite3_exec(Handle(), refusals, nullptr, nullptr, nullptr), SQLITE_OK);
  long compiled = 0;
  sqlite3_set_authorizer(Handle(), CountCompiled, &compiled);

  constexpr long kClients = 1000;
  constexpr long kWarmUp = 100;  // every path taken, a commit of the batch among them
  long compiledAfterWarmUp = 0;
  long kept = 0;
  ASSERT_TRUE(db_->BeginBatch()) << db_->ErrorText();
  for (long account = 1; account <= kClients; ++account) {
    const bool logged = StoreAndLog(account);
    EXPECT_EQ(logged, account % 10 != 3) << account;
    const bool ended = db_->EndClient(logged);
    EXPECT_EQ(ended, !logged || account % 10 != 7) << account << ": " << db_->ErrorText();
    if (logged && ended) ++kept;
    ASSERT_TRUE(db_->CommitBatch(account % 50 == 0)) << db_->ErrorText();
    if (account == kWarmUp) compiledAfterWarmUp = compiled;
  }
  ASSERT_TRUE(db_->EndBatch()) << db_->ErrorText();
  EXPECT_GT(compiledAfterWarmUp, 0);
  EXPECT_EQ(compiled, compiledAfterWarmUp) << "statements prepared again for later clients";
  // What was undone is gone whole, what was kept is there whole, each client with its
  // log row.
  EXPECT_EQ(Count("client_directory"), kept);
  EXPECT_EQ(Count("member"), kept);
  EXPECT_EQ(Count("conversion_client"), kept);

  // Outside a batch each object and each log row is a transaction of its own.
  compiled = 0;
  for (long account = kClients + 1; account <= kClients + 100; ++account) {
    EXPECT_EQ(StoreAndLog(account), account % 10 != 3 && account % 10 != 7) << account;
    if (account == kClients + 20) compiledAfterWarmUp = compiled;
  }
  EXPECT_EQ(compiled, compiledAfterWarmUp) << "statements prepared again outside a batch";
  sqlite3_set_authorizer(Handle(), nullptr, nullptr);
  EXPECT_EQ(Count("client_directory"), kept + 90);  // all but the accounts ending in 7
  EXPECT_EQ(Count("conversion_client"), kept + 80);
}

TEST_F(BatchConnectionTest, TheLogStaysBoundedInsideABatchAndAfterIt) {
  // 32 KB a client: 400 clients write about 13 MB, committed every 16 clients (half a
  // megabyte), several times the log's bound of a thousand pages (about 4 MB); 600 log
  // rows of 16 KB write 10 MB more.
  constexpr size_t kPermBytes = 32 << 10;
  constexpr uintmax_t kBound = 6 << 20;
  ASSERT_TRUE(db_->BeginBatch()) << db_->ErrorText();
  for (long account = 1; account <= 400; ++account) {
    ASSERT_TRUE(StoreAndLog(account, kPermBytes)) << account;
    ASSERT_TRUE(db_->EndClient(true)) << db_->ErrorText();
    ASSERT_TRUE(db_->CommitBatch(account % 16 == 0)) << db_->ErrorText();
  }
  // Between clients, with the batch's transaction committed, log rows of blocks not
  // stored are commits of their own: the batch's next commits still bound the log.
  for (int block = 1001; block <= 1600; ++block) {
    LoggedClient skipped;
    skipped.block = block;
    skipped.status = "skipped";
    skipped.reason = std::string(kPermBytes / 2, 'r');
    ASSERT_TRUE(log_->LogClient(run_, skipped)) << log_->ErrorText();
    ASSERT_TRUE(db_->CommitBatch(false)) << db_->ErrorText();
  }
  ASSERT_TRUE(db_->EndBatch()) << db_->ErrorText();
  EXPECT_LT(LogBytes(), kBound);
  EXPECT_EQ(Count("member"), 400);
  EXPECT_EQ(Count("conversion_client"), 1000);
  // Outside a batch every object is a commit of its own: SQLite's auto-checkpoint is back.
  for (long account = 401; account <= 700; ++account)
    ASSERT_TRUE(StoreAndLog(account, kPermBytes)) << account;
  EXPECT_LT(LogBytes(), kBound);
  EXPECT_EQ(Count("member"), 700);
}

}  // namespace
