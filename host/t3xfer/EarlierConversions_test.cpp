// Earlier conversions from a conversion log whose rows are written by hand.
#include "EarlierConversions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "ExtractFixture.h"

namespace t3xfer {
namespace {

namespace fs = std::filesystem;

// Rows of the log and of the client directory; the tables are made by kxwflat.
constexpr const char* kRows = R"(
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

// A client database with the log's tables, made by kxwflat, then sql run on it.
void MakeDatabase(const std::string& path, bool withLog, const char* sql) {
  {
    // This inner scope ends kxwflat's use of the file before the rows are written through a
    // separate SQLite connection.
    CKxDb db(path.c_str());
    ASSERT_TRUE(db.Ok()) << db.ErrorText();
    kxwflat::ConversionLog log(db);
    if (withLog) {
      ASSERT_TRUE(log.Ensure()) << log.ErrorText();
    }
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST(EarlierConversions, StoredByARunNotUndoneAndStillThere) {
  kxtest::TempDir dir;
  const std::string path = (dir.path() / "log.db").string();
  MakeDatabase(path, true, kRows);

  EarlierConversions earlier;
  std::string error;
  ASSERT_TRUE(earlier.Open(path, &error)) << error;
  // Account 20 belongs to the undone run 3 but is still in the client directory, so it counts here
  // although Find passes over it.
  EXPECT_EQ(earlier.HighestAccount(), 20);
  struct Case {
    const char* source;
    int year;
    bool found;
    long long account;
    long long run;
  };
  // WILSON404 for 2023 gives account 1 of run 1, since the row run 2 has for that year is a
  // duplicate without an account. BIG1 was skipped, GONE's account 5 is not in the client
  // directory, and run 3 of UNDONE has its undone column set. The empty source must miss even
  // though a stored row with an empty source exists for account 2.
  const Case cases[] = {
      {"WILSON404", 2023, true, 1, 1},
      {"WILSON404", 2024, true, 11, 2},
      {"WILSON404", 2022, false, 0, 0},
      {"wilson404", 2023, false, 0, 0},
      {"BIG1", 2023, false, 0, 0},
      {"GONE", 2023, false, 0, 0},
      {"UNDONE", 2023, false, 0, 0},
      {"", 2023, false, 0, 0},
  };
  for (const Case& c : cases) {
    // A fresh result for each case lets the zeros in the table prove that a miss leaves the
    // caller's struct untouched.
    EarlierConversion found;
    EXPECT_EQ(earlier.Find(c.source, c.year, &found), c.found) << c.source << " " << c.year;
    EXPECT_EQ(found.account, c.account) << c.source;
    EXPECT_EQ(found.run, c.run) << c.source;
  }
}

// A database a program writes while check reads it is read again, from the file as the
// writer left it; nothing but the file is ever in its folder on the reader's account.
TEST(EarlierConversions, ReadsAgainWhatAProgramWroteMeanwhile) {
  kxtest::TempDir dir;
  const std::string path = (dir.path() / "log.db").string();
  MakeDatabase(path, true, kRows);
  EarlierConversions earlier;
  std::string error;
  ASSERT_TRUE(earlier.Open(path, &error)) << error;
  EarlierConversion found;
  EXPECT_FALSE(earlier.Find("LATER", 2023, &found));
  EXPECT_TRUE(fs::exists(path));
  // SQLite keeps its write-ahead log and shared memory in these two side files; a reader that made
  // them would leave traces in the folder.
  EXPECT_FALSE(fs::exists(path + "-wal"));
  EXPECT_FALSE(fs::exists(path + "-shm"));
  // The reader still has the file open here. The new client goes into run 2, which is not undone,
  // so it qualifies as an earlier conversion.
  MakeDatabase(
      path,
      true,
      "INSERT INTO client_directory VALUES (30, x''); INSERT INTO conversion_client VALUES "
      "(2, 3, 30, 'LATER', 'Later', 2023, 'stored', NULL, NULL);");
  // The test does not call Open again: Find itself has to notice the change, reopen the file and
  // repeat its query, or it would miss account 30.
  ASSERT_TRUE(earlier.Find("LATER", 2023, &found));
  EXPECT_EQ(found.account, 30);
  EXPECT_EQ(found.run, 2);
  EXPECT_EQ(earlier.HighestAccount(), 30);
  // A row from before the second write must still be found through the reopened database.
  EXPECT_TRUE(earlier.Find("WILSON404", 2024, &found));
  EXPECT_FALSE(fs::exists(path + "-wal"));
  EXPECT_FALSE(fs::exists(path + "-shm"));
}

TEST(EarlierConversions, DatabaseWithoutTheLogHasNone) {
  kxtest::TempDir dir;
  const std::string path = (dir.path() / "plain.db").string();
  MakeDatabase(path, false, "INSERT INTO client_directory VALUES (7, x'')");
  EarlierConversions earlier;
  std::string error;
  ASSERT_TRUE(earlier.Open(path, &error)) << error;
  EarlierConversion found;
  EXPECT_FALSE(earlier.Find("WILSON404", 2023, &found));
  // HighestAccount would give -1 had the failed lookup closed the database, so 7 shows that the
  // miss above came from the absent log and not from a failed read.
  EXPECT_EQ(earlier.HighestAccount(), 7);
  // With no database open, ReadWhole skips its loop, so the null log_ is never used.
  EarlierConversions none;
  EXPECT_FALSE(none.Find("WILSON404", 2023, &found));
  EXPECT_FALSE(none.Open((dir.path() / "missing.db").string(), &error));
  EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
}

}  // namespace
}  // namespace t3xfer
