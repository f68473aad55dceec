// The write scopes of a database: one object's Commit, and the conversion batch, whose
// write transaction stays open between its commits and whose current client is written
// whole, inside its savepoint, when it ends; the batch commits by time and by size, and
// keeps room on the disk for what it commits.
#include "Database.h"

#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/statvfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// Batch commits come at least this often, so that a crash loses little, and at least
// once the client rows written since the last one reach a few megabytes: the
// write-ahead log holds an open transaction whole, so a larger one would need room on
// the disk for all of it at once, and would be lost whole when the disk fills up.
constexpr auto kBatchCommitInterval = std::chrono::seconds(1);
constexpr int64_t kBatchCommitBytes = int64_t{8} << 20;
// On a disk with room left for less than this many such commits a commit takes that
// share of the room, down to kLeastCommitBytes: the log and the database file both need
// room for what a commit holds, and what the last one held is lost when the disk fills
// up (its room then takes the conversion log's rows of the clients not stored).
constexpr int64_t kCommitsOfRoom = 8;
constexpr int64_t kLeastCommitBytes = int64_t{64} << 10;
// With less room than this left, every commit is copied into the database file at once
// (a checkpoint), so that the log never holds more than one commit: its room is the
// database's. With more, the batch copies after a commit once the log holds
// kCheckpointFrames pages (a few megabytes).
constexpr int64_t kNearlyFullRoom = int64_t{32} << 20;
// The pages the write-ahead log may hold before a commit is followed by a checkpoint:
// SQLite's own auto-checkpoint at its default, which a connection has outside a batch.
constexpr int kCheckpointFrames = 1000;
// What a stored row takes besides the bytes of its blobs (its key columns), as counted
// towards kBatchCommitBytes.
constexpr int64_t kRowKeyBytes = 24;
// The bytes a client directory row and a member's rows (the member and its two records)
// add to the commit size.
constexpr int64_t kDirectoryRowBytes = KXDBREC_SIZE + kRowKeyBytes;
int64_t MemberRowsBytes(const ClientRows::Member& m) {
  return static_cast<int64_t>(m.perm.size() + m.rec22.size() + m.rec23.size()) + 3 * kRowKeyBytes;
}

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
  batch_.pendingBytes = 0;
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
  if (replaced_) return BatchFail(error_);
  if (!Exec(kBegin)) return false;
  batch_.transaction = true;
  return true;
}

bool Database::PrepareWrite() {
  if (replaced_) {
    // Nothing more goes into a file that is no longer the user's database.
    statements_.SetLastFailure(error_);
    if (batch_.active) batch_.clientFailed = true;
    return false;
  }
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
  HoldCheckpoints();
  if (identity_.known) {
    walIdentity_ = IdentityAt(filePath_ + "-wal");
    shmIdentity_ = IdentityAt(filePath_ + "-shm");
  }
  batch_.commitBytes = CommitBytes(RoomLeft());
  return true;
}

bool Database::OpenClient() {
  if (writer_) {
    // The writer thread opens the client's savepoint once the client is handed over.
    host_.open = true;
    return true;
  }
  if (dryRun_) {
    batch_.client = true;
    return true;
  }
  if (EnsureClient()) return true;
  batch_.clientFailed = true;
  return false;
}

int64_t ClientRows::Bytes() const {
  int64_t bytes = static_cast<int64_t>(directory.size()) * kDirectoryRowBytes;
  for (const Family& family : families) {
    for (const Member& m : family.members) bytes += MemberRowsBytes(m);
  }
  for (const LogRow& row : log) {
    bytes += static_cast<int64_t>(row.client.name.size() + row.client.reason.size()) + 64;
  }
  return bytes;
}

bool Database::WriteClientRows(const ClientRows& rows, bool told) {
  // A failure told is printed and counted as a failed store; else the batch keeps it as
  // its error (the writer thread's, whose failure loses the batch).
  auto failed = [&](std::string text) {
    if (told) {
      text += StoreFailed();
      std::fprintf(stderr, "kxwflat: %s\n", text.c_str());
    } else {
      text += LastFailure().empty() ? sqlite3_errmsg(db_) : LastFailure();
      writeFailure_ = text;
    }
    return false;
  };
  for (const auto& [account, bytes] : rows.directory) {
    batch_.pendingBytes += kDirectoryRowBytes;
    if (!Statement(statements_, kDirectoryStore)
             .Bind(1, account)
             .BindInPlace(2, bytes.bytes, KXDBREC_SIZE)
             .Run()) {
      return failed("cannot store client " + std::to_string(account) +
                    " in the client directory: ");
    }
  }
  for (const ClientRows::Family& family : rows.families) {
    bool stored =
        Statement(statements_, kFamilyStore).Bind(1, family.account).Bind(2, family.year).Run();
    for (const ClientRows::Member& m : family.members) {
      const std::pair<int, const std::vector<unsigned char>*> records[] = {
          {kxwhost::kMemberRecordLater, &m.rec22}, {kxwhost::kMemberRecordYearN, &m.rec23}};
      batch_.pendingBytes += MemberRowsBytes(m);
      stored = stored && Statement(statements_, kMemberStore)
                             .Bind(1, family.account)
                             .Bind(2, family.year)
                             .Bind(3, m.memberId)
                             .Bind(4, m.identifier)
                             .BindInPlace(5, m.perm)
                             .Run();
      for (const auto& [recordNo, bytes] : records) {
        stored = stored && Statement(statements_, kRecordStore)
                               .Bind(1, family.account)
                               .Bind(2, family.year)
                               .Bind(3, m.memberId)
                               .Bind(4, recordNo)
                               .BindInPlace(5, *bytes)
                               .Run();
      }
    }
    if (!stored) {
      return failed("cannot store the family file of account " + std::to_string(family.account) +
                    ", year " + std::to_string(family.year) + ": ");
    }
  }
  return true;
}

