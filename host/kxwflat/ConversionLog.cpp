// The conversion log and its tables: created, with PRAGMA user_version raised, on a
// database that lacks them. Recording runs and client blocks (LogRecording.cpp), reading
// them back and finding earlier conversions (LogReading.cpp), the digest of a client's
// rows (ClientDigest.cpp) and undoing a run (LogUndo.cpp) have files of their own. Every
// value reaches SQL through bound parameters only.
#include "kxwflat/ConversionLog.h"

#include <sqlite3.h>

#include <new>

#include "Database.h"
#include "LogSchema.h"
#include "LogStatements.h"
#include "Sql.h"

namespace kxwflat {

// Run as one string by Ensure, and only when conversion_run is absent: the CREATE TABLE statements
// have no IF NOT EXISTS and would fail on a second run. The key (run, block) allows one row per
// block of a run, while the same source account may recur in other blocks and runs.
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

// Kept apart from the tables so that Ensure can add it to a log that has them but lacks the index.
constexpr const char* kIndex =
    "CREATE INDEX IF NOT EXISTS conversion_client_source ON conversion_client(source_account, year)";
// Looks for one table only; Ensure creates both in one unit, so conversion_run stands for the
// pair.
constexpr const char* kHasLog =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'conversion_run'";
constexpr const char* kHasIndex =
    "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'conversion_client_source'";
constexpr const char* kUserVersion = "PRAGMA user_version";

// The SQLite connection of db, or null when it is not open.
sqlite3* HandleOf(const CKxDb& db) {
  Database* database = DatabaseOf(db);
  return database != nullptr ? database->Handle() : nullptr;
}

}  // namespace

// The handle is taken once, here, so db must already be open and must outlive the log. When the
// allocation fails statements_ stays null, which is why the methods test it before use.
ConversionLog::ConversionLog(CKxDb& db)
    : db_(db), statements_(new (std::nothrow) Statements(HandleOf(db))) {}

ConversionLog::~ConversionLog() { delete statements_; }

// Builds the error text from what and, if there is one, the last SQLite failure, as in "cannot
// create the conversion log: ..." and then clears that failure so that a later error does not
// repeat it. The result is always false, so callers can return the call itself.
bool ConversionLog::Fail(const std::string& what) {
  const std::string failure = statements_ != nullptr ? statements_->cache.LastFailure() : "";
  error_ = what + (failure.empty() ? std::string() : ": " + failure);
  if (statements_ != nullptr) statements_->cache.ClearFailure();
  return false;
}

// False means either that the table is absent or that the query failed; the two are not told
// apart. Ensure calls this from inside its own OnConnectionOf, so those calls have to nest.
bool ConversionLog::Present() {
  return OnConnectionOf(db_, [&]() -> bool {
    if (statements_ == nullptr) return false;
    return Statement(statements_->cache, kHasLog).Step() == SQLITE_ROW;
  });
}

// Safe to call repeatedly, with three outcomes: a log with its index is left alone, a log without
// the index gets only the index, and a database with neither gets tables, version and index
// together.
bool ConversionLog::Ensure() {
  return OnConnectionOf(db_, [&]() -> bool {
    if (statements_ == nullptr || statements_->cache.Handle() == nullptr)
      return Fail("the database is not open");
    bool present = Present();
    // A complete log returns here, before any write is begun, so the usual call only reads.
    if (present && Statement(statements_->cache, kHasIndex).Step() == SQLITE_ROW) return true;
    // Tables, version and index belong to one unit; each failure below returns before Commit, so a
    // partly made log is not committed.
    WriteScope unit(statements_->cache, "conversion_log");
    if (!unit.Started()) return Fail("cannot create the conversion log");
    if (!present) {
      int version = 0;
      {
        // The inner block ends this reading statement before the schema changes. If no row comes
        // back, version stays 0 and is raised below.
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
    // Reached with or without new tables. If the index cannot be created, the commit is not
    // attempted.
    if (!statements_->cache.Exec(kIndex) || !unit.Commit()) {
      return Fail("cannot create the conversion log");
    }
    return true;
  });
}

}  // namespace kxwflat
