// For the tests that read sqlite3_memory_used: SQLite is started before the first test
// runs, so that kxwflat's first connection leaves its count of memory on (kxwflat turns
// the count off only in a process where SQLite was not started yet).
#include <sqlite3.h>

namespace {

const bool kStarted = sqlite3_initialize() == SQLITE_OK;

}  // namespace
