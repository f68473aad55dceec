// The conversion log: creating its tables on a database that lacks them, recording runs
// and client blocks, finding earlier conversions of a client, and undoing a run. Every
// value reaches SQL through bound parameters only.
#include "kxwflat/ConversionLog.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "Database.h"
#include "LogSchema.h"
#include "Sql.h"
#include "kxwhost/Formats.h"

namespace kxwflat {

const char* const kLogSchema = R"(CREATE TABLE conversion_run (
  run           INTEGER PRIMARY KEY,  -- 1, 2, ... in the order the runs started
  started       INTEGER NOT NULL,     -- seconds since 1970
  finished      INTEGER,              -- NULL while running, or when the run was killed
  file_name     TEXT NOT NULL,        -- the extraction file as given
  file_size     INTEGER NOT NULL,
  file_sha256   TEXT NOT NULL,        -- lower-case hex
  package       TEXT NOT NULL,        -- the header's type code, e.g. 'FW3 extract'
  host_year     INTEGER NOT NULL,
  first_account INTEGER NOT NULL,
  result        INTEGER,              -- the result of Xfer_T3; NULL until it returned
  undone        INTEGER,              -- seconds since 1970 when undone, else NULL
  stored        INTEGER NOT NULL DEFAULT 0,
  not_stored    INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE conversion_client (
  run            INTEGER NOT NULL REFERENCES conversion_run(run),
  block          INTEGER NOT NULL,    -- position of the client block in the file, from 1
  account        INTEGER,             -- the account it was stored under; NULL if not stored
  source_account TEXT NOT NULL,       -- field 1028 as the library cleans it ('' if none)
  name           TEXT NOT NULL,       -- field 1031 as the library cleans it
  year           INTEGER NOT NULL,    -- year n
  status         TEXT NOT NULL,       -- 'stored', 'skipped', 'failed', 'duplicate'
  reason         TEXT,                -- why not stored, and the library's lines for it
  digest         BLOB,                -- SHA-256 over the client's rows as stored
  PRIMARY KEY (run, block)
);
)";

