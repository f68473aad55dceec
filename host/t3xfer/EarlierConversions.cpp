#include "EarlierConversions.h"

namespace t3xfer {
namespace {

constexpr const char* kFind =
    "SELECT c.account, c.run FROM conversion_client AS c JOIN conversion_run AS r ON r.run = c.run "
    "WHERE c.source_account = ?1 AND c.year = ?2 AND c.status = 'stored' AND r.undone IS NULL "
    "AND EXISTS (SELECT 1 FROM client_directory AS d WHERE d.account = c.account) "
    "ORDER BY c.run, c.block LIMIT 1";

}  // namespace

EarlierConversions::~EarlierConversions() {
  sqlite3_finalize(find_);
  if (db_ != nullptr) sqlite3_close(db_);
}

bool EarlierConversions::Open(const std::string& path, std::string* error) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    *error = "cannot read the database \"" + path + "\": " + (db_ != nullptr ? sqlite3_errmsg(db_) : "no memory");
    return false;
  }
  sqlite3_busy_timeout(db_, 1000);
  // Without the log's tables the statement does not prepare: nothing was converted before.
  if (sqlite3_prepare_v2(db_, kFind, -1, &find_, nullptr) != SQLITE_OK) find_ = nullptr;
  return true;
}

bool EarlierConversions::Find(const std::string& sourceAccount, int year, EarlierConversion* found) {
  if (find_ == nullptr || sourceAccount.empty()) return false;
  sqlite3_reset(find_);
  sqlite3_bind_text(find_, 1, sourceAccount.data(), static_cast<int>(sourceAccount.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(find_, 2, year);
  const bool any = sqlite3_step(find_) == SQLITE_ROW;
  if (any) *found = {sqlite3_column_int64(find_, 0), sqlite3_column_int64(find_, 1)};
  sqlite3_reset(find_);
  return any;
}

}  // namespace t3xfer
