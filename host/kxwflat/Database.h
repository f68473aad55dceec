// The SQLite connection behind kxwflat: opening a database file and checking (or
// creating) its schema, the prepared statements of the client directory and the family
// files, transactions and the conversion batch. Every value reaches SQL through bound
// parameters only.
//
// Outside a batch every Commit is one transaction of its own. Inside a batch one write
// transaction stays open between the batch's commits. The Commits of the current client
// put its rows in memory (ClientRows): an object committed again replaces its rows there,
// and a family file the client committed is loaded from there. When the client ends as
// stored, every row is written once, inside the savepoint kx_client, so that the client
// is stored whole or not at all.
//
// A dry run's Database (KxDbMode::DryRun) has no connection: its batch keeps the current
// client's rows in memory in the same way and drops them when the client ends.
//
// A batch may hand its writing to a thread of its own (StartWriter, BatchWriter.cpp): the
// end of a stored client then hands its rows, with its log rows, to the writer thread,
// which writes them in the client's savepoint and commits as the batch does, while the
// host goes on with the next client. From then until EndBatch the connection is the
// writer's alone: whatever else uses it runs there (OnConnection), after everything
// handed over before, so that it sees those clients as written.
#ifndef KXWFLAT_DATABASE_H
#define KXWFLAT_DATABASE_H

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ClientStatements.h"
#include "Sql.h"
#include "kxwflat/ConversionLog.h"
#include "kxwflat/kxwflat.h"

namespace kxwflat {

// The client tables as a new database gets them (the schema check compares a database
// with them).
extern const char* const kClientSchema;

// A path as messages quote it, and what they say of a database file another writer holds.
inline std::string Quoted(const std::string& path) { return "\"" + path + "\""; }
inline constexpr const char kBeingConverted[] = " is being written by a conversion in progress";
inline constexpr const char kLockedByAnother[] = " is locked by another program";

// A conversion-log row of a client block, kept to be written with the client's rows.
struct LogRow {
  int64_t run = 0;
  LoggedClient client;
};

// The rows of the current client of a batch, until the client ends.
struct ClientRows {
  struct Member {
    int32_t memberId = 0;
    int32_t identifier = 0;
    std::vector<unsigned char> perm;
    std::vector<unsigned char> rec22;
    std::vector<unsigned char> rec23;
  };
  struct Family {
    int64_t account = 0;
    int year = 0;
    std::vector<Member> members;
  };
  std::vector<std::pair<int64_t, KxDbRec_t>> directory;  // by account, the last Commit's bytes
  std::vector<Family> families;                          // in the order first committed
  // Accounts made for this client that no row of the database carried when they were
  // made: none of their family files exists but those the client committed.
  std::vector<int64_t> freshAccounts;
  // The client's rows of the conversion log, while a writer thread has the connection:
  // written inside the client's savepoint, before its other rows.
  std::vector<LogRow> log;

  bool Empty() const { return directory.empty() && families.empty(); }
  // The bytes the rows take, as the writer's queue counts them.
  int64_t Bytes() const;
  void Clear() {
    directory.clear();
    families.clear();
    freshAccounts.clear();
    log.clear();
  }
};

// What a file's status says of its last write: a write changes its size or its times.
struct FileMark {
  long long size = 0;
  long long modified = 0;  // nanoseconds since 1970
  long long changed = 0;
  bool operator==(const FileMark&) const = default;
};

// One open database file. Lives as long as its CKxDb.
class Database {
 public:
  Database();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens path; on failure Ok() is false and ErrorText() says why. Nothing is written to
  // a file that is refused.
  void Open(const char* path, KxDbMode mode);
  bool Ok() const { return db_ != nullptr || dryRun_; }
  // Opened as a dry run's database: no connection, and nothing is ever stored.
  bool DryRun() const { return dryRun_; }
  // Opened StrictlyReadOnly from the file as it stood, and the file written since
  // (StrictReading.cpp).
  bool FileChanged() const;
  const std::string& ErrorText() const { return writer_ ? view_.error : error_; }

  // The connection's prepared statements of the client tables. A failure noted there
  // fails the current client of a batch.
  StatementCache& Statements() { return statements_; }

  // Counts a failed store; gives SQLite's reason for the report (the text of the
  // statement that failed, kept before any rollback could replace it).
  const char* StoreFailed();
  int StoreFailures() const { return storeFailures_; }
  void SetBusyTimeout(int milliseconds) { sqlite3_busy_timeout(db_, milliseconds); }
  // The connection, for the conversion log's own statements; null when not open.
  sqlite3* Handle() const { return db_; }
  const std::string& LastFailure() const { return statements_.LastFailure(); }

