// The storage floor: a plain SQLite program that writes the rows a conversion stored
// (read beforehand from its database) into a fresh database of the same schema, each row
// once, with prepared statements, in the transactions a conversion batch uses: one write
// transaction with a savepoint per client, committed at least once a second and at the
// end, journal mode WAL, synchronous=FULL. No conversion can store its clients faster
// on this disk. Prints "clients seconds" on standard error.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using Blob = std::vector<unsigned char>;

struct MemberRow {
  int64_t year, memberId, identifier;
  Blob perm;
};
struct RecordRow {
  int64_t year, memberId, recordNo;
  Blob data;
};
struct ClientRows {
  Blob directory;
  std::vector<int64_t> familyYears;
  std::vector<MemberRow> members;
  std::vector<RecordRow> records;
};

Blob BlobOf(sqlite3_stmt* stmt, int column) {
  const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
  return Blob(data, data + sqlite3_column_bytes(stmt, column));
}

bool Check(sqlite3* db, int rc, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
  std::fprintf(stderr, "kxw_storefloor: %s: %s\n", what, sqlite3_errmsg(db));
  return false;
}

// Every client row of the source database, by account (the family number).
bool ReadClients(const char* path, std::map<int64_t, ClientRows>* clients, std::string* schema) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return false;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT sql FROM sqlite_master WHERE type='table' AND name IN "
                     "('client_directory','family_file','member','member_record')",
                     -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) *schema += std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) + ";\n";
  sqlite3_finalize(s);
  sqlite3_prepare_v2(db, "SELECT account, record FROM client_directory", -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) (*clients)[sqlite3_column_int64(s, 0)].directory = BlobOf(s, 1);
  sqlite3_finalize(s);
  sqlite3_prepare_v2(db, "SELECT account, year FROM family_file", -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) (*clients)[sqlite3_column_int64(s, 0)].familyYears.push_back(sqlite3_column_int64(s, 1));
  sqlite3_finalize(s);
  sqlite3_prepare_v2(db, "SELECT account, year, member_id, identifier, perm_record FROM member", -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) {
    (*clients)[sqlite3_column_int64(s, 0)].members.push_back(
        {sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2), sqlite3_column_int64(s, 3), BlobOf(s, 4)});
  }
  sqlite3_finalize(s);
  sqlite3_prepare_v2(db, "SELECT account, year, member_id, record_no, data FROM member_record", -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) {
    (*clients)[sqlite3_column_int64(s, 0)].records.push_back(
        {sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2), sqlite3_column_int64(s, 3), BlobOf(s, 4)});
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return !clients->empty() && !schema->empty();
}

class Writer {
 public:
  explicit Writer(sqlite3* db) : db_(db) {
    const char* sql[] = {
        "INSERT INTO client_directory (account, record) VALUES (?1, ?2)",
        "INSERT INTO family_file (account, year) VALUES (?1, ?2)",
        "INSERT INTO member (account, year, member_id, identifier, perm_record) VALUES (?1, ?2, ?3, ?4, ?5)",
        "INSERT INTO member_record (account, year, member_id, record_no, data) VALUES (?1, ?2, ?3, ?4, ?5)",
        "BEGIN IMMEDIATE", "COMMIT", "SAVEPOINT client", "RELEASE client"};
    for (int i = 0; i < kCount; ++i) sqlite3_prepare_v3(db_, sql[i], -1, SQLITE_PREPARE_PERSISTENT, &stmt_[i], nullptr);
  }
  ~Writer() {
    for (sqlite3_stmt* s : stmt_) sqlite3_finalize(s);
  }
  bool Run(int which) {
    const int rc = sqlite3_step(stmt_[which]);
    sqlite3_reset(stmt_[which]);
    return Check(db_, rc, "step");
  }
  bool Client(int64_t account, const ClientRows& rows) {
    bool ok = Run(kSavepoint);
    sqlite3_stmt* s = stmt_[kDirectory];
    sqlite3_bind_int64(s, 1, account);
    sqlite3_bind_blob(s, 2, rows.directory.data(), static_cast<int>(rows.directory.size()), SQLITE_STATIC);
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
      sqlite3_bind_blob(s, 5, m.perm.empty() ? "" : static_cast<const void*>(m.perm.data()), static_cast<int>(m.perm.size()), SQLITE_STATIC);
      ok = ok && Run(kMember);
    }
    for (const RecordRow& r : rows.records) {
      s = stmt_[kRecord];
      sqlite3_bind_int64(s, 1, account);
      sqlite3_bind_int64(s, 2, r.year);
      sqlite3_bind_int64(s, 3, r.memberId);
      sqlite3_bind_int64(s, 4, r.recordNo);
      sqlite3_bind_blob(s, 5, r.data.empty() ? "" : static_cast<const void*>(r.data.data()), static_cast<int>(r.data.size()), SQLITE_STATIC);
      ok = ok && Run(kRecord);
    }
    return ok && Run(kRelease);
  }

  enum { kDirectory, kFamily, kMember, kRecord, kBegin, kCommit, kSavepoint, kRelease, kCount };

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_[kCount] = {};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kxw_storefloor CONVERTED.db FRESH.db\n");
    return 2;
  }
  std::map<int64_t, ClientRows> clients;
  std::string schema;
  if (!ReadClients(argv[1], &clients, &schema)) {
    std::fprintf(stderr, "kxw_storefloor: no clients in %s\n", argv[1]);
    return 1;
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  sqlite3* db = nullptr;
  if (!Check(db, sqlite3_open(argv[2], &db), "open") ||
      !Check(db, sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr), "pragma") ||
      !Check(db, sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr), "schema")) {
    return 1;
  }
  bool ok = true;
  {
    Writer writer(db);
    ok = writer.Run(Writer::kBegin);
    auto lastCommit = Clock::now();
    for (const auto& [account, rows] : clients) {
      ok = ok && writer.Client(account, rows);
      if (ok && Clock::now() - lastCommit >= std::chrono::seconds(1)) {
        ok = writer.Run(Writer::kCommit) && writer.Run(Writer::kBegin);
        lastCommit = Clock::now();
      }
    }
    ok = ok && writer.Run(Writer::kCommit);
  }
  sqlite3_close(db);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!ok) return 1;
  std::fprintf(stderr, "%zu %.6f\n", clients.size(), seconds);
  return 0;
}
