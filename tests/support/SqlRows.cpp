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

testing::AssertionResult ExecSql(const std::filesystem::path& db, const std::string& sql) {
  sqlite3* conn = nullptr;
  int rc = sqlite3_open(db.string().c_str(), &conn);
  if (rc == SQLITE_OK) rc = sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr);
  testing::AssertionResult result = testing::AssertionSuccess();
  if (rc != SQLITE_OK) {
    result = testing::AssertionFailure()
             << "cannot run \"" << sql << "\" on " << db << ": "
             << (conn != nullptr ? sqlite3_errmsg(conn) : sqlite3_errstr(rc));
  }
  sqlite3_close(conn);
  return result;
}

}  // namespace kxtest