  // Before the write scope of one object's Commit: inside a batch, opens the current
  // client (false, the client failed, when it cannot be opened).
  bool PrepareWrite();
  // After a write scope failed: inside a batch the client fails, and the batch learns
  // whether SQLite rolled its whole transaction back.
  void WriteFailed();

  // Inside a batch: the Commit of an object opens the client (the batch's transaction and
  // the client's savepoint) and keeps the object's rows in Rows() until EndClient. False,
  // with the failure noted, when the client cannot be opened.
  bool OpenClient();
  ClientRows& Rows() { return rows_; }
  // The batch's writer thread. StartWriter hands the open batch's writing to it (false,
  // nothing changed, for a dry run or outside a batch); EndBatch ends it.
  bool StartWriter();
  bool Writing() const { return writer_ != nullptr; }
  // Runs use on the connection: at once, or, while a writer thread has it, on that thread
  // once it has written everything handed over before, the caller waiting meanwhile. A
  // statement that fails there fails the host's current client, as it does without a
  // writer.
  void OnConnection(const std::function<void()>& use);
  // While a writer thread has the connection: keeps rows of the conversion log to be
  // written, with the current client's rows when a client is open (in its savepoint),
  // else on their own, in the batch's transaction. A failure to write a client's loses
  // the batch, as a failed commit does; rows on their own that fail are not written (the
  // batch loses only a transaction SQLite rolled back with them).
  void KeepLogRows(int64_t run, const std::vector<LoggedClient>& clients);
  // See CKxDb::TakeFailedClient.
  bool TakeFailedClient(long* number, std::string* why);
  // Whether any row of the client tables carries account (the orphanMakeNewKxDbRec
  // check): *used, false on a database error. With a writer thread it is answered
  // without waiting for the writer: from the clients handed over and not yet committed,
  // then from a read-only connection of the host's own, which sees what was committed.
  bool AccountUsed(int64_t account, bool* used);
  // Writes the current client's rows now, for a reader of the client tables on this
  // connection (the conversion log's digest of the client); they stay in the client's
  // savepoint, rolled back with it. False (the client then fails) when a row cannot be
  // written.
  bool WriteClientRowsNow();
  // The current client's rows in memory when they are, once written, every row the
  // database will hold of account: the account was made fresh for this client and no
  // row of the client was written before its end. Null otherwise.
  const ClientRows* CompleteRowsOf(int64_t account) const;

  // The conversion batch (see CKxDb).
  bool BeginBatch();
  bool EndClient(bool stored);
  bool CommitBatch(bool force);
  bool EndBatch();
  bool InBatch() const { return batch_.active; }
  // True when a conversion batch, this one or another's, holds the writers' lock.
  bool ConversionInProgress() const;
  bool ClientOpen() const { return writer_ ? host_.open : batch_.client; }
  // With a writer thread, what it told at the host's last CommitBatch.
  int PendingClients() const { return writer_ ? view_.pending : batch_.pending; }
  long DurableClients() const { return writer_ ? view_.durable : batch_.durable; }
  int BatchLosses() const { return writer_ ? view_.losses : batch_.losses; }
  // True once a commit of the batch found that the database's path no longer names the
  // file this connection opened (see CKxDb::FileReplaced).
  bool FileReplaced() const { return writer_ ? view_.replaced : replaced_; }
  // Inside a batch, opens its write transaction when it is not open, so that rows the
  // host writes beside its clients (a conversion log) become durable with the batch's
  // next commit; outside a client's savepoint they are not rolled back by EndClient.
  // Outside a batch does nothing. False when the transaction cannot be opened.
  bool EnsureTransaction();

  // The conversion batch of a dry run (DryRun.cpp), in place of BeginBatch, EndClient,
  // CommitBatch and EndBatch: the same client boundaries and counts, with nothing written.
  bool BeginDryBatch();
  bool EndDryClient(bool stored);
  bool CommitDryBatch();
  bool EndDryBatch();

