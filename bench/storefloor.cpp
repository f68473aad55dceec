// The storage floors: a plain SQLite program that writes the rows a conversion stored
// (read beforehand from its database) into a fresh database of the same schema, each row
// once, with prepared statements, in one write transaction committed at least once a
// second, once the client rows since the last commit reach 8 MB (less on a disk nearly
// full), and at the end, as kxwflat's batch commits. The connection is set as kxwflat
// sets a conversion's: the new file made with its schema without a journal and without
// syncs, switched to the write-ahead log and synced once with its folder; then
// synchronous=FULL, temp_store=MEMORY (savepoint journals in memory, not in temporary
// files) and a busy timeout of 10 s.
//
// The matched floor writes as a conversion batch must: a savepoint per client, and the
// conversion log's rows where t3xfer convert writes them (the run's row committed before
// the first client, each block's row with the run's count, a stored client's with its
// digest in the client's savepoint, the run's end after the last). No conversion can
// store its clients and their log faster on this disk. With --minimal only the client
// rows are written, without savepoints: what storing the clients costs at the least.
// Prints "clients seconds" on standard error.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using Blob = std::vector<unsigned char>;

// Binds bytes as a blob, an empty one as a zero-length blob (the columns are NOT NULL).
void BindBlob(sqlite3_stmt* s, int index, const Blob& bytes) {
  // SQLITE_STATIC means that SQLite keeps the pointer and makes no copy, so the bytes must outlive
  // the step. An empty vector may have a null data pointer, which SQLite would bind as NULL.
  sqlite3_bind_blob(s,
                    index,
                    bytes.empty() ? "" : static_cast<const void*>(bytes.data()),
                    static_cast<int>(bytes.size()),
                    SQLITE_STATIC);
}

// The account is not kept here: it is the key of the map that holds the client, and is bound again
// on writing.
struct MemberRow {
  int64_t year, memberId, identifier;
  Blob perm;
};
struct RecordRow {
  int64_t year, memberId, recordNo;
  Blob data;
};
// A row of conversion_client, its columns in the table's order.
struct LogRow {
  int64_t block;
  // The flags keep NULL apart from zero or empty, since the column readers return the same value
  // for both.
  bool hasAccount;
  int64_t account;
  std::string sourceAccount, name;
  int64_t year;
  std::string status;
  bool hasReason;
  std::string reason;
  bool hasDigest;
  Blob digest;
};
// The run's row of conversion_run, as it was when the run started.
struct RunRow {
  int64_t started, fileSize, hostYear, firstAccount;
  std::string fileName, fileSha256, package;
};
// One client's rows from the four client tables, gathered under its account.
struct ClientRows {
  Blob directory;
  std::vector<int64_t> familyYears;
  std::vector<MemberRow> members;
  std::vector<RecordRow> records;
};

// The text is fetched before its length, because sqlite3_column_bytes reports the size of the
// converted form. NULL becomes an empty string.
std::string TextOf(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return text != nullptr
             ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column)))
             : "";
}

// A NULL or zero-length column gives a null pointer and length 0, hence an empty vector.
Blob BlobOf(sqlite3_stmt* stmt, int column) {
  const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
  return Blob(data, data + sqlite3_column_bytes(stmt, column));
}

// Three codes count as success because callers pass results of different kinds: sqlite3_exec ends
// with OK, a step with DONE or ROW.
bool Check(sqlite3* db, int rc, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
  std::fprintf(stderr, "kxw_storefloor: %s: %s\n", what, sqlite3_errmsg(db));
  return false;
}

