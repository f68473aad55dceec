// How kxwflat speaks SQL: the prepared statements of one user of a connection, kept by
// their SQL text; a statement in use, which binds, steps and reads; the scope of a unit
// of writes; and the failure text of a statement. The client database and the conversion
// log each keep their statements this way, on the one connection of a CKxDb.
#ifndef KXWFLAT_SQL_H
#define KXWFLAT_SQL_H

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kxwflat {

// Opens a connection of kxwflat's (sqlite3_open_v2 with flags, no VFS named). Each is used
// by one thread at a time (kxwflat.h), so it is opened without SQLite's mutex around
// every call; and the first opening in a process, when SQLite was not started yet, turns
// off its count of the memory it uses, which takes a process-wide mutex at every
// allocation (sqlite3_memory_used then reads 0; a program that wants the count starts
// SQLite itself first).
int OpenConnection(const char* name, sqlite3** db, int flags);

// SQLite's reason for a failure of code rc on db: the connection's message, or the text
// of the code where the connection has none (null, or a message of no error).
std::string SqlFailureText(sqlite3* db, int rc);

// True when rc (primary or extended) says another connection holds a lock.
inline bool IsBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

// The prepared statements of one user of a connection, each prepared on first use and
// kept by its SQL text until Attach or destruction, and the text of its last failure,
// kept at once: resetting a statement or rolling back afterwards replaces what
// sqlite3_errmsg says.
class StatementCache {
 public:
  explicit StatementCache(sqlite3* db = nullptr) : db_(db) {}
  ~StatementCache() { Attach(nullptr); }
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // Finalizes every statement and works on db from now on.
  void Attach(sqlite3* db);
  sqlite3* Handle() const { return db_; }

  // The statement for sql, ready to bind; null when no connection is attached, or (the
  // failure noted) when it cannot be prepared.
  sqlite3_stmt* Get(const char* sql);
  // Runs sql, one or more statements without rows; a failure is noted. Prepared anew on
  // each call: for what runs once (a schema), not for what runs per client.
  bool Exec(const char* sql);
  // Runs the statement for sql, kept as Get keeps it, to its end without noting a failure
  // of its own: for undoing, where the failure that led to it is the one to tell.
  bool RunQuietly(const char* sql);

  // Keeps the failure text of rc and tells the hook.
  void NoteFailure(int rc);
  const std::string& LastFailure() const { return lastFailure_; }
  void ClearFailure() { lastFailure_.clear(); }
  void SetLastFailure(std::string text) { lastFailure_ = std::move(text); }
  // Called on every failure noted, after its text was kept.
  void OnFailure(std::function<void()> hook) { onFailure_ = std::move(hook); }

 private:
  // Get, noting a failure to prepare only when note is set.
  sqlite3_stmt* Prepared(const char* sql, bool note);

  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  sqlite3* db_;
  std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> prepared_;
  std::string lastFailure_;
  std::function<void()> onFailure_;
};

// A statement of a cache in use: binds parameters, steps, reads columns; reset and its
// bindings cleared on destruction. A statement that could not be prepared steps to
// SQLITE_MISUSE, noted when it was prepared.
class Statement {
 public:
  Statement(StatementCache& cache, const char* sql) : cache_(cache), stmt_(cache.Get(sql)) {}
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Valid() const { return stmt_ != nullptr; }
  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, const std::string& text);
  // A blob; a zero-length one, not NULL, for count 0 (the blob columns are NOT NULL).
  Statement& Bind(int index, const void* bytes, int count);
  Statement& Bind(int index, const std::vector<unsigned char>& bytes);
  // As Bind, without SQLite's copy of the bytes: it reads them where they are, so they
  // must stay unchanged until the statement is destroyed. For the rows written for every
  // client, whose bytes outlive the statement that writes them.
  Statement& BindInPlace(int index, const void* bytes, int count);
  Statement& BindInPlace(int index, const std::vector<unsigned char>& bytes);
  Statement& BindInPlace(int index, const std::string& text);
  Statement& BindNull(int index);
  // SQLITE_ROW, SQLITE_DONE or an error code (noted).
  int Step();
  // Steps to the end; true when the statement completed.
  bool Run();

  bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::optional<int64_t> MaybeInt(int column) const;
  std::string Text(int column) const;
  // The blob's bytes, valid until the next step; *count its length.
  const unsigned char* Blob(int column, int* count) const;
  std::vector<unsigned char> BlobBytes(int column) const;

 private:
  // The binds, with SQLite's copy of the bytes (SQLITE_TRANSIENT) or without (SQLITE_STATIC).
  Statement& BindText(int index, const std::string& text, sqlite3_destructor_type kept);
  Statement& BindBlob(int index, const void* bytes, int count, sqlite3_destructor_type kept);

  StatementCache& cache_;
  sqlite3_stmt* stmt_;
};

// A unit of writes: a transaction of its own, taking the write lock at once, when the
// connection has none open, else the savepoint `name` inside the one that is. Rolled back
// unless committed; a rollback's own failure is not noted, so the failure that led to it
// stays the one told. Every statement it runs, the rollbacks too, is kept in the cache, so
// that a scope begun once per client prepares nothing after the first.
class WriteScope {
 public:
  WriteScope(StatementCache& cache, const char* name);
  ~WriteScope();
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;

  bool Started() const { return started_; }
  bool Commit();
  // Rolls back now (a scope not started or already ended does nothing).
  void Rollback();

 private:
  StatementCache& cache_;
  std::string name_;
  bool own_ = false;
  bool started_ = false;
  bool done_ = false;
};

}  // namespace kxwflat

#endif
