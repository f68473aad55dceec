// The SQLite connection behind kxwflat: opening a database file and checking (or
// creating) its schema, the prepared statements of the client directory and the family
// files, and transactions. Every value reaches SQL through bound parameters only.
#ifndef KXWFLAT_DATABASE_H
#define KXWFLAT_DATABASE_H

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kxwflat/kxwflat.h"

namespace kxwflat {

// The statements kxwflat runs, prepared once per connection.
enum class Stmt {
  DirectoryHas,
  DirectoryStore,
  DirectoryList,
  DirectoryMax,
  FamilyHas,
  FamilyStore,
  FamilyYears,
  MemberList,
  MemberStore,
  RecordList,
  RecordStore,
  Begin,
  Commit,
  Rollback,
  Count
};

// One open database file. Lives as long as its CKxDb.
class Database {
 public:
  Database() = default;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens path; on failure Ok() is false and ErrorText() says why. Nothing is written to
  // a file that is refused.
  void Open(const char* path, KxDbMode mode);
  bool Ok() const { return db_ != nullptr; }
  const std::string& ErrorText() const { return error_; }

  // The prepared statement, reset and with its bindings cleared; null when not open.
  sqlite3_stmt* Get(Stmt which);

  // Counts a failed store; gives SQLite's reason for the report.
  const char* StoreFailed();
  int StoreFailures() const { return storeFailures_; }
  void SetBusyTimeout(int milliseconds) { sqlite3_busy_timeout(db_, milliseconds); }
  // The connection, for the conversion log's own statements; null when not open.
  sqlite3* Handle() const { return db_; }

 private:
  bool Connect(const std::string& path, KxDbMode mode, bool exists);
  bool CheckSchema(const std::string& path, KxDbMode mode);
  bool CheckWritable(const std::string& path);
  bool CreateSchema(const std::string& path);
  bool Fail(const std::string& text);

  sqlite3* db_ = nullptr;
  std::string error_;
  int storeFailures_ = 0;
  sqlite3_stmt* statements_[static_cast<int>(Stmt::Count)] = {};
};

// A statement in use: binds parameters, steps, reads columns, and resets on destruction.
class Query {
 public:
  Query(Database& db, Stmt which) : stmt_(db.Get(which)) {}
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  bool Valid() const { return stmt_ != nullptr; }
  Query& Bind(int index, int64_t value);
  Query& Bind(int index, const std::vector<unsigned char>& bytes);
  Query& Bind(int index, const void* bytes, int count);
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();
  // Steps to the end; true when the statement completed.
  bool Run();
  int64_t Int(int column) const;
  std::vector<unsigned char> Blob(int column) const;

 private:
  sqlite3_stmt* stmt_;
};

// One transaction: Begin in the constructor, rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool Started() const { return started_; }
  bool Commit();

 private:
  Database& db_;
  bool started_;
  bool done_ = false;
};

}  // namespace kxwflat

// CKxDb's private state: its connection and the records it handed out.
struct CKxDb::Impl {
  kxwflat::Database db;
  // Every record made, committed or not, by account: a made account is never made again.
  std::unordered_map<int64_t, std::unique_ptr<CKxDbRec>> records;
};

#endif
