// Undoing a conversion run: in one transaction, every client the run stored removed and
// the run marked undone, unless a client's rows differ from what the run stored (its
// digest in the log), when nothing is removed.
#include <sqlite3.h>

#include <cstring>

#include "LogStatements.h"
#include "Sql.h"
#include "kxwflat/ConversionLog.h"

namespace kxwflat {
namespace {

// Takes back a whole run or nothing. Undo reads the run's stored accounts, compares each client's
// present digest with the logged one, and deletes only when all agree; the deletes and the undone
// mark are committed together. Every return before Commit leaves the unit uncommitted. The
// accounts in the outcome are the changed clients for Changed, the removed ones for Undone, and
// none on failure.
constexpr const char* kRunUndone = "SELECT undone FROM conversion_run WHERE run = ?1";
constexpr const char* kRunStored =
    "SELECT account, digest FROM conversion_client WHERE run = ?1 AND status = 'stored' AND account IS NOT NULL "
    "ORDER BY block";
constexpr const char* kMarkUndone = "UPDATE conversion_run SET undone = ?2 WHERE run = ?1";

// The tables of a client, children first, each with its rows of one account.
constexpr const char* kRemoveClient[] = {
    "DELETE FROM member_record WHERE account = ?1",
    "DELETE FROM member WHERE account = ?1",
    "DELETE FROM family_file WHERE account = ?1",
    "DELETE FROM client_directory WHERE account = ?1",
};

}  // namespace

UndoOutcome ConversionLog::Undo(int64_t run, int64_t now) {
  return OnConnectionOf(db_, [&]() -> UndoOutcome {
    UndoOutcome outcome;
    // Clears the accounts because a failure may come midway through the deletes, when the list
    // already names clients whose removal is not committed.
    auto failed = [&](const std::string& what) {
      Fail(what);
      outcome.result = UndoOutcome::Result::Failed;
      outcome.accounts.clear();
      outcome.error = error_;
      return outcome;
    };
    if (statements_ == nullptr || statements_->cache.Handle() == nullptr)
      return failed("the database is not open");
    // Without the log tables the queries below could not be prepared, so the answer is NoSuchRun
    // instead of a failure.
    if (!Present()) return outcome.result = UndoOutcome::Result::NoSuchRun, outcome;
    // Autocommit is off while a transaction is open; an outer one could still roll back a run
    // reported as undone.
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
        stored.emplace_back(list.Int(0), list.BlobBytes(1));
      }
      // Step also leaves the loop on an error, and a list cut short there would undo only part of
      // the run.
      if (rc != SQLITE_DONE) return failed("cannot read the conversion log");
    }
    for (const auto& [account, logged] : stored) {
      Sha256Digest current{};
      if (!ClientDigest(account, &current))
        return failed("cannot read client " + std::to_string(account));
      // The size test comes first so that memcmp stays within both digests. The loop goes on after
      // a difference, so every changed client is reported: with accounts 3 and 4 stored and 4
      // altered, the result is {4}.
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
    // A run that stored no client skips both loops and is still marked, so a second Undo gives
    // AlreadyUndone.
    if (!Statement(statements_->cache, kMarkUndone).Bind(1, run).Bind(2, now).Run() ||
        !unit.Commit()) {
      return failed("cannot mark run " + std::to_string(run) + " undone");
    }
    outcome.result = UndoOutcome::Result::Undone;
    return outcome;
  });
}
}  // namespace kxwflat
