// The tables of the conversion log, as they are created: the schema check of a database
// accepts them beside the client tables (both or neither, each exactly of this shape).
#ifndef KXWFLAT_LOGSCHEMA_H
#define KXWFLAT_LOGSCHEMA_H

#include <cstdint>

#include "Sql.h"
#include "kxwflat/ConversionLog.h"

namespace kxwflat {

extern const char* const kLogSchema;
// The PRAGMA user_version of a database that holds the log tables (0 before).
constexpr int kLogUserVersion = 1;

// Inserts the row of one client block of run, and counts it in the run's row, in the
// unit of writes open on the cache's connection; a block recorded before keeps its row.
// False (the failure noted in cache) when a statement failed.
bool InsertLogRow(StatementCache& cache, int64_t run, const LoggedClient& client);

}  // namespace kxwflat

#endif