// Every client row of the source database, by account (the family number).
// And the conversion log's rows of its (one) run, by block.
bool ReadClients(const char* path, std::map<int64_t, ClientRows>* clients, std::string* schema,
                 RunRow* run, std::vector<LogRow>* log) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return false;
  sqlite3_stmt* s = nullptr;
  // In descending order "table" comes before "index", so an index among these names is created
  // after its table. The stored SQL has no closing semicolon, so one is added to let the whole
  // text run in a single sqlite3_exec.
  sqlite3_prepare_v2(db,
                     "SELECT sql FROM sqlite_master WHERE name IN "
                     "('client_directory','family_file','member','member_record','conversion_run',"
                     "'conversion_client','conversion_client_source') ORDER BY type DESC",
                     -1,
                     &s,
                     nullptr);
  while (sqlite3_step(s) == SQLITE_ROW)
    *schema += std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) + ";\n";
  sqlite3_finalize(s);
  // Indexing the map creates the entry when an account is first seen, here or in the queries
  // below, so the tables may be read in any order.
  sqlite3_prepare_v2(db, "SELECT account, record FROM client_directory", -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW)
    (*clients)[sqlite3_column_int64(s, 0)].directory = BlobOf(s, 1);
  sqlite3_finalize(s);
  sqlite3_prepare_v2(db, "SELECT account, year FROM family_file", -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW)
    (*clients)[sqlite3_column_int64(s, 0)].familyYears.push_back(sqlite3_column_int64(s, 1));
  sqlite3_finalize(s);
  sqlite3_prepare_v2(
      db, "SELECT account, year, member_id, identifier, perm_record FROM member", -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) {
    (*clients)[sqlite3_column_int64(s, 0)].members.push_back({sqlite3_column_int64(s, 1),
                                                              sqlite3_column_int64(s, 2),
                                                              sqlite3_column_int64(s, 3),
                                                              BlobOf(s, 4)});
  }
  sqlite3_finalize(s);
  sqlite3_prepare_v2(
      db, "SELECT account, year, member_id, record_no, data FROM member_record", -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) {
    (*clients)[sqlite3_column_int64(s, 0)].records.push_back({sqlite3_column_int64(s, 1),
                                                              sqlite3_column_int64(s, 2),
                                                              sqlite3_column_int64(s, 3),
                                                              BlobOf(s, 4)});
  }
  sqlite3_finalize(s);
  sqlite3_prepare_v2(
      db,
      "SELECT started, file_name, file_size, file_sha256, package, host_year, first_account "
      "FROM conversion_run ORDER BY run LIMIT 1",
      -1,
      &s,
      nullptr);
  const bool hasRun = sqlite3_step(s) == SQLITE_ROW;
  // The values follow the order of RunRow's fields, numbers first and then strings, not the order
  // of the SELECT; hence columns 0, 2, 5, 6, 1, 3, 4.
  if (hasRun) {
    *run = {sqlite3_column_int64(s, 0),
            sqlite3_column_int64(s, 2),
            sqlite3_column_int64(s, 5),
            sqlite3_column_int64(s, 6),
            TextOf(s, 1),
            TextOf(s, 3),
            TextOf(s, 4)};
  }
  sqlite3_finalize(s);
  sqlite3_prepare_v2(db,
                     "SELECT block, account, source_account, name, year, status, reason, digest "
                     "FROM conversion_client ORDER BY run, block",
                     -1,
                     &s,
                     nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) {
    // Braced initialisers are evaluated left to right, so each column's type is asked before its
    // value is read. SQLite leaves the type undefined once a conversion has taken place.
    log->push_back({sqlite3_column_int64(s, 0),
                    sqlite3_column_type(s, 1) != SQLITE_NULL,
                    sqlite3_column_int64(s, 1),
                    TextOf(s, 2),
                    TextOf(s, 3),
                    sqlite3_column_int64(s, 4),
                    TextOf(s, 5),
                    sqlite3_column_type(s, 6) != SQLITE_NULL,
                    TextOf(s, 6),
                    sqlite3_column_type(s, 7) != SQLITE_NULL,
                    BlobOf(s, 7)});
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  // An empty log is accepted: the clients are then written without log rows.
  return !clients->empty() && !schema->empty() && hasRun;
}

