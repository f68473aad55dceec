// Earlier conversions from a conversion log made by hand with the log's schema.
#include "EarlierConversions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "ExtractFixture.h"

namespace t3xfer {
namespace {

constexpr const char* kDatabase = R"(
CREATE TABLE client_directory (account INTEGER PRIMARY KEY, record BLOB NOT NULL);
CREATE TABLE conversion_run (run INTEGER PRIMARY KEY, started INTEGER NOT NULL, finished INTEGER,
  file_name TEXT NOT NULL, file_size INTEGER NOT NULL, file_sha256 TEXT NOT NULL, package TEXT NOT NULL,
  host_year INTEGER NOT NULL, first_account INTEGER NOT NULL, result INTEGER, undone INTEGER,
  stored INTEGER NOT NULL DEFAULT 0, not_stored INTEGER NOT NULL DEFAULT 0);
CREATE TABLE conversion_client (run INTEGER NOT NULL, block INTEGER NOT NULL, account INTEGER,
  source_account TEXT NOT NULL, name TEXT NOT NULL, year INTEGER NOT NULL, status TEXT NOT NULL,
  reason TEXT, digest BLOB, PRIMARY KEY (run, block));
INSERT INTO conversion_run (run, started, file_name, file_size, file_sha256, package, host_year, first_account, undone)
  VALUES (1, 0, 'a', 0, '', 'FW3', 2024, 1, NULL), (2, 0, 'a', 0, '', 'FW3', 2024, 10, NULL),
         (3, 0, 'b', 0, '', 'FW3', 2024, 20, 99);
INSERT INTO client_directory VALUES (1, x''), (2, x''), (11, x''), (20, x'');
INSERT INTO conversion_client VALUES
  (1, 1, 1, 'WILSON404', 'Wilson', 2023, 'stored', NULL, NULL),
  (1, 2, NULL, 'BIG1', 'Big', 2023, 'skipped', 'image too large', NULL),
  (1, 3, 5, 'GONE', 'Removed since', 2023, 'stored', NULL, NULL),
  (2, 1, 11, 'WILSON404', 'Wilson', 2024, 'stored', NULL, NULL),
  (2, 2, NULL, 'WILSON404', 'Wilson', 2023, 'duplicate', 'already converted as account 1 (run 1)', NULL),
  (3, 1, 20, 'UNDONE', 'Undone run', 2023, 'stored', NULL, NULL),
  (1, 4, 2, '', 'No source', 2023, 'stored', NULL, NULL);
)";

TEST(EarlierConversions, StoredByARunNotUndoneAndStillThere) {
  kxtest::TempDir dir;
  const std::string path = (dir.path() / "log.db").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, kDatabase, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);

  EarlierConversions earlier;
  std::string error;
  ASSERT_TRUE(earlier.Open(path, &error)) << error;
  struct Case {
    const char* source;
    int year;
    bool found;
    long long account;
    long long run;
  };
  const Case cases[] = {
      {"WILSON404", 2023, true, 1, 1},  {"WILSON404", 2024, true, 11, 2}, {"WILSON404", 2022, false, 0, 0},
      {"wilson404", 2023, false, 0, 0}, {"BIG1", 2023, false, 0, 0},      {"GONE", 2023, false, 0, 0},
      {"UNDONE", 2023, false, 0, 0},    {"", 2023, false, 0, 0},
  };
  for (const Case& c : cases) {
    EarlierConversion found;
    EXPECT_EQ(earlier.Find(c.source, c.year, &found), c.found) << c.source << " " << c.year;
    EXPECT_EQ(found.account, c.account) << c.source;
    EXPECT_EQ(found.run, c.run) << c.source;
  }
}

TEST(EarlierConversions, DatabaseWithoutTheLogHasNone) {
  kxtest::TempDir dir;
  const std::string path = (dir.path() / "plain.db").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE client_directory (account INTEGER PRIMARY KEY, record BLOB NOT NULL);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  EarlierConversions earlier;
  std::string error;
  ASSERT_TRUE(earlier.Open(path, &error)) << error;
  EarlierConversion found;
  EXPECT_FALSE(earlier.Find("WILSON404", 2023, &found));
  EarlierConversions none;
  EXPECT_FALSE(none.Find("WILSON404", 2023, &found));
}

}  // namespace
}  // namespace t3xfer