bool Database::WriteClientRowsNow() {
  if (writer_) {
    if (!batch_.active || !host_.open || rows_.Empty()) return true;
    // Written on the writer thread into the client's savepoint, which stays open there
    // until the client ends.
    bool written = false;
    OnConnection([&] {
      written = EnsureClient() && WriteClientRows(rows_);
      if (!written) batch_.clientFailed = true;
      batch_.clientWritten = true;
    });
    host_.written = true;
    rows_.Clear();
    return written;
  }
  if (!batch_.active || !batch_.client || rows_.Empty()) return true;
  const bool written = WriteClientRows(rows_);
  if (!written) batch_.clientFailed = true;
  batch_.clientWritten = true;
  // What was written is read from the database from now on, the fresh accounts' family
  // files too; a later Commit of the client keeps its rows again, to be written over them.
  rows_.Clear();
  return written;
}

const ClientRows* Database::CompleteRowsOf(int64_t account) const {
  const bool open = writer_ ? host_.open : batch_.client;
  const bool written = writer_ ? host_.written : batch_.clientWritten;
  if (!batch_.active || !open || written) return nullptr;
  const auto& fresh = rows_.freshAccounts;
  return std::find(fresh.begin(), fresh.end(), account) != fresh.end() ? &rows_ : nullptr;
}

bool Database::EndClient(bool stored) {
  if (!batch_.active) return true;
  if (writer_) return EndClientHanded(stored);
  const bool ended = EndClientWith(rows_, stored);
  rows_.Clear();
  return ended;
}

bool Database::EndClientWith(ClientRows& rows, bool stored) {
  // A statement of the host's own on this connection (the conversion log's) may have
  // failed so that SQLite rolled the whole transaction back.
  if (batch_.transaction && sqlite3_get_autocommit(db_) != 0) {
    statements_.NoteFailure(sqlite3_extended_errcode(db_));
    LoseTransaction();
  }
  bool kept = stored && !batch_.clientFailed;
  // The client's rows reach the database now, each once.
  if (kept && batch_.client && !WriteClientRows(rows, !writer_)) {
    kept = false;
    CheckTransactionLost();
  }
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
  if (writer_) return CommitHanded(force);
  return CommitNow(force);
}

bool Database::CommitNow(bool force) {
  if (!batch_.active) return BatchFail("no conversion batch is open");
  if (batch_.client) {
    // A client left open is rolled back; its rows, gathered on the host's thread, go with
    // it (on the writer thread the host's own are not this thread's to touch).
    ClientRows none;
    EndClientWith(writer_ ? none : rows_, false);
    if (!writer_) rows_.Clear();
  }
  auto now = std::chrono::steady_clock::now();
  if (!force && now - batch_.lastCommit < kBatchCommitInterval &&
      batch_.pendingBytes < batch_.commitBytes) {
    return true;
  }
  batch_.lastCommit = now;
  batch_.clientFailed = false;  // what fails here belongs to no client
  if (replaced_) return BatchFail(error_);
  if (!StillAtPath()) {
    // Deleted, moved or replaced by another file: what the batch holds is not committed
    // into a file that is no longer the database, and nothing more is written to it.
    if (batch_.transaction && sqlite3_get_autocommit(db_) == 0) Exec(kRollback);
    statements_.SetLastFailure(Quoted(path_) +
                               " was deleted, moved or replaced while it was being written");
    LoseTransaction();
    replaced_ = true;
    // What was committed goes into the file (wherever it is now), so that the log, which
    // is removed with the connection, holds nothing of it.
    Checkpoint(true);
    error_ = LastFailure();
    return false;
  }
  if (!batch_.transaction) {
    batch_.durable += batch_.pending;
    batch_.pending = 0;
    return true;
  }
  // The room the database file needs for the pages of this commit is reserved first, so
  // that every checkpoint (the one after a commit that fills the log) finds room
  // for the pages it copies: when the disk has none, the clients since the last commit
  // are rolled back instead, for once committed they would stay in the log, which then
  // could not be cut back.
  const bool reserved = ReserveCheckpointRoom();
  if (reserved && CommitHoldingCheckpoint()) {
    batch_.transaction = false;
    batch_.durable += batch_.pending;
    batch_.pending = 0;
    batch_.pendingBytes = 0;
    const int64_t room = RoomLeft();
    if (room < kNearlyFullRoom) {
      Checkpoint(false);
    } else {
      CheckpointIfLogGrown();
    }
    batch_.commitBytes = CommitBytes(room);
    return true;
  }
  std::string why = LastFailure();
  if (sqlite3_get_autocommit(db_) == 0) Exec(kRollback);
  LoseTransaction();
  batch_.clientFailed = false;
  return BatchFail("cannot commit to " + Quoted(path_) + ": " + why);
}

