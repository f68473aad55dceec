// The prepared statements of one conversion log and the text of its last failure, shared
// by the files that make up ConversionLog (its tables, recording, reading, the digest of
// a client and undo), all on the one SQL layer of kxwflat (Sql.h).
#ifndef KXWFLAT_LOGSTATEMENTS_H
#define KXWFLAT_LOGSTATEMENTS_H

#include <sqlite3.h>

#include "Database.h"
#include "Sql.h"
#include "kxwflat/ConversionLog.h"

namespace kxwflat {

// The statements of one log, prepared on first use and finalized with it, and the text
// of its last failure.
struct ConversionLog::Statements {
  explicit Statements(sqlite3* connection) : cache(connection) {}
  StatementCache cache;
};

// Runs use on the connection of db (see Database::OnConnection: on the batch's writer
// thread while it has the connection) and gives its result.
template <class Use>
auto OnConnectionOf(const CKxDb& db, Use use) -> decltype(use()) {
  Database* database = DatabaseOf(db);
  if (database == nullptr || !database->Writing()) return use();
  decltype(use()) result{};
  database->OnConnection([&] { result = use(); });
  return result;
}

}  // namespace kxwflat

#endif