namespace {

constexpr const char* kIndex =
    "CREATE INDEX IF NOT EXISTS conversion_client_source ON conversion_client(source_account, year)";
constexpr const char* kHasLog =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'conversion_run'";
constexpr const char* kHasIndex =
    "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'conversion_client_source'";
constexpr const char* kUserVersion = "PRAGMA user_version";

constexpr const char* kInsertRun =
    "INSERT INTO conversion_run (started, file_name, file_size, file_sha256, package, host_year, first_account) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr const char* kInsertClient =
    "INSERT OR IGNORE INTO conversion_client (run, block, account, source_account, name, year, status, reason, "
    "digest) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
constexpr const char* kCountClient =
    "UPDATE conversion_run SET stored = stored + (?2 = 'stored'), not_stored = not_stored + (?2 <> 'stored') "
    "WHERE run = ?1";
constexpr const char* kFinishRun =
    "UPDATE conversion_run SET finished = ?2, result = ?3 WHERE run = ?1";
constexpr const char* kCountReason =
    "SELECT count(*) FROM conversion_client WHERE run = ?1 AND reason = ?2";
constexpr const char* kListRuns =
    "SELECT run, started, finished, file_name, file_size, file_sha256, package, host_year, first_account, result, "
    "undone, stored, not_stored FROM conversion_run ORDER BY run";
constexpr const char* kRunClients =
    "SELECT block, account, source_account, name, year, status, reason FROM conversion_client "
    "WHERE run = ?1 ORDER BY block";
// Earlier conversions: the client directory still has the client, its run was not
// undone. The same block goes through the runs (few; CROSS JOIN keeps them the outer
// loop, in the order of their numbers) to the primary key of conversion_client; the same
// client through the index on source account and year, the rows with the name asked for
// first.
constexpr const char* kFindSameBlock =
    "SELECT c.account, c.run, c.name FROM conversion_run AS r CROSS JOIN conversion_client AS c "
    "CROSS JOIN client_directory AS d "
    "WHERE r.file_sha256 = ?1 AND r.undone IS NULL AND c.run = r.run AND c.block = ?2 "
    "AND c.status = 'stored' AND d.account = c.account ORDER BY r.run LIMIT 1";
constexpr const char* kLastStoredBlock =
    "SELECT max(c.block) FROM conversion_run AS r CROSS JOIN conversion_client AS c "
    "WHERE r.file_sha256 = ?1 AND r.undone IS NULL AND c.run = r.run AND c.status = 'stored'";
constexpr const char* kFindSameClient =
    "SELECT c.account, c.run, c.name FROM conversion_client AS c JOIN conversion_run AS r ON r.run = c.run "
    "JOIN client_directory AS d ON d.account = c.account "
    "WHERE c.source_account = ?1 AND c.year = ?2 AND c.status = 'stored' AND r.undone IS NULL "
    "AND upper(substr(r.package, 1, length(?3))) = upper(?3) "
    "ORDER BY c.name <> ?4, c.run, c.block LIMIT 1";
constexpr const char* kRunUndone = "SELECT undone FROM conversion_run WHERE run = ?1";
constexpr const char* kRunStored =
    "SELECT account, digest FROM conversion_client WHERE run = ?1 AND status = 'stored' AND account IS NOT NULL "
    "ORDER BY block";
constexpr const char* kMarkUndone = "UPDATE conversion_run SET undone = ?2 WHERE run = ?1";

constexpr const char* kDigestDirectory = "SELECT record FROM client_directory WHERE account = ?1";
constexpr const char* kDigestFamily =
    "SELECT year FROM family_file WHERE account = ?1 ORDER BY year";
constexpr const char* kDigestMember =
    "SELECT year, member_id, identifier, perm_record FROM member WHERE account = ?1 ORDER BY year, member_id";
constexpr const char* kDigestRecord =
    "SELECT year, member_id, record_no, data FROM member_record WHERE account = ?1 "
    "ORDER BY year, member_id, record_no";

// The tables of a client, children first, each with its rows of one account.
constexpr const char* kRemoveClient[] = {
    "DELETE FROM member_record WHERE account = ?1",
    "DELETE FROM member WHERE account = ?1",
    "DELETE FROM family_file WHERE account = ?1",
    "DELETE FROM client_directory WHERE account = ?1",
};

// The digest of a client's rows: one definition, fed either by the rows read from the
// database or by the rows of a client still in memory, in this order: 'A' and the
// account; 'D' and the directory record; 'F' and the year of each family file, by year;
// 'M' and each member's year, member id, identifier and permanent record, by year and
// member id; 'R' and each member record's year, member id, record number and bytes, by
// year, member id and record number. Integers are 8 bytes little-endian; a blob is its
// length so, then its bytes.
class ClientHash {
 public:
  explicit ClientHash(int64_t account) {
    Tag('A');
    Int(account);
  }
  void Directory(const unsigned char* bytes, int count) {
    Tag('D');
    Blob(bytes, count);
  }
  void Family(int64_t year) {
    Tag('F');
    Int(year);
  }
  // A member ('M') or a member record ('R'): three integers and a blob.
  void Row(char tag, const int64_t (&keys)[3], const unsigned char* bytes, int count) {
    Tag(tag);
    for (int64_t key : keys) Int(key);
    Blob(bytes, count);
  }
  Sha256Digest Finish() { return hash_.Finish(); }

 private:
  void Int(int64_t value) {
    auto v = static_cast<uint64_t>(value);
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
    hash_.Add(bytes, sizeof bytes);
  }
  void Tag(char tag) { hash_.Add(&tag, 1); }
  void Blob(const unsigned char* bytes, int count) {
    Int(count);
    if (bytes != nullptr && count > 0) hash_.Add(bytes, static_cast<size_t>(count));
  }

