// The conversion log read back: the runs and their client blocks, the blocks a run left
// for one reason, and the earlier conversions of a client block (the same block of the
// same file, or the same client). A database without the log reads as one without runs.
#include <sqlite3.h>

#include "LogStatements.h"
#include "Sql.h"
#include "kxwflat/ConversionLog.h"

namespace kxwflat {
namespace {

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

}  // namespace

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

}  // namespace kxwflat
