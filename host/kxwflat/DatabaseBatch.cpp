// The write scopes of a database: one object's Commit, and the conversion batch, whose
// write transaction stays open between its commits and whose current client is written
// whole, inside its savepoint, when it ends.
#include "Database.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace kxwflat {
namespace {

// The statements that bound the batch's write transaction and its current client.
constexpr const char* kBegin = "BEGIN IMMEDIATE";
constexpr const char* kCommit = "COMMIT";
constexpr const char* kRollback = "ROLLBACK";
constexpr const char* kSavepointClient = "SAVEPOINT kx_client";
constexpr const char* kReleaseClient = "RELEASE kx_client";
constexpr const char* kRollbackClient = "ROLLBACK TO kx_client";

// Batch commits come at least this often, so that a crash loses little.
constexpr auto kBatchCommitInterval = std::chrono::seconds(1);

}  // namespace

const char* Database::StoreFailed() {
  ++storeFailures_;
  if (db_ == nullptr) return "no database";
  return LastFailure().empty() ? sqlite3_errmsg(db_) : LastFailure().c_str();
}

bool Database::Exec(const char* sql) { return Statement(statements_, sql).Run(); }

bool Database::BatchFail(const std::string& text) {
  error_ = text;
  return false;
}

void Database::LoseTransaction() {
  ++batch_.losses;
  error_ = "the open transaction was rolled back: " + LastFailure();
  batch_.transaction = false;
  batch_.client = false;
  batch_.pending = 0;
}

void Database::CheckTransactionLost() {
  if (batch_.active && batch_.transaction && sqlite3_get_autocommit(db_) != 0) LoseTransaction();
}

bool Database::EnsureClient() {
  if (!EnsureTransaction()) return false;
  if (!batch_.client) {
    if (!Exec(kSavepointClient)) {
      CheckTransactionLost();
      return false;
    }
    batch_.client = true;
  }
  return true;
}

bool Database::EnsureTransaction() {
  if (!batch_.active || batch_.transaction) return true;
  if (!Exec(kBegin)) return false;
  batch_.transaction = true;
  return true;
}

bool Database::PrepareWrite() {
  if (!batch_.active || EnsureClient()) return true;
  batch_.clientFailed = true;
  return false;
}

void Database::WriteFailed() {
  if (!batch_.active) return;
  batch_.clientFailed = true;
  CheckTransactionLost();
}

bool Database::BeginBatch() {
  if (db_ == nullptr) return BatchFail("the database is not open");
  if (batch_.active) return BatchFail("a conversion batch is already open");
  if (lockFd_ >= 0 && !TakeWriterLock()) {
    return BatchFail(Quoted(path_) + kBeingConverted);
  }
  batch_ = BatchState{};
  if (!Exec(kBegin)) {
    std::string why =
        IsBusy(sqlite3_errcode(db_)) ? "it is locked by another program" : LastFailure();
    ReleaseWriterLock();
    return BatchFail("cannot write to " + Quoted(path_) + ": " + why);
  }
  batch_.active = true;
  batch_.transaction = true;
  batch_.lastCommit = std::chrono::steady_clock::now();
  return true;
}

bool Database::OpenClient() {
  if (EnsureClient()) return true;
  batch_.clientFailed = true;
  return false;
}

bool Database::WriteClientRows() {
  for (const auto& [account, bytes] : rows_.directory) {
    if (!Statement(statements_, kDirectoryStore)
             .Bind(1, account)
             .Bind(2, bytes.bytes, KXDBREC_SIZE)
             .Run()) {
      std::fprintf(stderr,
                   "kxwflat: cannot store client %lld in the client directory: %s\n",
                   static_cast<long long>(account),
                   StoreFailed());
      return false;
    }
  }
  for (const ClientRows::Family& family : rows_.families) {
    bool stored =
        Statement(statements_, kFamilyStore).Bind(1, family.account).Bind(2, family.year).Run();
    for (const ClientRows::Member& m : family.members) {
      const std::pair<int, const std::vector<unsigned char>*> records[] = {
          {kxwhost::kMemberRecordLater, &m.rec22}, {kxwhost::kMemberRecordYearN, &m.rec23}};
      stored = stored && Statement(statements_, kMemberStore)
                             .Bind(1, family.account)
                             .Bind(2, family.year)
                             .Bind(3, m.memberId)
                             .Bind(4, m.identifier)
                             .Bind(5, m.perm)
                             .Run();
      for (const auto& [recordNo, bytes] : records) {
        stored = stored && Statement(statements_, kRecordStore)
                               .Bind(1, family.account)
                               .Bind(2, family.year)
                               .Bind(3, m.memberId)
                               .Bind(4, recordNo)
                               .Bind(5, *bytes)
                               .Run();
      }
    }
    if (!stored) {
      std::fprintf(stderr,
                   "kxwflat: cannot store the family file of account %lld, year %d: %s\n",
                   static_cast<long long>(family.account),
                   family.year,
                   StoreFailed());
      return false;
    }
  }
  return true;
}