class Writer {
 public:
  explicit Writer(sqlite3* db) : db_(db) {
    const char* sql[] = {
        "INSERT INTO client_directory (account, record) VALUES (?1, ?2)",
        "INSERT INTO family_file (account, year) VALUES (?1, ?2)",
        "INSERT INTO member (account, year, member_id, identifier, perm_record) VALUES (?1, ?2, ?3, ?4, ?5)",
        "INSERT INTO member_record (account, year, member_id, record_no, data) VALUES (?1, ?2, ?3, ?4, ?5)",
        "BEGIN IMMEDIATE",
        "COMMIT",
        "SAVEPOINT client",
        "RELEASE client",
        "INSERT INTO conversion_run (started, file_name, file_size, file_sha256, package, host_year, "
        "first_account) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        "INSERT INTO conversion_client (run, block, account, source_account, name, year, status, reason, digest) "
        "VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        "UPDATE conversion_run SET stored = stored + (?1 = 'stored'), not_stored = not_stored + (?1 <> 'stored') "
        "WHERE run = 1",
        "UPDATE conversion_run SET finished = ?1, result = 0 WHERE run = 1"};
    for (int i = 0; i < kStatements; ++i)
      sqlite3_prepare_v3(db_, sql[i], -1, SQLITE_PREPARE_PERSISTENT, &stmt_[i], nullptr);
  }
  ~Writer() {
    for (sqlite3_stmt* s : stmt_) sqlite3_finalize(s);
  }
  bool Run(int which) {
    const int rc = sqlite3_step(stmt_[which]);
    sqlite3_reset(stmt_[which]);
    return Check(db_, rc, "step");
  }
  bool StartRun(const RunRow& run) {
    sqlite3_stmt* s = stmt_[kRun];
    sqlite3_bind_int64(s, 1, run.started);
    sqlite3_bind_text(
        s, 2, run.fileName.data(), static_cast<int>(run.fileName.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 3, run.fileSize);
    sqlite3_bind_text(
        s, 4, run.fileSha256.data(), static_cast<int>(run.fileSha256.size()), SQLITE_STATIC);
    sqlite3_bind_text(
        s, 5, run.package.data(), static_cast<int>(run.package.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 6, run.hostYear);
    sqlite3_bind_int64(s, 7, run.firstAccount);
    return Run(kRun);
  }
  bool FinishRun(int64_t finished) {
    sqlite3_bind_int64(stmt_[kFinish], 1, finished);
    return Run(kFinish);
  }
  // A block's row of the log, and the run's count of it.
  bool Logged(const LogRow& row) {
    sqlite3_stmt* s = stmt_[kLog];
    sqlite3_bind_int64(s, 1, row.block);
    if (row.hasAccount) sqlite3_bind_int64(s, 2, row.account);
    sqlite3_bind_text(
        s, 3, row.sourceAccount.data(), static_cast<int>(row.sourceAccount.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 4, row.name.data(), static_cast<int>(row.name.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 5, row.year);
    sqlite3_bind_text(s, 6, row.status.data(), static_cast<int>(row.status.size()), SQLITE_STATIC);
    if (row.hasReason)
      sqlite3_bind_text(
          s, 7, row.reason.data(), static_cast<int>(row.reason.size()), SQLITE_STATIC);
    if (row.hasDigest) BindBlob(s, 8, row.digest);
    bool ok = Run(kLog);
    sqlite3_clear_bindings(s);
    sqlite3_bind_text(
        stmt_[kCount], 1, row.status.data(), static_cast<int>(row.status.size()), SQLITE_STATIC);
    return ok && Run(kCount);
  }
  // A stored client: its rows and its log row in its savepoint; without a savepoint (and
  // without a log row) for the minimal floor.
  bool Client(int64_t account, const ClientRows& rows, const LogRow* logged, bool savepoint) {
    bool ok = !savepoint || Run(kSavepoint);
    sqlite3_stmt* s = stmt_[kDirectory];
    sqlite3_bind_int64(s, 1, account);
    BindBlob(s, 2, rows.directory);
    ok = ok && Run(kDirectory);
    for (int64_t year : rows.familyYears) {
      s = stmt_[kFamily];
      sqlite3_bind_int64(s, 1, account);
      sqlite3_bind_int64(s, 2, year);
      ok = ok && Run(kFamily);
    }
    for (const MemberRow& m : rows.members) {
      s = stmt_[kMember];
      sqlite3_bind_int64(s, 1, account);
      sqlite3_bind_int64(s, 2, m.year);
      sqlite3_bind_int64(s, 3, m.memberId);
      sqlite3_bind_int64(s, 4, m.identifier);
      BindBlob(s, 5, m.perm);
      ok = ok && Run(kMember);
    }
    for (const RecordRow& r : rows.records) {
      s = stmt_[kRecord];
      sqlite3_bind_int64(s, 1, account);
      sqlite3_bind_int64(s, 2, r.year);
      sqlite3_bind_int64(s, 3, r.memberId);
      sqlite3_bind_int64(s, 4, r.recordNo);
      BindBlob(s, 5, r.data);
      ok = ok && Run(kRecord);
    }
    if (logged != nullptr) ok = ok && Logged(*logged);
    return ok && (!savepoint || Run(kRelease));
  }

  // Positions in the SQL list and in stmt_. kStatements must stay last, since it gives the number
  // of statements.
  enum {
    kDirectory,
    kFamily,
    kMember,
    kRecord,
    kBegin,
    kCommit,
    kSavepoint,
    kRelease,
    kRun,
    kLog,
    kCount,
    kFinish,
    kStatements
  };

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_[kStatements] = {};
};

// Makes a file (or, with folder, a folder's entries) durable.
bool Sync(const std::string& path, bool folder) {
  const int fd = open(path.c_str(), folder ? O_RDONLY | O_DIRECTORY : O_RDWR);
  const bool synced = fd >= 0 && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  if (!synced)
    std::fprintf(
        stderr, "kxw_storefloor: cannot sync %s: %s\n", path.c_str(), std::strerror(errno));
  return synced;
}

// The folder that holds path.
std::string FolderOf(const char* path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// How many bytes of client rows a commit may hold at most, as kxwflat's batch counts
// them: 8 MB, or an eighth of the room left on the disk down to 64 KB.
int64_t CommitBytes(const std::string& folder) {
  constexpr int64_t kMost = int64_t{8} << 20;
  constexpr int64_t kLeast = int64_t{64} << 10;
  struct statvfs fs {};
  if (statvfs(folder.c_str(), &fs) != 0) return kMost;
  const auto room = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
  return std::clamp(room / 8, kLeast, kMost);
}

// The bytes of a client's rows towards that limit: each row's blob and 24 bytes of keys
// (the family files' rows are not counted, as in kxwflat).
int64_t RowBytes(const ClientRows& rows) {
  constexpr int64_t kRowKeyBytes = 24;
  int64_t bytes = static_cast<int64_t>(rows.directory.size()) + kRowKeyBytes;
  for (const MemberRow& m : rows.members)
    bytes += static_cast<int64_t>(m.perm.size()) + kRowKeyBytes;
  for (const RecordRow& r : rows.records)
    bytes += static_cast<int64_t>(r.data.size()) + kRowKeyBytes;
  return bytes;
}

// Creates the fresh database with the schema and opens it for the run, with kxwflat's
// settings (Database::Open and Database::CreateWhole; the connection without SQLite's
// mutex, as kxwflat's OpenConnection opens it).
sqlite3* Create(const char* path, const std::string& folder, const std::string& schema) {
  sqlite3* db = nullptr;
  const std::string made = "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN IMMEDIATE;" +
                           schema + "COMMIT; PRAGMA journal_mode=WAL;";
  const bool ok =
      Check(
          db,
          sqlite3_open_v2(
              path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr),
          "open") &&
      Check(db, sqlite3_exec(db, made.c_str(), nullptr, nullptr, nullptr), "schema") &&
      Sync(path, false) && Sync(folder, true) &&
      Check(
          db,
          sqlite3_exec(
              db, "PRAGMA synchronous=FULL; PRAGMA temp_store=MEMORY;", nullptr, nullptr, nullptr),
          "pragma") &&
      Check(db, sqlite3_busy_timeout(db, 10000), "busy timeout");
  if (ok) return db;
  sqlite3_close(db);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const bool minimal = argc == 4 && std::strcmp(argv[1], "--minimal") == 0;
  if (argc != 3 && !minimal) {
    std::fprintf(stderr, "usage: kxw_storefloor [--minimal] CONVERTED.db FRESH.db\n");
    return 2;
  }
  // As in kxwflat's OpenConnection: SQLite's count of its memory off before it starts.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  const char* source = argv[argc - 2];
  const char* fresh = argv[argc - 1];
  std::map<int64_t, ClientRows> clients;
  std::string schema;
  RunRow run;
  std::vector<LogRow> log;
  if (!ReadClients(source, &clients, &schema, &run, &log)) {
    std::fprintf(stderr, "kxw_storefloor: no clients in %s\n", source);
    return 1;
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const std::string folder = FolderOf(fresh);
  sqlite3* db = Create(fresh, folder, schema);
  if (db == nullptr) return 1;
  bool ok = true;
  {
    Writer writer(db);
    ok = minimal ||
         (writer.Run(Writer::kBegin) && writer.StartRun(run) && writer.Run(Writer::kCommit));
    ok = ok && writer.Run(Writer::kBegin);
    auto lastCommit = Clock::now();
    int64_t pendingBytes = 0;
    int64_t commitBytes = CommitBytes(folder);
    auto commitWhenDue = [&] {
      if (ok &&
          (Clock::now() - lastCommit >= std::chrono::seconds(1) || pendingBytes >= commitBytes)) {
        ok = writer.Run(Writer::kCommit) && writer.Run(Writer::kBegin);
        lastCommit = Clock::now();
        pendingBytes = 0;
        commitBytes = CommitBytes(folder);
      }
    };
    // The blocks in their order: a stored one with its client, any other on its own (in
    // the minimal floor, the stored clients alone).
    std::map<int64_t, const ClientRows*> unlogged;
    for (const auto& [account, rows] : clients) unlogged.emplace(account, &rows);
    for (const LogRow& row : log) {
      auto client = row.hasAccount ? unlogged.find(row.account) : unlogged.end();
      if (client != unlogged.end()) {
        ok =
            ok && writer.Client(client->first, *client->second, minimal ? nullptr : &row, !minimal);
        pendingBytes += RowBytes(*client->second);
        unlogged.erase(client);
      } else if (!minimal) {
        ok = ok && writer.Logged(row);
      }
      commitWhenDue();
    }
    for (const auto& [account, rows] : unlogged) {
      ok = ok && writer.Client(account, *rows, nullptr, !minimal);
      pendingBytes += RowBytes(*rows);
      commitWhenDue();
    }
    if (!minimal) ok = ok && writer.FinishRun(static_cast<int64_t>(std::time(nullptr)));
    ok = ok && writer.Run(Writer::kCommit);
  }
  sqlite3_close(db);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!ok) return 1;
  std::fprintf(stderr, "%zu %.6f\n", clients.size(), seconds);
  return 0;
}
