// The schema of a client database: a new database gets it, and an existing one is
// accepted only when it holds exactly the client tables (and, if any, the conversion
// log's tables as the log creates them).
#include "Database.h"
#include "LogSchema.h"

#include <string>
#include <vector>

namespace kxwflat {

// The schema, created as written; an existing database must hold exactly these tables
// with exactly these columns, types, NOT NULL constraints and primary keys, and may also
// hold the two tables of the conversion log, exactly as the log creates them.
const char* const kClientSchema = R"(CREATE TABLE client_directory (
  account INTEGER PRIMARY KEY,   -- the account number
  record  BLOB NOT NULL          -- the 90-byte KxDbRec_t as last stored
);
CREATE TABLE family_file (
  account INTEGER NOT NULL,      -- the family number
  year    INTEGER NOT NULL,
  PRIMARY KEY (account, year)
);
CREATE TABLE member (
  account     INTEGER NOT NULL,  -- the family number
  year        INTEGER NOT NULL,
  member_id   INTEGER NOT NULL,
  identifier  INTEGER NOT NULL,  -- the member's identifier word
  perm_record BLOB NOT NULL,     -- the permanent record (fixed record + client image)
  PRIMARY KEY (account, year, member_id)
);
CREATE TABLE member_record (
  account   INTEGER NOT NULL,
  year      INTEGER NOT NULL,
  member_id INTEGER NOT NULL,
  record_no INTEGER NOT NULL,    -- 22, 23, ...
  data      BLOB NOT NULL,
  PRIMARY KEY (account, year, member_id, record_no)
);)";

namespace {

// Every column of every table of a connection, one text each: "table.column TYPE
// not-null key-position", in table and column order. Two databases hold the same schema
// when these lists are equal.
constexpr const char* kDescribeSchema =
    "SELECT m.name || '.' || p.name || ' ' || upper(p.type) || ' ' || p.\"notnull\" || ' ' || p.pk "
    "FROM sqlite_master AS m JOIN pragma_table_info(m.name) AS p "
    "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY m.name, p.cid";

// The first column of every row of sql, as texts; *rc is SQLITE_OK or the error.
std::vector<std::string> Strings(sqlite3* db, const char* sql, int* rc) {
  std::vector<std::string> out;
  sqlite3_stmt* stmt = nullptr;
  *rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (*rc != SQLITE_OK) return out;
  while ((*rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    out.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
  }
  if (*rc == SQLITE_DONE) *rc = SQLITE_OK;
  sqlite3_finalize(stmt);
  return out;
}

// The descriptions of the schema as this library creates it, without and with the tables
// of the conversion log, made once in one database in memory (the log's tables added to
// the client tables after the first description); empty where that failed.
struct ExpectedDescriptions {
  std::vector<std::string> clients;
  std::vector<std::string> logged;
};
ExpectedDescriptions DescribeExpected() {
  ExpectedDescriptions out;
  sqlite3* db = nullptr;
  int rc = OpenConnection(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (rc == SQLITE_OK && sqlite3_exec(db, kClientSchema, nullptr, nullptr, nullptr) == SQLITE_OK) {
    out.clients = Strings(db, kDescribeSchema, &rc);
    if (rc == SQLITE_OK && sqlite3_exec(db, kLogSchema, nullptr, nullptr, nullptr) == SQLITE_OK) {
      out.logged = Strings(db, kDescribeSchema, &rc);
    }
  }
  sqlite3_close(db);
  return out;
}

// True when found describes the schema as this library creates it, with or without the
// tables of the conversion log (both of them, exactly as created).
bool ExpectedSchema(const std::vector<std::string>& found) {
  static const ExpectedDescriptions expected = DescribeExpected();
  return !expected.clients.empty() && !expected.logged.empty() &&
         (found == expected.clients || found == expected.logged);
}

}  // namespace

bool Database::CheckSchema(const std::string& path, KxDbMode mode) {
  if (madeWhole_) return true;
  int rc = SQLITE_OK;
  std::vector<std::string> found = Strings(db_, kDescribeSchema, &rc);
  if (IsBusy(rc)) return FailHeld(path);
  if (rc == SQLITE_CANTOPEN || rc == SQLITE_READONLY || (rc & 0xFF) == SQLITE_IOERR) {
    return Fail("cannot read database " + Quoted(path) + ": " + sqlite3_errstr(rc));
  }
  if (rc != SQLITE_OK)
    return Fail(Quoted(path) + " is not a database (" + sqlite3_errstr(rc) + ")");
  if (found.empty()) {
    if (mode == KxDbMode::ReadOnly)
      return Fail(Quoted(path) + " is an empty database, not a client database");
    return CreateSchema(path);
  }
  // Column names, types, NOT NULL and primary keys all count: with another key, storing
  // would add rows where it must replace them.
  if (!ExpectedSchema(found)) {
    return Fail(Quoted(path) + " is a database of another schema, not a client database");
  }
  return true;
}

bool Database::CreateSchema(const std::string& path) {
  // The file is looked at again under the write lock: another program that opened the
  // same new file at the same time may have created the schema meanwhile.
  auto failed = [&](const std::string& why) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return Fail("cannot create the client database " + Quoted(path) + ": " + why);
  };
  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (IsBusy(rc)) return FailHeld(path);
  if (rc != SQLITE_OK) return failed(sqlite3_errmsg(db_));
  std::vector<std::string> found = Strings(db_, kDescribeSchema, &rc);
  if (rc != SQLITE_OK) return failed(sqlite3_errmsg(db_));
  if (!found.empty()) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (!ExpectedSchema(found))
      return Fail(Quoted(path) + " is a database of another schema, not a client database");
    return true;
  }
  if (sqlite3_exec(
          db_, (std::string(kClientSchema) + "COMMIT;").c_str(), nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    return failed(sqlite3_errmsg(db_));
  }
  return true;
}

}  // namespace kxwflat