bool Database::WriteClientRowsNow() {
  if (!batch_.active || !batch_.client || rows_.Empty()) return true;
  const bool written = WriteClientRows();
  if (!written) batch_.clientFailed = true;
  batch_.clientWritten = true;
  // What was written is read from the database from now on, the fresh accounts' family
  // files too; a later Commit of the client keeps its rows again, to be written over them.
  rows_.Clear();
  return written;
}

const ClientRows* Database::CompleteRowsOf(int64_t account) const {
  if (!batch_.active || !batch_.client || batch_.clientWritten) return nullptr;
  const auto& fresh = rows_.freshAccounts;
  return std::find(fresh.begin(), fresh.end(), account) != fresh.end() ? &rows_ : nullptr;
}

bool Database::EndClient(bool stored) {
  if (!batch_.active) return true;
  bool kept = stored && !batch_.clientFailed;
  // The client's rows reach the database now, each once.
  if (kept && batch_.client && !WriteClientRows()) {
    kept = false;
    CheckTransactionLost();
  }
  rows_.Clear();
  batch_.clientWritten = false;
  const bool failed = batch_.clientFailed;
  batch_.clientFailed = false;
  if (batch_.client) {
    batch_.client = false;
    if (kept && !Exec(kReleaseClient)) {
      kept = false;  // the savepoint is still open: rolled back below
      CheckTransactionLost();
    }
    if (!kept && batch_.transaction) {
      if (!Exec(kRollbackClient) || !Exec(kReleaseClient)) {
        // The savepoint cannot be undone alone: the whole transaction goes.
        Exec(kRollback);
        LoseTransaction();
        error_ = "cannot undo a client: " + LastFailure();
        return false;
      }
    }
  }
  batch_.clientFailed = false;
  if (kept) {
    ++batch_.pending;
    return true;
  }
  if (failed || stored) error_ = LastFailure();
  return !stored;
}

bool Database::CommitBatch(bool force) {
  if (!batch_.active) return BatchFail("no conversion batch is open");
  if (batch_.client) EndClient(false);
  auto now = std::chrono::steady_clock::now();
  if (!force && now - batch_.lastCommit < kBatchCommitInterval) return true;
  batch_.lastCommit = now;
  batch_.clientFailed = false;  // what fails here belongs to no client
  if (!batch_.transaction) {
    batch_.durable += batch_.pending;
    batch_.pending = 0;
    return true;
  }
  if (Exec(kCommit)) {
    batch_.transaction = false;
    batch_.durable += batch_.pending;
    batch_.pending = 0;
    return true;
  }
  std::string why = LastFailure();
  if (sqlite3_get_autocommit(db_) == 0) Exec(kRollback);
  LoseTransaction();
  batch_.clientFailed = false;
  return BatchFail("cannot commit to " + Quoted(path_) + ": " + why);
}

bool Database::EndBatch() {
  if (!batch_.active) return BatchFail("no conversion batch is open");
  bool committed = CommitBatch(true);
  if (batch_.transaction && sqlite3_get_autocommit(db_) == 0) Exec(kRollback);
  batch_.active = false;
  batch_.transaction = false;
  ReleaseWriterLock();
  return committed;
}

Transaction::Transaction(Database& db) : db_(db) {
  if (!db_.PrepareWrite()) return;
  scope_.emplace(db_.Statements(), "kx_object");
  if (!scope_->Started()) db_.WriteFailed();
}

Transaction::~Transaction() {
  if (!Started() || done_) return;
  db_.WriteFailed();
  scope_->Rollback();
}

bool Transaction::Commit() {
  if (!Started() || done_) return false;
  done_ = true;
  if (scope_->Commit()) return true;
  db_.WriteFailed();
  scope_->Rollback();
  return false;
}

}  // namespace kxwflat
