// The statements, write scopes and failure texts of kxwflat's SQL. Every value reaches
// SQL through bound parameters only.
#include "Sql.h"

#include <mutex>

namespace kxwflat {

int OpenConnection(const char* name, sqlite3** db, int flags) {
  static std::once_flag configured;
  // Refused (SQLITE_MISUSE, nothing changed) once SQLite was started.
  std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  // A failed open normally still leaves a handle in *db. The caller passes it to SqlFailureText
  // for the reason and must close it all the same.
  return sqlite3_open_v2(name, db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
}

std::string SqlFailureText(sqlite3* db, int rc) {
  std::string text = db != nullptr ? sqlite3_errmsg(db) : "";
  // "not an error" is SQLite's text for SQLITE_OK, which a connection gives when rc did not come
  // from its latest call. With a null db and SQLITE_BUSY the text starts empty and becomes
  // "database is locked".
  if (text.empty() || text == "not an error") text = sqlite3_errstr(rc);
  return text;
}

void StatementCache::Attach(sqlite3* db) {
  // Finalized while the old connection is still open: sqlite3_close refuses a connection that has
  // statements left, so an owner calls Attach(nullptr) before closing. No Statement may be alive
  // here, because its pointer would dangle.
  for (auto& entry : prepared_) sqlite3_finalize(entry.second);
  prepared_.clear();
  db_ = db;
}

sqlite3_stmt* StatementCache::Get(const char* sql) { return Prepared(sql, true); }

sqlite3_stmt* StatementCache::Prepared(const char* sql, bool note) {
  auto found = prepared_.find(std::string_view(sql));
  // One SQL text means one sqlite3_stmt, so two Statements with the same text must not be in use
  // together: the end of one would reset the other.
  if (found != prepared_.end()) return found->second;
  if (db_ == nullptr) return nullptr;
  sqlite3_stmt* stmt = nullptr;
  // The persistent flag tells SQLite that the statement will be kept for long. The tail is not
  // asked for, so just the first statement of sql is compiled; several in one text need Exec.
  if (int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
      rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    if (note) NoteFailure(rc);
    return nullptr;
  }
  try {
    prepared_.emplace(sql, stmt);
  } catch (...) {
    // The map did not take the statement, so nothing else would finalize it.
    sqlite3_finalize(stmt);
    if (note) NoteFailure(SQLITE_NOMEM);
    return nullptr;
  }
  return stmt;
}

bool StatementCache::Exec(const char* sql) {
  const int rc = db_ != nullptr ? sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) : SQLITE_MISUSE;
  if (rc != SQLITE_OK) NoteFailure(rc);
  return rc == SQLITE_OK;
}

bool StatementCache::RunQuietly(const char* sql) {
  sqlite3_stmt* stmt = Prepared(sql, false);
  if (stmt == nullptr) return false;
  int rc = sqlite3_step(stmt);
  while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
  // An unreset statement could keep its transaction open. The reset returns the step's error
  // again, which rc already holds.
  sqlite3_reset(stmt);
  return rc == SQLITE_DONE;
}

void StatementCache::NoteFailure(int rc) {
  lastFailure_ = SqlFailureText(db_, rc);
  if (onFailure_) onFailure_();
}

Statement::~Statement() {
  if (stmt_ == nullptr) return;
  sqlite3_reset(stmt_);
  // The cached statement outlives this use, and a value bound in place would leave it pointing at
  // bytes the caller may free.
  sqlite3_clear_bindings(stmt_);
}

Statement& Statement::Bind(int index, int64_t value) {
  if (stmt_ != nullptr) sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::BindText(int index, const std::string& text, sqlite3_destructor_type kept) {
  if (stmt_ != nullptr)
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), kept);
  return *this;
}

Statement& Statement::BindBlob(int index, const void* bytes, int count,
                               sqlite3_destructor_type kept) {
  if (stmt_ != nullptr) sqlite3_bind_blob(stmt_, index, count > 0 ? bytes : "", count, kept);
  return *this;
}