  Sha256 hash_;
};

// The SQLite connection of db, or null when it is not open.
sqlite3* HandleOf(const CKxDb& db) {
  Database* database = DatabaseOf(db);
  return database != nullptr ? database->Handle() : nullptr;
}

// Runs use on the connection of db (see Database::OnConnection) and gives its result.
template <class Use>
auto OnConnectionOf(const CKxDb& db, Use use) -> decltype(use()) {
  Database* database = DatabaseOf(db);
  if (database == nullptr || !database->Writing()) return use();
  decltype(use()) result{};
  database->OnConnection([&] { result = use(); });
  return result;
}

int Size(const std::vector<unsigned char>& bytes) { return static_cast<int>(bytes.size()); }

// The digest of a client whose every row is in memory (see Database::CompleteRowsOf),
// ordered as the database would give them: family files by year, members by member id
// (the last of one id replaces the others, as its store does), records 22 then 23.
Sha256Digest DigestOfRows(int64_t account, const ClientRows& rows) {
  ClientHash hash(account);
  for (const auto& [key, record] : rows.directory) {
    if (key == account) hash.Directory(record.bytes, KXDBREC_SIZE);
  }
  std::vector<const ClientRows::Family*> families;
  for (const ClientRows::Family& family : rows.families) {
    if (family.account == account) families.push_back(&family);
  }
  std::sort(families.begin(), families.end(), [](const auto* a, const auto* b) {
    return a->year < b->year;
  });
  for (const ClientRows::Family* family : families) hash.Family(family->year);
  std::vector<std::vector<const ClientRows::Member*>> members(families.size());
  for (size_t f = 0; f < families.size(); ++f) {
    auto& list = members[f];
    for (const ClientRows::Member& member : families[f]->members) list.push_back(&member);
    std::stable_sort(list.begin(), list.end(), [](const auto* a, const auto* b) {
      return a->memberId < b->memberId;
    });
    // Of members with one id, the last stored is the one the database keeps.
    std::vector<const ClientRows::Member*> kept;
    for (const ClientRows::Member* member : list) {
      if (!kept.empty() && kept.back()->memberId == member->memberId) {
        kept.back() = member;
      } else {
        kept.push_back(member);
      }
    }
    list.swap(kept);
  }
  for (size_t f = 0; f < families.size(); ++f) {
    for (const ClientRows::Member* m : members[f]) {
      hash.Row('M', {families[f]->year, m->memberId, m->identifier}, m->perm.data(), Size(m->perm));
    }
  }
  for (size_t f = 0; f < families.size(); ++f) {
    for (const ClientRows::Member* m : members[f]) {
      hash.Row('R',
               {families[f]->year, m->memberId, kxwhost::kMemberRecordLater},
               m->rec22.data(),
               Size(m->rec22));
      hash.Row('R',
               {families[f]->year, m->memberId, kxwhost::kMemberRecordYearN},
               m->rec23.data(),
               Size(m->rec23));
    }
  }
  return hash.Finish();
}

}  // namespace

// The statements of one log, prepared on first use and finalized with it, and the text
// of its last failure.
struct ConversionLog::Statements {
  explicit Statements(sqlite3* connection) : cache(connection) {}
  StatementCache cache;
};

ConversionLog::ConversionLog(CKxDb& db)
    : db_(db), statements_(new (std::nothrow) Statements(HandleOf(db))) {}

ConversionLog::~ConversionLog() { delete statements_; }

bool ConversionLog::Fail(const std::string& what) {
  const std::string failure = statements_ != nullptr ? statements_->cache.LastFailure() : "";
  error_ = what + (failure.empty() ? std::string() : ": " + failure);
  if (statements_ != nullptr) statements_->cache.ClearFailure();
  return false;
}

bool ConversionLog::Present() {
  return OnConnectionOf(db_, [&]() -> bool {
    if (statements_ == nullptr) return false;
    return Statement(statements_->cache, kHasLog).Step() == SQLITE_ROW;
  });
}

bool ConversionLog::Ensure() {
  return OnConnectionOf(db_, [&]() -> bool {
    if (statements_ == nullptr || statements_->cache.Handle() == nullptr)
      return Fail("the database is not open");
    bool present = Present();
    if (present && Statement(statements_->cache, kHasIndex).Step() == SQLITE_ROW) return true;
    WriteScope unit(statements_->cache, "conversion_log");
    if (!unit.Started()) return Fail("cannot create the conversion log");
    if (!present) {
      int version = 0;
      {
        Statement read(statements_->cache, kUserVersion);
        if (read.Step() == SQLITE_ROW) version = static_cast<int>(read.Int(0));
      }
      if (!statements_->cache.Exec(kLogSchema)) {
        return Fail("cannot create the conversion log");
      }
      if (version < kLogUserVersion) {
        std::string raise = "PRAGMA user_version = " + std::to_string(kLogUserVersion);
        if (!statements_->cache.Exec(raise.c_str())) {
          return Fail("cannot create the conversion log");
        }
      }
    }
    if (!statements_->cache.Exec(kIndex) || !unit.Commit()) {
      return Fail("cannot create the conversion log");
    }
    return true;
  });
}

