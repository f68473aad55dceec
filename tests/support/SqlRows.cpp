/*
 * Opens the database, runs the query and closes everything within one call, so no connection or
 * statement outlives it.
 */
#include "SqlRows.h"

#include <sqlite3.h>

namespace kxtest {

std::vector<std::string> SqlRows(const std::filesystem::path& db, const std::string& query) {
  sqlite3* conn = nullptr;
  std::vector<std::string> rows;
  if (sqlite3_open_v2(db.string().c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(conn, query.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        rows.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
      }
    }
    // Also reached when prepare failed: stmt is then null, which sqlite3_finalize accepts.
    sqlite3_finalize(stmt);
  }
  // A failed open can still leave a handle to close.
  sqlite3_close(conn);
  return rows;
}

}  // namespace kxtest