bool Database::EndBatch() {
  if (writer_) return EndHanded();
  return EndNow();
}

bool Database::EndNow() {
  if (!batch_.active) return BatchFail("no conversion batch is open");
  bool committed = CommitNow(true);
  if (batch_.transaction && sqlite3_get_autocommit(db_) == 0) Exec(kRollback);
  batch_.active = false;
  batch_.transaction = false;
  ResumeAutoCheckpoint();
  // A transaction lost to a full disk leaves its pages in the log, beyond its committed
  // end: cut off, so that the room they took is free again for what follows (and for
  // the next run).
  if (batch_.losses > 0 && !replaced_) GiveBackRoom();
  ReleaseWriterLock();
  return committed;
}

void Database::Checkpoint(bool truncate) {
  // A reader that holds an old snapshot keeps the pages it reads: the checkpoint copies
  // what it can and the rest waits for the next one. A failure leaves them in the log,
  // where they are as durable.
  sqlite3_wal_checkpoint_v2(db_,
                            nullptr,
                            truncate ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE,
                            nullptr,
                            nullptr);
}

void Database::HoldCheckpoints() {
  logFrames_ = 0;
  // A hook of its own takes the place of SQLite's auto-checkpoint, which would run inside
  // the batch's COMMIT.
  sqlite3_wal_hook(db_, NoteLogFrames, this);
}

int Database::NoteLogFrames(void* self, sqlite3*, const char*, int frames) {
  auto* database = static_cast<Database*>(self);
  database->logFrames_ = frames;
  // A commit of rows the host writes on their own beside the batch's transaction (a
  // conversion log's, between clients) checkpoints at once, as SQLite's auto-checkpoint
  // would; after the batch's own commit CommitBatch does.
  if (!database->batchCommitting_) database->CheckpointIfLogGrown();
  return SQLITE_OK;
}

bool Database::CommitHoldingCheckpoint() {
  batchCommitting_ = true;
  const bool committed = Exec(kCommit);
  batchCommitting_ = false;
  return committed;
}

void Database::CheckpointIfLogGrown() {
  if (logFrames_ < kCheckpointFrames) return;
  Checkpoint(false);
  logFrames_ = 0;
}

void Database::ResumeAutoCheckpoint() { sqlite3_wal_autocheckpoint(db_, kCheckpointFrames); }

int64_t Database::RoomLeft() const {
  int64_t room = INT64_MAX;
#ifndef _WIN32
  struct statvfs fs {};
  if (lockFd_ >= 0 && fstatvfs(lockFd_, &fs) == 0)
    room = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
#endif
  return room;
}

int64_t Database::CommitBytes(int64_t room) {
  return std::clamp(room / kCommitsOfRoom, kLeastCommitBytes, kBatchCommitBytes);
}

int64_t Database::PagesBytes() {
  Statement count(statements_, kPageCount);
  if (count.Step() != SQLITE_ROW) return -1;
  const int64_t pages = count.Int(0);
  Statement size(statements_, kPageSize);
  if (size.Step() != SQLITE_ROW) return -1;
  return pages * size.Int(0);
}

bool Database::ReserveCheckpointRoom() {
#ifndef _WIN32
  if (lockFd_ < 0 || !lockWritable_) return true;
  const int64_t need = PagesBytes();
  struct stat st {};
  if (need < 0 || fstat(lockFd_, &st) != 0 || need <= st.st_size) return true;
  const int rc = posix_fallocate(lockFd_, st.st_size, need - st.st_size);
  if (rc == ENOSPC || rc == EFBIG || rc == EDQUOT) {
    statements_.SetLastFailure(
        std::string("no room on the disk for the clients since the last commit (") +
        std::strerror(rc) + ")");
    return false;
  }
#endif
  // Reserved, or the file system reserves nothing ahead: the commit goes on.
  return true;
}

void Database::GiveBackRoom() {
  Checkpoint(true);
  // The disk is nearly full: whatever is written from now on (the conversion log's rows
  // of the clients not stored) goes into the database file at each commit, so that the
  // log never holds more than one transaction that the file may lack the room for.
  sqlite3_wal_autocheckpoint(db_, 1);
#ifndef _WIN32
  // Room reserved for a commit that did not take place lies beyond the database's last
  // page: cut off, under the write lock, as SQLite's own checkpoint does.
  if (lockFd_ < 0 || !lockWritable_) return;
  if (!statements_.RunQuietly(kBegin)) return;
  const int64_t used = PagesBytes();
  struct stat st {};
  if (used > 0 && fstat(lockFd_, &st) == 0 && st.st_size > used) {
    if (ftruncate(lockFd_, used) == 0) fsync(lockFd_);
  }
  statements_.RunQuietly(kRollback);
#endif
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