 private:
  void OpenTemporary(const char* path);
  void OpenDryRun(const char* path);
  bool Connect(const std::string& path, KxDbMode mode, bool exists);
  bool CheckSchema(const std::string& path, KxDbMode mode);
  bool CheckWritable(const std::string& path);
  bool CreateSchema(const std::string& path);
  bool CreateWhole(const std::string& path);
  bool OpenWriterLock(const std::string& path);
  // For StrictlyReadOnly: true when no program has the file open (no file beside it), the
  // file then watched for writes from now on (StrictReading.cpp).
  bool WatchUnshared(const std::string& path);
  void EndWatch();
  // False when path_ no longer names the file opened (deleted, moved, replaced); true
  // also where that cannot be told.
  bool StillAtPath() const;
  // Once the file was found replaced, with the connection closed: removes the -wal and
  // -shm files at the path that are still this connection's.
  void RemoveOwnLogFiles();
  // Copies the committed pages of the write-ahead log into the database file; truncate
  // also cuts the log file to nothing, giving back the room of pages written and rolled
  // back.
  void Checkpoint(bool truncate);
  // For the batch: SQLite's auto-checkpoint off, and the pages the log holds after each
  // commit noted instead, so that the checkpoint runs after the batch's commit
  // (CommitHoldingCheckpoint, then CheckpointIfLogGrown), between clients, when the log
  // has grown past its bound; and the auto-checkpoint back once the batch ended.
  void HoldCheckpoints();
  static int NoteLogFrames(void* self, sqlite3* db, const char* name, int frames);
  bool CommitHoldingCheckpoint();
  void CheckpointIfLogGrown();
  void ResumeAutoCheckpoint();
  // The bytes the file system of the database has room for (INT64_MAX when unknown).
  int64_t RoomLeft() const;
  // The client rows' bytes at which the batch commits: an eighth of the room left on the
  // disk, between kLeastCommitBytes and kBatchCommitBytes.
  static int64_t CommitBytes(int64_t room);
  // The bytes of the database's pages as the open transaction sees them; -1 on error.
  int64_t PagesBytes();
  // Makes the database file long enough for the pages of the open transaction, so that
  // the checkpoint after its commit cannot fail for lack of room; false (the failure
  // noted) when the disk has no room for them.
  bool ReserveCheckpointRoom();
  // After a lost transaction: cuts the write-ahead log to nothing and the database file
  // back to its pages, giving back the room that the lost clients took.
  void GiveBackRoom();
  // Takes the writers' lock for a batch; false when a conversion holds it.
  bool TakeWriterLock();
  // True when a conversion batch holds the writers' lock of the file.
  bool ConversionWriting() const;
  // Refuses path, held by another writer: a conversion's batch or another program.
  bool FailHeld(const std::string& path);
  // Gives up the writers' lock a batch took.
  void ReleaseWriterLock();
  // SQLite's busy handler while the file is opened for writing.
  static int WaitWhileOpening(void* self, int attempts);
  bool Fail(const std::string& text);
  // Closes the connection; a reader then removes the -wal and -shm files it made.
  void Close();
  bool Exec(const char* sql);
  // Opens the batch's write transaction and the current client's savepoint when needed.
  bool EnsureClient();
  // After a failed statement: when SQLite rolled the whole transaction back by itself,
  // the clients kept since the last commit are lost with it.
  void CheckTransactionLost();
  void LoseTransaction();
  bool BatchFail(const std::string& text);
  // Writes rows, the ending client's, each once; false on a failure, which is printed
  // and counted as a failed store when told, else only kept as the batch's error.
  bool WriteClientRows(const ClientRows& rows, bool told = true);
  // EndClient for the client whose rows are rows (left as they are).
  bool EndClientWith(ClientRows& rows, bool stored);

  // The writer thread (BatchWriter.cpp).
  struct Writer;
  struct WriterItem;
  struct WriterStop {
    void operator()(Writer* writer) const;
  };
  // Queues an item for the writer (waiting while the queue is full); with wait, also
  // waits until it was done, and gives its result.
  bool Hand(WriterItem item, bool wait);
  void WriterLoop();
  // Stops the writer thread without ending the batch (a Database destroyed in a batch).
  void StopWriter();
  void WriteItem(WriterItem& item);
  // On the writer thread: what failed loses the batch's transaction, and with it every
  // client not yet durable; nothing more is written until the batch ends.
  void LoseBatch(const std::string& why);
  // On the writer thread: commits as the batch does (CommitNow); a commit that fails, or
  // a transaction lost since lossesBefore, loses the batch. What CommitNow gave.
  bool CommitOrLose(bool force, int lossesBefore);
  // Publishes the writer's counts for the host (under the writer's lock).
  void PublishCounts();
  // Takes what the writer published into view_.
  void LookAtWriter();
  bool EndClientHanded(bool stored);
  bool CommitHanded(bool force);
  bool EndHanded();
  // The batch's commit and end on the thread that has the connection.
  bool CommitNow(bool force);
  bool EndNow();