int64_t ConversionLog::StartRun(const LoggedRun& run) {
  return OnConnectionOf(db_, [&]() -> int64_t {
    if (statements_ == nullptr) return Fail("the database is not open"), 0;
    Statement insert(statements_->cache, kInsertRun);
    bool done = insert.Bind(1, run.started)
                    .Bind(2, run.fileName)
                    .Bind(3, run.fileSize)
                    .Bind(4, run.fileSha256)
                    .Bind(5, run.package)
                    .Bind(6, run.hostYear)
                    .Bind(7, run.firstAccount)
                    .Run();
    if (!done) return Fail("cannot record the run in the conversion log"), 0;
    return sqlite3_last_insert_rowid(statements_->cache.Handle());
  });
}

bool InsertLogRow(StatementCache& cache, int64_t run, const LoggedClient& client) {
  {
    Statement insert(cache, kInsertClient);
    insert.Bind(1, run).Bind(2, client.block);
    if (client.account != 0) {
      insert.Bind(3, client.account);
    } else {
      insert.BindNull(3);
    }
    insert.Bind(4, client.sourceAccount)
        .Bind(5, client.name)
        .Bind(6, client.year)
        .Bind(7, client.status);
    if (!client.reason.empty()) {
      insert.Bind(8, client.reason);
    } else {
      insert.BindNull(8);
    }
    if (client.digest) {
      insert.Bind(9, client.digest->data(), static_cast<int>(client.digest->size()));
    } else {
      insert.BindNull(9);
    }
    if (!insert.Run()) return false;
  }
  // A block recorded before keeps its row and its count.
  if (sqlite3_changes(cache.Handle()) == 0) return true;
  return Statement(cache, kCountClient).Bind(1, run).Bind(2, client.status).Run();
}

bool ConversionLog::Insert(int64_t run, const LoggedClient& client) {
  return InsertLogRow(statements_->cache, run, client) ||
         Fail("cannot record client block " + std::to_string(client.block));
}

bool ConversionLog::LogClient(int64_t run, const LoggedClient& client) {
  return LogClients(run, std::vector<LoggedClient>{client});
}

bool ConversionLog::LogClients(int64_t run, const std::vector<LoggedClient>& clients) {
  if (statements_ == nullptr) return Fail("the database is not open");
  if (clients.empty()) return true;
  if (Database* database = DatabaseOf(db_); database != nullptr && database->Writing()) {
    // Written by the batch's writer thread, with the current client's rows when one is
    // open; a failure there loses the batch.
    database->KeepLogRows(run, clients);
    return true;
  }
  WriteScope unit(statements_->cache, "conversion_log");
  if (!unit.Started())
    return Fail("cannot record client block " + std::to_string(clients.front().block));
  for (const LoggedClient& client : clients) {
    if (!Insert(run, client)) return false;
  }
  return unit.Commit() ||
         Fail("cannot record client block " + std::to_string(clients.back().block));
}

bool ConversionLog::FinishRun(int64_t run, std::optional<int> result, int64_t finished) {
  return OnConnectionOf(db_, [&]() -> bool {
    if (statements_ == nullptr) return Fail("the database is not open");
    Statement finish(statements_->cache, kFinishRun);
    finish.Bind(1, run).Bind(2, finished);
    if (result) {
      finish.Bind(3, *result);
    } else {
      finish.BindNull(3);
    }
    if (!finish.Run()) return Fail("cannot record the end of run " + std::to_string(run));
    return true;
  });
}

bool ConversionLog::CountBlocks(int64_t run, const std::string& reason, int64_t* count) {
  return OnConnectionOf(db_, [&]() -> bool {
    if (count == nullptr) return false;
    *count = 0;
    if (statements_ == nullptr) return Fail("the database is not open");
    if (!Present()) return true;
    Statement counted(statements_->cache, kCountReason);
    if (counted.Bind(1, run).Bind(2, reason).Step() != SQLITE_ROW)
      return Fail("cannot read the conversion log");
    *count = counted.Int(0);
    return true;
  });
}

