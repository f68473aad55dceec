// The conversion log and SHA-256: the upgrade of a database without the log, the schema
// check of the log tables, runs and clients recorded in the connection's transaction,
// finding earlier conversions, the client digest and undo.
#include "kxwflat/ConversionLog.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Database.h"
#include "SqlRows.h"
#include "TempDir.h"
#include "kxwflat/Sha256.h"
#include "kxwflat/kxwflat.h"
#include "kxwhost/Formats.h"

namespace {

namespace fs = std::filesystem;
using kxwflat::ConversionLog;
using kxwflat::Converted;
using kxwflat::LoggedClient;
using kxwflat::LoggedRun;
using kxwflat::UndoOutcome;

std::string Hex(const std::string& text) {
  kxwflat::Sha256 hash;
  hash.Add(text.data(), text.size());
  return kxwflat::HexDigest(hash.Finish());
}

// Compares the digests of fixed messages with their published values, once for each block
// function, so that a fault in either shows up by itself.
TEST(Sha256Test, KnownDigests) {
  // Both block functions: the processor's SHA instructions where it has them, and the
  // portable one.
  for (bool portable : {false, true}) {
    SCOPED_TRACE(portable ? "portable" : "processor's instructions where present");
    // The switch is static and holds for the whole process, not for one hash, so it is set before
    // the first digest of each pass.
    kxwflat::Sha256::UsePortableOnly(portable);
    EXPECT_EQ(Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the padding needs a second block.
    EXPECT_EQ(Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // A million 'a', added in uneven pieces that straddle the blocks.
    kxwflat::Sha256 hash;
    // 997 is no multiple of 64, so the pieces end at changing places within a block: the first one
    // ends 37 bytes into its sixteenth block. The million bytes take 1003 full pieces and a last
    // one of 9.
    std::string piece(997, 'a');
    size_t left = 1000000;
    while (left > 0) {
      size_t take = std::min(left, piece.size());
      hash.Add(piece.data(), take);
      left -= take;
    }
    EXPECT_EQ(kxwflat::HexDigest(hash.Finish()),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // Finish starts afresh.
    EXPECT_EQ(kxwflat::HexDigest(hash.Finish()), Hex(""));
    // Many blocks at once, straight from the data.
    EXPECT_EQ(Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  }
  // Puts the default choice back for the tests that run later in this process. The checks above
  // are EXPECTs, which do not leave the test, so a wrong digest does not skip this line.
  kxwflat::Sha256::UsePortableOnly(false);
}

std::vector<std::string> Sql(const fs::path& db, const std::string& query) {
  return kxtest::SqlRows(db, query);
}

// Changes the file behind the log's back, on a connection that is opened and closed here. The text
// may hold several statements separated by semicolons. False means that the open or one of the
// statements failed; statements before the failing one may have taken effect.
bool Exec(const fs::path& db, const std::string& sql) {
  sqlite3* conn = nullptr;
  bool ok = sqlite3_open(db.c_str(), &conn) == SQLITE_OK &&
            sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  // Reached after a failed open too: SQLite can hand out a connection even then, and it has to be
  // closed. Closing a null one does nothing.
  sqlite3_close(conn);
  return ok;
}

// Gives each test a folder of its own and the path of a database in it. Nothing is opened by
// SetUp: a test calls Open, works through db_, mgr_ and log_, and calls Close before it looks at
// or changes the file from outside.
class ConversionLogTest : public testing::Test {
 protected:
  void SetUp() override { path_ = dir_.path() / "clients.db"; }
  void TearDown() override {
    log_.reset();
    mgr_.reset();
    db_.reset();
  }

  // May be called again within a test to read the database afresh. The log and the manager are
  // dropped first because both work on the database object that the assignment to db_ destroys.
  void Open(KxDbMode mode = KxDbMode::ReadWrite) {
    log_.reset();
    mgr_.reset();
    db_ = std::make_unique<CKxDb>(path_.c_str(), mode);
    ASSERT_TRUE(db_->Ok()) << db_->ErrorText();
    mgr_ = std::make_unique<CFamFileMgr_DB>(db_.get());
    log_ = std::make_unique<ConversionLog>(*db_);
  }
  // Ends the connection without committing anything: a batch or transaction still open is lost,
  // which the batch test relies on.
  void Close() {
    log_.reset();
    mgr_.reset();
    db_.reset();
  }
  // The connection that db_ itself uses. Statements run on it share its transaction, so BEGIN and
  // ROLLBACK here take in what the log writes.
  sqlite3* Handle() { return kxwflat::DatabaseOf(*db_)->Handle(); }

  // Stores client `account`: its directory record and a member in the family files of
  // year and year + 1, as a conversion does.
  void AddClient(long account, int year) {
    int error = -1;
    CKxDbRec* rec = db_->orphanMakeNewKxDbRec(account, account, 1, 77, year, "", &error);
    ASSERT_NE(rec, nullptr);
    db_->Commit(rec, false, &error);
    // Two family files give each client rows for two years, so a test can change or delete one
    // year's rows and leave the other's alone.
    for (int y : {year, year + 1}) {
      std::unique_ptr<CFamFile> file(mgr_->OpenFamFile(account, y, 1));
      auto* member = new CFamMemAllData(file.get(), 1);
      member->Init(rec, year);
      // The account in the last byte keeps the clients' contents apart. The undo test counts on
      // these exact bytes when it puts the record of account 4 back as 01020304.
      const unsigned char perm[] = {1, 2, 3, static_cast<unsigned char>(account)};
      member->GetPermRec()->WriteRec(perm, sizeof perm, 1);
      member->GetRec(kxwhost::kMemberRecordLater, 0, false)->WriteRec(perm, 2, 1);
      file->AddMemberAndTakeOwnership(member);
      ASSERT_TRUE(file->Commit(&error));
    }
  }
  // The defaults describe one and the same file, so two plain calls log two runs of equal content.
  // Tests that need different files pass different content, as the name alone does not tell them
  // apart in a lookup by block.
  int64_t Start(const std::string& fileName = "clients.xtr", const std::string& content = "x",
                const std::string& package = "FW3 extract") {
    LoggedRun run;
    run.started = 1700000000;
    run.fileName = fileName;
    run.fileSize = 1234;
    run.fileSha256 = Hex(content);
    run.package = package;
    run.hostYear = 2024;
    run.firstAccount = 1;
    return log_->StartRun(run);
  }
  // Stores client `account` and logs it as block `block` of `run`, with its digest.
  void StoreAndLog(int64_t run, int block, long account, const std::string& source, int year) {
    AddClient(account, year);
    LoggedClient client;
    client.block = block;
    client.account = account;
    client.sourceAccount = source;
    client.name = "TRUST " + std::to_string(account);
    client.year = year;
    client.status = "stored";
    kxwflat::Sha256Digest digest{};
    // Taken between storing and logging: before AddClient there would be no rows to digest, and
    // after LogClient it would be too late for the log row. Undo compares the stored clients with
    // this value.
    ASSERT_TRUE(log_->ClientDigest(account, &digest));
    client.digest = digest;
    ASSERT_TRUE(log_->LogClient(run, client)) << log_->ErrorText();
  }
  void LogNotStored(int64_t run, int block, const std::string& status, const std::string& reason) {
    LoggedClient client;
    client.block = block;
    client.sourceAccount = "S" + std::to_string(block);
    client.name = "N";
    client.year = 2023;
    client.status = status;
    client.reason = reason;
    ASSERT_TRUE(log_->LogClient(run, client)) << log_->ErrorText();
  }
  std::vector<std::string> Accounts() {
    return Sql(path_, "SELECT account FROM client_directory ORDER BY account");
  }

  kxtest::TempDir dir_;
  fs::path path_;
  std::unique_ptr<CKxDb> db_;
  std::unique_ptr<CFamFileMgr_DB> mgr_;
  std::unique_ptr<ConversionLog> log_;
};

TEST_F(ConversionLogTest, DatabaseWithoutTheLogIsUpgradedInPlaceAndReadEitherWay) {
  Open();
  AddClient(7, 2023);
  // Client 7 is stored before the log exists, so that the upgrade has data to preserve.
  EXPECT_FALSE(log_->Present());
  std::vector<LoggedRun> runs;
  EXPECT_TRUE(log_->ListRuns(&runs));
  EXPECT_TRUE(runs.empty());
  Converted found;
  // The lookups answer true when they could be carried out, also without log tables. Whether
  // something was found is told by run alone, where 0 means none; a caller has to check both.
  EXPECT_TRUE(log_->FindSameClient("FW3", "A1", 2023, "N", &found));
  EXPECT_EQ(found.run, 0);
  EXPECT_TRUE(log_->FindSameBlock(Hex("x"), 1, &found));
  EXPECT_EQ(found.run, 0);
  Close();
  // Opening the database and asking the log left the file as it was. The log tables and version 1
  // come only with Ensure.
  EXPECT_EQ(Sql(path_, "PRAGMA user_version"), std::vector<std::string>{"0"});

  Open();
  ASSERT_TRUE(log_->Ensure()) << log_->ErrorText();
  EXPECT_TRUE(log_->Present());
  EXPECT_TRUE(log_->Ensure());  // a second time changes nothing
  Close();
  EXPECT_EQ(Sql(path_, "PRAGMA user_version"), std::vector<std::string>{"1"});
  // SQLite's own tables and indexes are left out by name. The list has to match exactly, so a
  // table or index added to the schema has to be added here in its alphabetical place.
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
  // One sound copy is made after Close and each change starts from it, so that the changes do not
  // add up and each refusal has a single cause.
  fs::path good = dir_.path() / "good.db";
  fs::copy_file(path_, good);
  const char* changes[] = {
      "DROP TABLE conversion_client",                     // one log table alone
      "ALTER TABLE conversion_run ADD COLUMN note TEXT",  // an extra column
      "DROP TABLE conversion_client; CREATE TABLE conversion_client (run INTEGER, block INTEGER)",
  };
  for (const char* change : changes) {
    fs::remove(path_);
    fs::copy_file(good, path_);
    ASSERT_TRUE(Exec(path_, change)) << change;
    for (KxDbMode mode : {KxDbMode::ReadWrite, KxDbMode::ReadOnly}) {
      // A database object of its own instead of Open, because Open asserts that the database is
      // accepted and here the refusal is what is expected.
      CKxDb db(path_.c_str(), mode);
      EXPECT_FALSE(db.Ok()) << change;
      // The error text is checked too, so that a failure for another reason, such as a missing
      // file, does not pass for a refused schema.
      EXPECT_NE(std::string(db.ErrorText()).find("another schema"), std::string::npos)
          << db.ErrorText();
    }
  }
  // Without the index the log is still accepted; Ensure makes the index again.
  fs::remove(path_);
  fs::copy_file(good, path_);
  ASSERT_TRUE(Exec(path_, "DROP INDEX conversion_client_source"));
  Open();
  EXPECT_TRUE(log_->Ensure());
  Close();
  EXPECT_EQ(
      Sql(path_, "SELECT count(*) FROM sqlite_master WHERE name = 'conversion_client_source'"),
      std::vector<std::string>{"1"});
}

TEST_F(ConversionLogTest, RunsAndClientsAreRecordedAndCounted) {
  Open();
  ASSERT_TRUE(log_->Ensure());
  int64_t first = Start("first.xtr");
  EXPECT_EQ(first, 1);
  StoreAndLog(first, 1, 1, "A1", 2023);
  LogNotStored(first,
               2,
               "skipped",
               "image too large\nClient image too large (18811 bytes), client not stored");
  LogNotStored(first, 3, "duplicate", "already converted as account 1 (run 1)");
  // The same run and block as the line before. LogClient still reports success, but the first row
  // stays and the run's count does not grow: below, the run has 2 blocks not stored, and block 3
  // is still a duplicate.
  LogNotStored(first, 3, "failed", "store failure");  // recorded already: kept as it was
  ASSERT_TRUE(log_->FinishRun(first, 0, 1700000100));
  int64_t second = Start("second.xtr");  // killed: never finished
  EXPECT_EQ(second, 2);
  StoreAndLog(second, 1, 2, "", 2023);

  std::vector<LoggedRun> runs;
  ASSERT_TRUE(log_->ListRuns(&runs));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].fileName, "first.xtr");
  EXPECT_EQ(runs[0].fileSize, 1234);
  EXPECT_EQ(runs[0].package, "FW3 extract");
  EXPECT_EQ(runs[0].hostYear, 2024);
  EXPECT_EQ(runs[0].started, 1700000000);
  EXPECT_EQ(runs[0].finished, 1700000100);
  EXPECT_EQ(runs[0].result, 0);
  EXPECT_EQ(runs[0].stored, 1);
  // Blocks 2 and 3. The second attempt to log block 3 is not counted.
  EXPECT_EQ(runs[0].notStored, 2);
  EXPECT_FALSE(runs[0].undone);
  EXPECT_FALSE(runs[1].finished);
  EXPECT_FALSE(runs[1].result);
  EXPECT_EQ(runs[1].stored, 1);
  // Blocks counted by their reason, exactly.
  int64_t count = -1;
  ASSERT_TRUE(log_->CountBlocks(first, "already converted as account 1 (run 1)", &count));
  EXPECT_EQ(count, 1);
  // The reason of block 2 begins with this text but goes on after a line break. The whole reason
  // has to be equal, so the count is 0 and overwrites the 1 from the call before.
  ASSERT_TRUE(log_->CountBlocks(first, "image too large", &count));
  EXPECT_EQ(count, 0);
  std::vector<LoggedClient> blocks;
  ASSERT_TRUE(log_->RunClients(first, &blocks));
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].account, 1);
  EXPECT_EQ(blocks[0].status, "stored");
  EXPECT_EQ(blocks[0].name, "TRUST 1");
  EXPECT_EQ(blocks[1].block, 2);
  // Block 2 has no client: its account column is NULL, as the query at the end shows, and reads
  // back as 0.
  EXPECT_EQ(blocks[1].account, 0);
  EXPECT_EQ(blocks[1].reason,
            "image too large\nClient image too large (18811 bytes), client not stored");
  EXPECT_EQ(blocks[2].status, "duplicate");
  // A run ended before the conversion was called has an end and no result.
  ASSERT_TRUE(log_->FinishRun(second, std::nullopt, 1700000200));
  ASSERT_TRUE(log_->ListRuns(&runs));
  EXPECT_EQ(runs[1].finished, 1700000200);
  EXPECT_FALSE(runs[1].result);
  Close();
  // coalesce is needed because joining NULL to a text gives NULL for the whole row. The length 32
  // is that of a SHA-256 digest in raw bytes, not in hex. Ordered by run first, so block 1 of the
  // second run comes last.
  EXPECT_EQ(Sql(path_,
                "SELECT block || ' ' || coalesce(account, 'NULL') || ' ' || status || ' ' || "
                "coalesce(length(digest), 'NULL') FROM conversion_client ORDER BY run, block"),
            (std::vector<std::string>{
                "1 1 stored 32", "2 NULL skipped NULL", "3 NULL duplicate NULL", "1 2 stored 32"}));
}

TEST_F(ConversionLogTest, ClientRowsGoWithTheTransactionThatHoldsThem) {
  Open();
  ASSERT_TRUE(log_->Ensure());
  // The run is started outside the transactions below, so the rollback takes away the client row
  // and not the run it belongs to.
  int64_t run = Start();
  ASSERT_EQ(sqlite3_exec(Handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  LogNotStored(run, 1, "skipped", "refused account");
  ASSERT_EQ(sqlite3_exec(Handle(), "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(Handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  LogNotStored(run, 2, "skipped", "refused account");
  ASSERT_EQ(sqlite3_exec(Handle(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  Close();
  EXPECT_EQ(Sql(path_, "SELECT block FROM conversion_client"), std::vector<std::string>{"2"});
  // The run's count is rolled back together with the row: two blocks were logged, one survived,
  // and the count is 1.
  EXPECT_EQ(Sql(path_, "SELECT not_stored FROM conversion_run"), std::vector<std::string>{"1"});
}

TEST_F(ConversionLogTest, InABatchTheLogRowIsCommittedWithItsClient) {
  Open();
  ASSERT_TRUE(log_->Ensure());
  int64_t run = Start();
  // From here on nothing is final until CommitBatch. EndClient settles one client within the
  // batch: true keeps it, false takes it back.
  ASSERT_TRUE(db_->BeginBatch()) << db_->ErrorText();
  StoreAndLog(run, 1, 1, "A1", 2023);  // kept, then logged
  ASSERT_TRUE(db_->EndClient(true));
  Converted found;
  ASSERT_TRUE(log_->FindSameClient("FW3", "A1", 2023, "TRUST 1", &found));
  EXPECT_EQ(found.account, 1);  // an earlier block of the same run, not yet committed
  AddClient(2, 2023);           // a duplicate: rolled back, then logged
  // The client is taken back before its block is logged. Logged first, the row would belong to the
  // part that is rolled back, and the duplicate would leave no trace.
  ASSERT_TRUE(db_->EndClient(false));
  LogNotStored(run, 2, "duplicate", "already converted as account 1 (run 1)");
  ASSERT_TRUE(db_->CommitBatch(true)) << db_->ErrorText();
  AddClient(3, 2023);  // lost with the batch: neither the client nor its log row remain
  ASSERT_TRUE(db_->EndClient(true));
  LogNotStored(run, 3, "skipped", "refused account");
  // Closed without a further commit, so what followed CommitBatch is dropped, although client 3
  // had been kept with EndClient.
  Close();
  EXPECT_EQ(Accounts(), std::vector<std::string>{"1"});
  EXPECT_EQ(Sql(path_, "SELECT block || ' ' || status FROM conversion_client ORDER BY block"),
            (std::vector<std::string>{"1 stored", "2 duplicate"}));
  EXPECT_EQ(Sql(path_, "SELECT stored || ' ' || not_stored FROM conversion_run"),
            std::vector<std::string>{"1 1"});
}

TEST_F(ConversionLogTest, EarlierConversionsAreFoundByBlockOfAFileAndByClient) {
  Open();
  ASSERT_TRUE(log_->Ensure());
  // Clients are named "TRUST <account>".
  const int64_t first = Start("a.xtr", "a");
  // Accounts 1 and 2 share a source account and differ in year, and account 3 has none. With
  // account 4 in another package and account 5 in a later run, each row of the table below turns
  // on a single field.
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
    int64_t account;  // 0: none
    int64_t run;
  };
  // Traced for source WILSON404 and year 2023 in FW3: accounts 1 and 5 qualify. The name "TRUST 5"
  // picks 5, and "Someone else" fits neither, so the earlier one, 1, is returned. An empty source
  // account finds nothing, even though account 3 was logged with one.
  const ByClient byClient[] = {
      {"FW3", "WILSON404", 2023, "TRUST 1", 1, first},
      // The same name before an earlier client of another name; else the earliest.
      {"FW3", "WILSON404", 2023, "TRUST 5", 5, later},
      {"FW3", "WILSON404", 2023, "Someone else", 1, first},
      {"FW3", "WILSON404", 2024, "TRUST 2", 2, first},
      {"FW3", "WILSON404", 2022, "TRUST 1", 0, 0},
      {"FW3", "wilson404", 2023, "TRUST 1", 0, 0},
      {"FW3", "", 2023, "TRUST 3", 0, 0},
      {"FW3", "OTHER", 2023, "TRUST 1", 0, 0},
      // The package by the type code its text begins with, in any case.
      {"QL", "WILSON404", 2023, "TRUST 1", 4, other},
      {"QL", "WILSON404", 2024, "TRUST 2", 0, 0},
      {"", "WILSON404", 2023, "TRUST 1", 0, 0},
  };
  for (const ByClient& c : byClient) {
    Converted found;
    ASSERT_TRUE(log_->FindSameClient(c.code, c.source, c.year, c.name, &found));
    EXPECT_EQ(found.account, c.account)
        << c.code << " " << c.source << " " << c.year << " " << c.name;
    EXPECT_EQ(found.run, c.run) << c.code << " " << c.source << " " << c.year << " " << c.name;
    // A name is expected only where a client was found; it is the name in the log, not the one
    // asked for.
    if (c.account != 0) {
      EXPECT_EQ(found.name, "TRUST " + std::to_string(c.account));
    }
  }
  struct ByBlock {
    const char* content;
    int block;
    int64_t account;
  };
  // Whatever the fields: also a block without a source account.
  const ByBlock byBlock[] = {
      {"a", 1, 1}, {"a", 3, 3}, {"a", 4, 0}, {"q", 1, 4}, {"b", 1, 0}, {"b", 2, 5}, {"c", 1, 0}};
  for (const ByBlock& c : byBlock) {
    Converted found;
    ASSERT_TRUE(log_->FindSameBlock(Hex(c.content), c.block, &found));
    EXPECT_EQ(found.account, c.account) << c.content << " " << c.block;
  }
  // The last stored block is the highest one logged as stored for that content, not a count: file
  // b has only block 2 and gives 2. Content that was never logged gives 0, replacing the -1.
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
  // The directory row inserted above is needed as well: a logged client counts as converted only
  // while the client directory has its account.
  ASSERT_TRUE(log_->LogClient(later, sixth));
  Converted found;
  ASSERT_TRUE(log_->FindSameClient("FW3", "NEW1", 2023, "New", &found));
  EXPECT_EQ(found.account, 6);
  ASSERT_TRUE(log_->FindSameBlock(Hex("b"), 6, &found));
  EXPECT_EQ(found.account, 6);
  // Takes back the directory row and the log row together, so the same lookup finds nothing
  // afterwards.
  ASSERT_EQ(sqlite3_exec(Handle(), "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_TRUE(log_->FindSameClient("FW3", "NEW1", 2023, "New", &found));
  EXPECT_EQ(found.run, 0);
  // A client no longer in the client directory is not converted any more.
  Close();
  ASSERT_TRUE(Exec(path_, "DELETE FROM client_directory WHERE account IN (1, 3)"));
  Open();
  ASSERT_TRUE(log_->FindSameClient("FW3", "WILSON404", 2023, "TRUST 1", &found));
  // Account 1 has left the directory, so of the clients with this source account and year only
  // account 5 remains, and it is returned in spite of its different name.
  EXPECT_EQ(found.account, 5);  // another name now
  ASSERT_TRUE(log_->FindSameBlock(Hex("a"), 3, &found));
  EXPECT_EQ(found.run, 0);
}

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
  // Each entry touches rows of account 1 alone, in one of the four tables. The inserted record is
  // empty, so a row has to count even when it holds no data, and the shortened member record
  // differs only by its missing last byte.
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
    ASSERT_TRUE(Exec(path_, change)) << change;
    Open();
    kxwflat::Sha256Digest now{};
    // Succeeds even when the directory row has been deleted: missing rows make a different digest,
    // not an error.
    ASSERT_TRUE(log_->ClientDigest(1, &now));
    EXPECT_NE(now, original) << change;
    ASSERT_TRUE(log_->ClientDigest(2, &now));
    // The other client's digest must not move, or a change to one client would make its neighbours
    // look changed too.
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
  // The years come out of order, and 2025 twice: the second commit has to replace the first file
  // and not add to it, in memory as in the database.
  for (int year : {2025, 2023, 2024, 2025}) {
    std::unique_ptr<CFamFile> file(mgr_->OpenFamFile(5, year, 1));
    for (int i = 0; i < 3; ++i) {
      auto* member = new CFamMemAllData(file.get(), 1);
      member->Init(ids[i], year);
      const unsigned char perm[] = {
          static_cast<unsigned char>(year), static_cast<unsigned char>(i), 7};
      member->GetPermRec()->WriteRec(perm, sizeof perm, 1);
      // Member 1 gets no such record, member 0 gets one byte and member 2 three, so members with
      // and without records, and records of different lengths, all go into the digest.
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
  // Counted on the database's own connection, which would see its uncommitted rows as well. Zero
  // therefore means that the digest did not write the members out first.
  EXPECT_EQ(sqlite3_column_int(count, 0), 0);
  sqlite3_finalize(count);
  ASSERT_TRUE(db_->EndClient(true)) << db_->ErrorText();
  ASSERT_TRUE(db_->EndBatch()) << db_->ErrorText();
  Close();
  Open();
  kxwflat::Sha256Digest stored{};
  ASSERT_TRUE(log_->ClientDigest(5, &stored));
  EXPECT_EQ(inMemory, stored);
  // Three members in each of three years. With 2025 stored twice there would be 12.
  EXPECT_EQ(Sql(path_, "SELECT COUNT(*) FROM member WHERE account = 5"),
            std::vector<std::string>{"9"});
}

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
  // Changes one row of client 4 after its digest was logged, as if someone had worked on the
  // client since the conversion.
  ASSERT_TRUE(
      Exec(path_, "UPDATE member SET perm_record = X'09' WHERE account = 4 AND year = 2024"));
  std::string before = Sql(path_, "SELECT group_concat(account) FROM member").front();

  Open();
  // One changed client stops the undo of the whole run: only account 4 is named, but client 3,
  // still as it was stored, is not removed either.
  UndoOutcome changed = log_->Undo(second, 1700000200);
  EXPECT_EQ(changed.result, UndoOutcome::Result::Changed);
  EXPECT_EQ(changed.accounts, std::vector<int64_t>{4});
  EXPECT_EQ(log_->Undo(99, 1700000200).result, UndoOutcome::Result::NoSuchRun);
  Close();
  EXPECT_EQ(Sql(path_, "SELECT group_concat(account) FROM member").front(), before);
  EXPECT_EQ(Sql(path_, "SELECT count(*) FROM conversion_run WHERE undone IS NOT NULL"),
            std::vector<std::string>{"0"});

  Open();
  UndoOutcome undone = log_->Undo(first, 1700000300);
  ASSERT_EQ(undone.result, UndoOutcome::Result::Undone) << undone.error;
  // Only the blocks that stored a client are listed; the skipped block 3 has no account to remove.
  EXPECT_EQ(undone.accounts, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(log_->Undo(first, 1700000400).result, UndoOutcome::Result::AlreadyUndone);
  Converted found;
  ASSERT_TRUE(log_->FindSameClient("FW3", "A1", 2023, "TRUST 1", &found));
  EXPECT_EQ(found.run, 0);
  ASSERT_TRUE(log_->FindSameBlock(Hex("x"), 1, &found));
  // Both runs logged block 1 of equal content. With the first run undone, the lookup passes over
  // account 1 and finds the second run's client.
  EXPECT_EQ(found.account, 3);  // the same file's block 1 as the second run stored it
  EXPECT_EQ(found.run, second);
  Close();
  EXPECT_EQ(Accounts(), (std::vector<std::string>{"3", "4"}));
  // The client's rows have to go from every table, not from the directory alone, or a later client
  // given the same account would meet leftovers.
  for (const char* table : {"family_file", "member", "member_record"}) {
    EXPECT_EQ(
        Sql(path_, std::string("SELECT DISTINCT account FROM ") + table + " ORDER BY account"),
        (std::vector<std::string>{"3", "4"}))
        << table;
  }
  // The time of the first undo stays: the second call, 100 seconds later, was answered with
  // AlreadyUndone and wrote nothing here.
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
  // The digest again equals the logged one, so nothing counts as changed. That the run was never
  // finished does not prevent its undo, nor does the earlier refusal.
  EXPECT_EQ(log_->Undo(second, 1700000500).result, UndoOutcome::Result::Undone);
  Close();
  EXPECT_TRUE(Accounts().empty());
}

}  // namespace
