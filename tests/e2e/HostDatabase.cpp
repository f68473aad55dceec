/*
 * Runs lookups over one SQLite connection and turns the returned bytes into integers, texts and
 * items that can be compared. The public query methods go through Blob or Integers, and these
 * through Query, which prepares, binds, steps and finalizes a single statement. No failure is
 * thrown: an unopened database or SQL that does not prepare yields no rows, which callers see as
 * an empty result or -1. Le32, Le16 and Text then pick fields out of a blob, answering a range
 * past its end with 0 or an empty text.
 */
#include "HostDatabase.h"

#include <sqlite3.h>

#include "kxwhost/Formats.h"

namespace kxe2e {
namespace {

namespace ImageItem = kxwhost::ImageItem;

// Runs sql with the integer arguments bound in order and hands every row to onRow.
template <typename OnRow>
void Query(sqlite3* db, const std::string& sql, const std::vector<int64_t>& args, OnRow onRow) {
  if (db == nullptr) return;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return;
  // SQLite numbers parameters from 1, so args[0] fills the first question mark.
  for (size_t i = 0; i < args.size(); ++i)
    sqlite3_bind_int64(stmt, static_cast<int>(i + 1), args[i]);
  while (sqlite3_step(stmt) == SQLITE_ROW) onRow(stmt);
  sqlite3_finalize(stmt);
}

}  // namespace

int32_t Le32(const Bytes& bytes, size_t offset) {
  if (offset + 4 > bytes.size()) return 0;
  return kxwhost::GetLE32(bytes.data(), offset);
}

uint16_t Le16(const Bytes& bytes, size_t offset) {
  if (offset + 2 > bytes.size()) return 0;
  return kxwhost::GetLE16(bytes.data(), offset);
}

std::string Text(const Bytes& bytes, size_t offset, size_t count) {
  if (offset + count > bytes.size()) return {};
  return std::string(bytes.begin() + static_cast<long>(offset),
                     bytes.begin() + static_cast<long>(offset + count));
}

std::vector<Item> DecodeImage(const Bytes& image) { return kxtest::DecodeImageItems(image); }

std::vector<std::string> TextsOf(const std::vector<Item>& items, int keyword) {
  std::vector<std::string> texts;
  for (const Item& item : items)
    if (item.keyword == keyword) texts.push_back(item.text);
  return texts;
}

std::vector<Item> ColumnOf(const std::vector<Item>& items, int group, int nth) {
  const std::string name = std::to_string(group);
  for (size_t i = 0; i < items.size(); ++i) {
    // nth is decremented only when keyword and name both match, because || stops early. With nth =
    // 1 the first match is passed over (1 > 0) and the second is taken (0 > 0 fails).
    if (items[i].keyword != ImageItem::kColumnBegin || items[i].text != name || nth-- > 0) continue;
    std::vector<Item> column;
    // Counts open columns, so the end item of a nested column (2 to 1) does not finish the outer
    // one.
    int depth = 0;
    for (size_t j = i; j < items.size(); ++j) {
      column.push_back(items[j]);
      if (items[j].keyword == ImageItem::kColumnBegin) ++depth;
      if (items[j].keyword == ImageItem::kColumnEnd && --depth == 0) return column;
    }
    // The items ended before the column was closed: what was collected up to there is returned.
    return column;
  }
  return {};
}

HostDatabase::HostDatabase(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, so it is closed here; the null
    // then makes ok() false and Query a no-op.
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

HostDatabase::~HostDatabase() { sqlite3_close(db_); }

Bytes HostDatabase::Blob(const std::string& sql, const std::vector<int64_t>& args) {
  Bytes bytes;
  Query(db_, sql, args, [&](sqlite3_stmt* stmt) {
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, 0));
    // A NULL or zero-length column leaves bytes empty. If several rows match, each replaces the
    // one before.
    bytes.assign(data, data + sqlite3_column_bytes(stmt, 0));
  });
  return bytes;
}

std::vector<int64_t> HostDatabase::Integers(const std::string& sql,
                                            const std::vector<int64_t>& args) {
  std::vector<int64_t> values;
  Query(
      db_, sql, args, [&](sqlite3_stmt* stmt) { values.push_back(sqlite3_column_int64(stmt, 0)); });
  return values;
}

std::vector<int64_t> HostDatabase::Accounts() {
  return Integers("SELECT account FROM client_directory ORDER BY account", {});
}

Bytes HostDatabase::DirectoryRecord(int64_t account) {
  return Blob("SELECT record FROM client_directory WHERE account = ?", {account});
}

std::vector<int> HostDatabase::FamilyYears(int64_t account) {
  std::vector<int> years;
  for (int64_t year :
       Integers("SELECT year FROM family_file WHERE account = ? ORDER BY year", {account}))
    years.push_back(static_cast<int>(year));
  return years;
}

Bytes HostDatabase::PermanentRecord(int64_t account, int year) {
  // The account is bound twice: the member read is the one whose member_id equals the account
  // number.
  return Blob("SELECT perm_record FROM member WHERE account = ? AND year = ? AND member_id = ?",
              {account, year, account});
}

int64_t HostDatabase::Identifier(int64_t account, int year) {
  const std::vector<int64_t> found =
      Integers("SELECT identifier FROM member WHERE account = ? AND year = ? AND member_id = ?",
               {account, year, account});
  // -1 stands for no such member, and also for a database that did not open.
  return found.empty() ? -1 : found.front();
}

Bytes HostDatabase::MemberRecord(int64_t account, int year, int recordNo) {
  return Blob(
      "SELECT data FROM member_record WHERE account = ? AND year = ? AND member_id = ? AND record_no = ?",
      {account, year, account, recordNo});
}

int64_t HostDatabase::Count(const std::string& table) {
  // A table name cannot be a bound parameter, so it is joined into the SQL and must be a valid
  // identifier. An unknown table fails to prepare and gives -1.
  const std::vector<int64_t> found = Integers("SELECT count(*) FROM " + table, {});
  return found.empty() ? -1 : found.front();
}

}  // namespace kxe2e
