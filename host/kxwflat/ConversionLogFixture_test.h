// The fixture of the tests of the conversion log: a client database in a temporary
// folder with its log, clients stored and logged as a conversion does it, and the
// database's rows read and changed on a connection of their own.
#ifndef KXWFLAT_CONVERSIONLOGFIXTURE_TEST_H
#define KXWFLAT_CONVERSIONLOGFIXTURE_TEST_H

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Database.h"
#include "SqlRows.h"
#include "TempDir.h"
#include "kxwflat/ConversionLog.h"
#include "kxwflat/Sha256.h"
#include "kxwflat/kxwflat.h"
#include "kxwhost/Formats.h"

namespace kxwflat {

// The log's rows and results printed field by field when an assertion on them fails.
inline void PrintTo(const LoggedRun& run, std::ostream* os) {
  *os << "{run " << run.run << ", started " << run.started << ", finished "
      << testing::PrintToString(run.finished) << ", file " << testing::PrintToString(run.fileName)
      << " of " << run.fileSize << " bytes, SHA-256 " << run.fileSha256 << ", package "
      << testing::PrintToString(run.package) << ", host year " << run.hostYear << ", first account "
      << run.firstAccount << ", result " << testing::PrintToString(run.result) << ", undone "
      << testing::PrintToString(run.undone) << ", stored " << run.stored << ", not stored "
      << run.notStored << "}";
}

// googletest finds these overloads by argument-dependent lookup, so they have to stay in kxwflat,
// the namespace of the types they print. A client without a digest prints "none", because
// HexDigest is called only on a value that is there.
inline void PrintTo(const LoggedClient& client, std::ostream* os) {
  *os << "{block " << client.block << ", account " << client.account << ", source account "
      << testing::PrintToString(client.sourceAccount) << ", name "
      << testing::PrintToString(client.name) << ", year " << client.year << ", " << client.status
      << ", reason " << testing::PrintToString(client.reason) << ", digest "
      << (client.digest ? HexDigest(*client.digest) : "none") << "}";
}

inline void PrintTo(const Converted& converted, std::ostream* os) {
  *os << "{account " << converted.account << ", run " << converted.run << ", name "
      << testing::PrintToString(converted.name) << "}";
}

inline void PrintTo(const UndoOutcome& outcome, std::ostream* os) {
  // The result's number picks its text, so the order here has to follow the order of
  // UndoOutcome::Result, and a result added there needs its text at the same place.
  const char* const results[] = {"undone", "no such run", "already undone", "changed", "failed"};
  *os << "{" << results[static_cast<int>(outcome.result)] << ", accounts "
      << testing::PrintToString(outcome.accounts) << ", error "
      << testing::PrintToString(outcome.error) << "}";
}

}  // namespace kxwflat

namespace conversionlogtest {

namespace fs = std::filesystem;
using kxtest::ExecSql;
using kxwflat::ConversionLog;
using kxwflat::Converted;
using kxwflat::LoggedClient;
using kxwflat::LoggedRun;
using kxwflat::UndoOutcome;

inline std::string Hex(const std::string& text) {
  kxwflat::Sha256 hash;
  hash.Add(text.data(), text.size());
  return kxwflat::HexDigest(hash.Finish());
}

// Takes the path and not the fixture's connection, so rows of a transaction still open on db_ are
// not seen. Call Close first to read what was really left in the file.
inline std::vector<std::string> Sql(const fs::path& db, const std::string& query) {
  return kxtest::SqlRows(db, query);
}

class ConversionLogTest : public testing::Test {
 protected:
  void SetUp() override { path_ = dir_.path() / "clients.db"; }
  // log_ was built on the database and mgr_ holds a pointer to it, so both go before db_.
  void TearDown() override {
    log_.reset();
    mgr_.reset();
    db_.reset();
  }

  void Open(KxDbMode mode = KxDbMode::ReadWrite) {
    log_.reset();
    mgr_.reset();
    // db_ is not reset first: the new database is opened before the assignment destroys the old
    // one. Call Close before Open when the old connection has to be gone by then.
    db_ = std::make_unique<CKxDb>(path_.c_str(), mode);
    // A failure here leaves Open with mgr_ and log_ null, since both were reset above and are made
    // only for a database that opened.
    ASSERT_TRUE(db_->Ok()) << db_->ErrorText();
    mgr_ = std::make_unique<CFamFileMgr_DB>(db_.get());
    log_ = std::make_unique<ConversionLog>(*db_);
  }
  void Close() {
    log_.reset();
    mgr_.reset();
    db_.reset();
  }
  sqlite3* Handle() { return kxwflat::DatabaseOf(*db_)->Handle(); }

  // Stores client `account`: its directory record and a member in the family files of
  // year and year + 1, as a conversion does.
  void AddClient(long account, int year) {
    int error = -1;
    CKxDbRec* rec = db_->orphanMakeNewKxDbRec(account, account, 1, 77, year, "", &error);
    ASSERT_NE(rec, nullptr);
    db_->Commit(rec, false, &error);
    for (int y : {year, year + 1}) {
      std::unique_ptr<CFamFile> file(mgr_->OpenFamFile(account, y, 1));
      auto* member = new CFamMemAllData(file.get(), 1);
      member->Init(rec, year);
      // The last byte is the account, so the members of two clients differ in content: account 4
      // gives the bytes 01 02 03 04.
      const unsigned char perm[] = {1, 2, 3, static_cast<unsigned char>(account)};
      member->GetPermRec()->WriteRec(perm, sizeof perm, 1);
      member->GetRec(kxwhost::kMemberRecordLater, 0, false)->WriteRec(perm, 2, 1);
      // The family file owns the member from here on, which is why it is made with a plain new and
      // not deleted here.
      file->AddMemberAndTakeOwnership(member);
      ASSERT_TRUE(file->Commit(&error));
    }
  }
  // The run Start records: a file of the name, its content's digest and the package.
  static LoggedRun Started(const std::string& fileName = "clients.xtr",
                           const std::string& content = "x",
                           const std::string& package = "FW3 extract") {
    LoggedRun run;
    run.started = 1700000000;
    run.fileName = fileName;
    run.fileSize = 1234;
    // The digest is that of the content passed in, while the size is a fixed 1234. Lookups by file
    // go by this digest, so two runs with equal content count as the same file whatever their
    // names.
    run.fileSha256 = Hex(content);
    run.package = package;
    run.hostYear = 2024;
    run.firstAccount = 1;
    return run;
  }
  int64_t Start(const std::string& fileName = "clients.xtr", const std::string& content = "x",
                const std::string& package = "FW3 extract") {
    return log_->StartRun(Started(fileName, content, package));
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
    // The digest is taken from the client's rows, so AddClient has to come first. It goes into the
    // log row, where it records the client as it was stored.
    ASSERT_TRUE(log_->ClientDigest(account, &digest));
    client.digest = digest;
    ASSERT_TRUE(log_->LogClient(run, client)) << log_->ErrorText();
  }
  // The account and the digest keep their defaults, as no client was stored for the block. The
  // source account is made from the block number: block 3 gives "S3".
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

  // Members are destroyed in reverse order, so the folder, declared first, outlives the database
  // objects that have their file in it.
  kxtest::TempDir dir_;
  fs::path path_;
  std::unique_ptr<CKxDb> db_;
  std::unique_ptr<CFamFileMgr_DB> mgr_;
  std::unique_ptr<ConversionLog> log_;
};

}  // namespace conversionlogtest

#endif