bool ConversionLog::ClientDigest(int64_t account, Sha256Digest* digest) {
  if (statements_ == nullptr || digest == nullptr) return false;
  if (Database* rows = DatabaseOf(db_)) {
    // A client of a batch keeps its rows in memory until it ends: when they are all the
    // client has, the digest is taken from them, else they are written first.
    if (const ClientRows* complete = rows->CompleteRowsOf(account)) {
      *digest = DigestOfRows(account, *complete);
      return true;
    }
    if (!rows->WriteClientRowsNow()) return Fail("cannot store client " + std::to_string(account));
  }
  return OnConnectionOf(db_, [&]() -> bool {
    ClientHash hash(account);
    const std::string unreadable = "cannot read client " + std::to_string(account);
    int rc;
    int count = 0;
    {
      Statement row(statements_->cache, kDigestDirectory);
      row.Bind(1, account);
      while ((rc = row.Step()) == SQLITE_ROW) {
        const unsigned char* bytes = row.Blob(0, &count);
        hash.Directory(bytes, count);
      }
      if (rc != SQLITE_DONE) return Fail(unreadable);
    }
    {
      Statement row(statements_->cache, kDigestFamily);
      row.Bind(1, account);
      while ((rc = row.Step()) == SQLITE_ROW) hash.Family(row.Int(0));
      if (rc != SQLITE_DONE) return Fail(unreadable);
    }
    // Members and member records: three integer columns, then a blob.
    for (auto [sql, tag] : {std::pair{kDigestMember, 'M'}, std::pair{kDigestRecord, 'R'}}) {
      Statement row(statements_->cache, sql);
      row.Bind(1, account);
      while ((rc = row.Step()) == SQLITE_ROW) {
        const unsigned char* bytes = row.Blob(3, &count);
        hash.Row(tag, {row.Int(0), row.Int(1), row.Int(2)}, bytes, count);
      }
      if (rc != SQLITE_DONE) return Fail(unreadable);
    }
    *digest = hash.Finish();
    return true;
  });
}

template <typename BindFn>
bool ConversionLog::FindFirst(const char* sql, BindFn bind, Converted* found) {
  return OnConnectionOf(db_, [&]() -> bool {
    if (statements_ == nullptr) return Fail("the database is not open");
    // Asked for every client of a run: whether the log exists is read once it was seen.
    if (!logSeen_ && !(logSeen_ = Present())) return true;
    int rc;
    {
      Statement find(statements_->cache, sql);
      bind(find);
      rc = find.Step();
      if (rc == SQLITE_ROW) {
        found->account = find.Int(0);
        found->run = find.Int(1);
        found->name = find.Text(2);
        return true;
      }
    }
    if (rc == SQLITE_DONE) return true;
    // The log's tables may have gone since (with a transaction rolled back): then no client
    // was converted before.
    logSeen_ = false;
    const std::string failure = statements_->cache.LastFailure();
    if (!Present()) return statements_->cache.ClearFailure(), true;
    statements_->cache.SetLastFailure(failure);
    return Fail("cannot read the conversion log");
  });
}

bool ConversionLog::FindSameBlock(const std::string& fileSha256, int block, Converted* found) {
  if (found == nullptr) return false;
  *found = Converted{};
  return FindFirst(
      kFindSameBlock, [&](Statement& find) { find.Bind(1, fileSha256).Bind(2, block); }, found);
}

bool ConversionLog::LastStoredBlock(const std::string& fileSha256, int* block) {
  return OnConnectionOf(db_, [&]() -> bool {
    if (block == nullptr) return false;
    *block = 0;
    if (statements_ == nullptr) return Fail("the database is not open");
    if (!Present()) return true;
    Statement last(statements_->cache, kLastStoredBlock);
    if (last.Bind(1, fileSha256).Step() != SQLITE_ROW)
      return Fail("cannot read the conversion log");
    *block = static_cast<int>(last.Int(0));  // NULL (no row) reads as 0
    return true;
  });
}

bool ConversionLog::FindSameClient(const std::string& packageCode, const std::string& sourceAccount,
                                   int year, const std::string& name, Converted* found) {
  if (found == nullptr) return false;
  *found = Converted{};
  if (sourceAccount.empty() || packageCode.empty()) return true;
  return FindFirst(
      kFindSameClient,
      [&](Statement& find) {
        find.Bind(1, sourceAccount).Bind(2, year).Bind(3, packageCode).Bind(4, name);
      },
      found);
}

bool ConversionLog::ListRuns(std::vector<LoggedRun>* runs) {
  return OnConnectionOf(db_, [&]() -> bool {
    if (runs == nullptr) return false;
    runs->clear();
    if (statements_ == nullptr) return Fail("the database is not open");
    if (!Present()) return true;
    Statement list(statements_->cache, kListRuns);
    int rc;
    while ((rc = list.Step()) == SQLITE_ROW) {
      LoggedRun r;
      r.run = list.Int(0);
      r.started = list.Int(1);
      r.finished = list.MaybeInt(2);
      r.fileName = list.Text(3);
      r.fileSize = list.Int(4);
      r.fileSha256 = list.Text(5);
      r.package = list.Text(6);
      r.hostYear = static_cast<int>(list.Int(7));
      r.firstAccount = list.Int(8);
      if (auto result = list.MaybeInt(9)) r.result = static_cast<int>(*result);
      r.undone = list.MaybeInt(10);
      r.stored = list.Int(11);
      r.notStored = list.Int(12);
      runs->push_back(std::move(r));
    }
    return rc == SQLITE_DONE || Fail("cannot read the conversion log");
  });
}

