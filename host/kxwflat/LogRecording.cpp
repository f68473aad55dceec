// The conversion log's writes of a run: its row when it starts, a row and a count for
// each client block, and its end. In the transaction of the connection when one is open
// (a conversion batch), so that a block's row is committed with its client.
#include <sqlite3.h>

#include "LogSchema.h"
#include "LogStatements.h"
#include "Sql.h"
#include "kxwflat/ConversionLog.h"

namespace kxwflat {
namespace {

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

}  // namespace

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
    insert.BindInPlace(4, client.sourceAccount)
        .BindInPlace(5, client.name)
        .Bind(6, client.year)
        .BindInPlace(7, client.status);
    if (!client.reason.empty()) {
      insert.BindInPlace(8, client.reason);
    } else {
      insert.BindNull(8);
    }
    if (client.digest) {
      insert.BindInPlace(9, client.digest->data(), static_cast<int>(client.digest->size()));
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

}  // namespace kxwflat