  struct BatchState {
    bool active = false;
    bool transaction = false;    // the write transaction is open
    bool client = false;         // the savepoint of the current client is open
    bool clientFailed = false;   // a statement of the current client failed
    bool clientWritten = false;  // rows of the current client were written before its end
    int pending = 0;             // clients kept since the last durable commit
    int64_t pendingBytes = 0;    // bytes of client rows written since the last commit
    int64_t commitBytes = 0;     // pendingBytes at which the batch commits
    long durable = 0;            // clients made durable by the batch's commits
    int losses = 0;              // times the open transaction was lost (failed commit, ...)
    std::chrono::steady_clock::time_point lastCommit{};
  };

  sqlite3* db_ = nullptr;
  std::string path_;
  // The database file a link in path_ leads to: SQLite keeps the -wal and -shm files
  // beside it.
  std::string filePath_;
  std::string error_;
  int storeFailures_ = 0;
  // A descriptor of the database file that carries the conversion writers' lock (flock):
  // held exclusively for a batch, probed when the file is opened for writing. It is
  // closed only after the connection, so that closing it cannot drop SQLite's own locks.
  int lockFd_ = -1;
  bool lockWritable_ = false;  // lockFd_ is open for writing
  // A reader's descriptor for asking whether a conversion is writing, kept open until the
  // connection is closed: closing a descriptor of the database file would drop every
  // POSIX lock this process holds on it, SQLite's included.
  mutable int probeFd_ = -1;
  // A read-only connection opened where no -wal and no -shm file was: the ones SQLite
  // makes for it are removed again when it closes.
  bool readerMadeFiles_ = false;
  // The file was made whole and named by CreateWhole of this connection's opening: it
  // holds the schema as created, which is not looked at again.
  bool madeWhole_ = false;
  bool dryRun_ = false;  // opened as KxDbMode::DryRun: no connection
  bool strict_ = false;  // opened as KxDbMode::StrictlyReadOnly
  // The file read as it stood (StrictlyReadOnly): a descriptor of it, and what its
  // status said when it was opened.
  int watchFd_ = -1;
  FileMark mark_;
  // The file opened for writing, as device and inode (known: taken from the open file),
  // and whether a commit found another file, or none, at its path.
  struct FileIdentity {
    bool known = false;
    uint64_t device = 0;
    uint64_t inode = 0;
  };
  // The file at path; not known when there is none.
  static FileIdentity IdentityAt(const std::string& path);
  FileIdentity identity_;
  // The -wal and -shm files of the file as a batch began.
  FileIdentity walIdentity_;
  FileIdentity shmIdentity_;
  bool replaced_ = false;
  int logFrames_ = 0;  // the pages of the log after the last commit, while checkpoints are held
  bool batchCommitting_ = false;  // the batch's COMMIT is running
  BatchState batch_;
  ClientRows rows_;
  StatementCache statements_;

  std::unique_ptr<Writer, WriterStop> writer_;
  // The host's current client while a writer thread has the connection (batch_ is then
  // the writer's): open, failed (with why), its rows written before its end.
  struct HostClient {
    bool open = false;
    bool failed = false;
    bool written = false;
    std::string failure;
  };
  HostClient host_;
  // The counts of the batch the writer thread publishes after every item, and what it
  // told at the host's last look (view_).
  struct WriterView {
    long durable = 0;
    int pending = 0;
    int losses = 0;
    bool replaced = false;
    std::string error;
  };
  // The batch's counts as they stand (the writer thread's while it runs).
  WriterView BatchView() const {
    return WriterView{batch_.durable, batch_.pending, batch_.losses, replaced_, error_};
  }
  WriterView view_;
  // Clients that failed alone, each with why, as the writer thread tells them.
  using FailedClients = std::deque<std::pair<long, std::string>>;
  FailedClients viewFailed_;  // told to the host, not yet taken (CKxDb::TakeFailedClient)
  long handed_ = 0;           // stored clients handed to the writer
  // A read-only connection of the host's own beside the writer thread (null when the
  // database is no file another connection can open), and its statements.
  sqlite3* reader_ = nullptr;
  std::unique_ptr<StatementCache> readerStatements_;
  void CloseReader();
  // Rows the writer thread wrote, given back to be freed (or used again) on the host's
  // thread, where they were allocated.
  std::vector<ClientRows> spare_;
  std::string writeFailure_;  // why the writer thread's last write of client rows failed
};

// The write scope of one object's Commit: its own transaction outside a batch, the
// savepoint kx_object inside the current client of a batch; rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool Started() const { return scope_ && scope_->Started(); }
  bool Commit();

 private:
  Database& db_;
  std::optional<WriteScope> scope_;
  bool done_ = false;
};

// The connection behind db, for kxwflat's own code beside the client directory (the
// family files, the conversion log); null when the database is not open. CKxDb keeps it
// private: hosts see only the header's classes.
Database* DatabaseOf(const CKxDb& db);

}  // namespace kxwflat

#endif