Statement& Statement::Bind(int index, const std::string& text) {
  return BindText(index, text, SQLITE_TRANSIENT);
}

Statement& Statement::Bind(int index, const void* bytes, int count) {
  return BindBlob(index, bytes, count, SQLITE_TRANSIENT);
}

Statement& Statement::Bind(int index, const std::vector<unsigned char>& bytes) {
  return Bind(index, bytes.data(), static_cast<int>(bytes.size()));
}

Statement& Statement::BindInPlace(int index, const void* bytes, int count) {
  return BindBlob(index, bytes, count, SQLITE_STATIC);
}

Statement& Statement::BindInPlace(int index, const std::vector<unsigned char>& bytes) {
  return BindInPlace(index, bytes.data(), static_cast<int>(bytes.size()));
}

Statement& Statement::BindInPlace(int index, const std::string& text) {
  return BindText(index, text, SQLITE_STATIC);
}

Statement& Statement::BindNull(int index) {
  if (stmt_ != nullptr) sqlite3_bind_null(stmt_, index);
  return *this;
}

int Statement::Step() {
  if (stmt_ == nullptr) return SQLITE_MISUSE;
  const int rc = sqlite3_step(stmt_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) cache_.NoteFailure(rc);
  return rc;
}

bool Statement::Run() {
  int rc = Step();
  while (rc == SQLITE_ROW) rc = Step();
  return rc == SQLITE_DONE;
}

std::optional<int64_t> Statement::MaybeInt(int column) const {
  // Asked first, since sqlite3_column_int64 reads NULL as 0, which could not be told from a stored
  // 0.
  if (IsNull(column)) return std::nullopt;
  return Int(column);
}

std::string Statement::Text(int column) const {
  // The text is fetched before its length, because fetching may convert the value to UTF-8 and the
  // length must be that of the converted bytes. Using the length keeps embedded zero bytes.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return text != nullptr
             ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
}

const unsigned char* Statement::Blob(int column, int* count) const {
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, column));
  *count = sqlite3_column_bytes(stmt_, column);
  // Null for a zero-length blob as well as for NULL; IsNull tells them apart.
  return bytes;
}

std::vector<unsigned char> Statement::BlobBytes(int column) const {
  int count = 0;
  const unsigned char* bytes = Blob(column, &count);
  if (bytes == nullptr || count <= 0) return {};
  return std::vector<unsigned char>(bytes, bytes + count);
}

WriteScope::WriteScope(StatementCache& cache, const char* name) : cache_(cache), name_(name) {
  sqlite3* db = cache_.Handle();
  if (db == nullptr) return;
  own_ = sqlite3_get_autocommit(db) != 0;
  // A savepoint's name cannot be bound, so it goes into the SQL text and must be a plain
  // identifier.
  started_ = own_ ? Statement(cache_, "BEGIN IMMEDIATE").Run()
                  : Statement(cache_, ("SAVEPOINT " + name_).c_str()).Run();
}

WriteScope::~WriteScope() { Rollback(); }

bool WriteScope::Commit() {
  if (!started_ || done_) return false;
  // A commit that fails leaves done_ false, so the destructor still rolls back.
  done_ = Statement(cache_, own_ ? "COMMIT" : ("RELEASE " + name_).c_str()).Run();
  return done_;
}

void WriteScope::Rollback() {
  if (!started_ || done_) return;
  done_ = true;
  if (own_) {
    // After some errors, such as a full disk, SQLite has already rolled the transaction back by
    // itself, and a ROLLBACK would then fail.
    if (sqlite3_get_autocommit(cache_.Handle()) == 0) cache_.RunQuietly("ROLLBACK");
    return;
  }
  // Undone, then ended (a savepoint rolled back to stays open); one not undone is not
  // released, which would keep its writes.
  if (cache_.RunQuietly(("ROLLBACK TO " + name_).c_str()))
    cache_.RunQuietly(("RELEASE " + name_).c_str());
}

}  // namespace kxwflat