bool ConversionLog::RunClients(int64_t run, std::vector<LoggedClient>* clients) {
  return OnConnectionOf(db_, [&]() -> bool {
    if (clients == nullptr) return false;
    clients->clear();
    if (statements_ == nullptr) return Fail("the database is not open");
    if (!Present()) return true;
    Statement list(statements_->cache, kRunClients);
    list.Bind(1, run);
    int rc;
    while ((rc = list.Step()) == SQLITE_ROW) {
      LoggedClient c;
      c.block = static_cast<int>(list.Int(0));
      c.account = list.Int(1);  // 0 for NULL: not stored
      c.sourceAccount = list.Text(2);
      c.name = list.Text(3);
      c.year = static_cast<int>(list.Int(4));
      c.status = list.Text(5);
      c.reason = list.Text(6);
      clients->push_back(std::move(c));
    }
    return rc == SQLITE_DONE || Fail("cannot read the conversion log");
  });
}

UndoOutcome ConversionLog::Undo(int64_t run, int64_t now) {
  return OnConnectionOf(db_, [&]() -> UndoOutcome {
    UndoOutcome outcome;
    auto failed = [&](const std::string& what) {
      Fail(what);
      outcome.result = UndoOutcome::Result::Failed;
      outcome.accounts.clear();
      outcome.error = error_;
      return outcome;
    };
    if (statements_ == nullptr || statements_->cache.Handle() == nullptr)
      return failed("the database is not open");
    if (!Present()) return outcome.result = UndoOutcome::Result::NoSuchRun, outcome;
    if (sqlite3_get_autocommit(statements_->cache.Handle()) == 0)
      return failed("a run cannot be undone inside a transaction");
    WriteScope unit(statements_->cache, "conversion_log");
    if (!unit.Started()) return failed("cannot start the undo");
    {
      Statement state(statements_->cache, kRunUndone);
      int rc = state.Bind(1, run).Step();
      if (rc == SQLITE_DONE) return outcome.result = UndoOutcome::Result::NoSuchRun, outcome;
      if (rc != SQLITE_ROW) return failed("cannot read the conversion log");
      if (!state.IsNull(0)) return outcome.result = UndoOutcome::Result::AlreadyUndone, outcome;
    }
    std::vector<std::pair<int64_t, std::vector<unsigned char>>> stored;
    {
      Statement list(statements_->cache, kRunStored);
      list.Bind(1, run);
      int rc;
      while ((rc = list.Step()) == SQLITE_ROW) {
        int count = 0;
        const unsigned char* bytes = list.Blob(1, &count);
        stored.emplace_back(
            list.Int(0), std::vector<unsigned char>(bytes, bytes + (bytes != nullptr ? count : 0)));
      }
      if (rc != SQLITE_DONE) return failed("cannot read the conversion log");
    }
    for (const auto& [account, logged] : stored) {
      Sha256Digest current{};
      if (!ClientDigest(account, &current))
        return failed("cannot read client " + std::to_string(account));
      if (logged.size() != current.size() ||
          std::memcmp(logged.data(), current.data(), logged.size()) != 0) {
        outcome.accounts.push_back(account);
      }
    }
    if (!outcome.accounts.empty()) return outcome.result = UndoOutcome::Result::Changed, outcome;
    for (const auto& entry : stored) {
      for (const char* sql : kRemoveClient) {
        if (!Statement(statements_->cache, sql).Bind(1, entry.first).Run()) {
          return failed("cannot remove client " + std::to_string(entry.first));
        }
      }
      outcome.accounts.push_back(entry.first);
    }
    if (!Statement(statements_->cache, kMarkUndone).Bind(1, run).Bind(2, now).Run() ||
        !unit.Commit()) {
      return failed("cannot mark run " + std::to_string(run) + " undone");
    }
    outcome.result = UndoOutcome::Result::Undone;
    return outcome;
  });
}

}  // namespace kxwflat
