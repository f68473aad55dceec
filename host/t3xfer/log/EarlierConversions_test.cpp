// Earlier conversions from a conversion log whose rows are written by hand.
#include "log/EarlierConversions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "ExtractFixture.h"
#include "SqlRows.h"

namespace t3xfer {

void PrintTo(const EarlierMatch& match, std::ostream* os) {
  const char* const rules[] = {"none", "same block", "same client", "same account"};
  *os << "{" << rules[static_cast<int>(match.rule)] << ", account " << match.account << ", name "
      << testing::PrintToString(match.name) << ", where " << testing::PrintToString(match.where)
      << "}";
}

namespace {

using testing::HasSubstr;

namespace fs = std::filesystem;

// Rows of the log and of the client directory; the tables are made by kxwflat. Runs 1 and
// 3 converted the file with digest 'aa', run 3 was undone; run 4 is of another package.
constexpr const char* kRows = R"(
INSERT INTO conversion_run (run, started, file_name, file_size, file_sha256, package, host_year, first_account, undone, stored)
  VALUES (1, 0, 'a', 0, 'aa', 'FW3 T3 extract 2024.2', 2024, 1, NULL, 3),
         (2, 0, 'b', 0, 'bb', 'FW3 T3 extract 2024.2', 2024, 10, NULL, 1),
         (3, 0, 'a', 0, 'aa', 'FW3 T3 extract 2024.2', 2024, 20, 99, 1),
         (4, 0, 'q', 0, 'cc', 'QL T3 extract', 2024, 30, NULL, 1);
INSERT INTO client_directory VALUES (1, x''), (2, x''), (11, x''), (20, x''), (30, x'');
INSERT INTO conversion_client VALUES
  (1, 1, 1, 'WILSON404', 'Wilson', 2023, 'stored', NULL, NULL),
  (1, 2, NULL, 'BIG1', 'Big', 2023, 'skipped', 'image too large', NULL),
  (1, 3, 5, 'GONE', 'Removed since', 2023, 'stored', NULL, NULL),
  (1, 4, 2, '', 'No source', 2023, 'stored', NULL, NULL),
  (2, 1, 11, 'WILSON404', 'Wilson', 2024, 'stored', NULL, NULL),
  (2, 2, NULL, 'WILSON404', 'Wilson', 2023, 'duplicate', 'already converted as account 1 (same client, run 1)', NULL),
  (3, 5, 20, 'UNDONE', 'Undone run', 2023, 'stored', NULL, NULL),
  (4, 1, 30, 'WILSON404', 'Quill', 2023, 'stored', NULL, NULL);
)";

// A client database with the log's tables, made by kxwflat, then sql run on it.
void MakeDatabase(const std::string& path, bool withLog, const char* sql) {
  {
    CKxDb db(path.c_str());
    ASSERT_TRUE(db.Ok()) << db.ErrorText();
    kxwflat::ConversionLog log(db);
    if (withLog) {
      ASSERT_TRUE(log.Ensure()) << log.ErrorText();
    }
  }
  ASSERT_TRUE(kxtest::ExecSql(path, sql));
}

TEST(EarlierConversions, SameBlockOfTheFileOrSameClientStoredByARunNotUndoneAndStillThere) {
  kxtest::TempDir dir;
  const std::string path = (dir.path() / "log.db").string();
  MakeDatabase(path, true, kRows);

  struct Case {
    const char* sha;
    const char* code;
    int block;
    const char* source;
    int year;
    const char* name;
    EarlierMatch found;
  };
  const Case cases[] = {
      // The same block of the same file, whatever its fields.
      {"aa", "FW3", 1, "OTHER", 2030, "Other", {EarlierRule::SameBlock, 1, "Wilson", "run 1"}},
      {"aa", "FW3", 4, "", 2023, "No source", {EarlierRule::SameBlock, 2, "No source", "run 1"}},
      {"aa", "FW3", 2, "BIG1", 2023, "Big", {}},            // not stored
      {"aa", "FW3", 3, "GONE", 2023, "Removed since", {}},  // removed since
      {"aa", "FW3", 5, "UNDONE", 2023, "Undone run", {}},   // run undone
      // The same client: package, source account, year n and name.
      {"aa",
       "FW3",
       9,
       "WILSON404",
       2023,
       "Wilson",
       {EarlierRule::SameClient, 1, "Wilson", "run 1"}},
      {"dd",
       "FW3",
       1,
       "WILSON404",
       2024,
       "Wilson",
       {EarlierRule::SameClient, 11, "Wilson", "run 2"}},
      {"dd",
       "FW3",
       1,
       "WILSON404",
       2023,
       "Wilson Family",
       {EarlierRule::SameAccount, 1, "Wilson", "run 1"}},
      {"dd", "FW3", 1, "wilson404", 2023, "Wilson", {}},
      {"dd", "FW3", 4, "", 2023, "No source", {}},
      {"dd", "FW3", 1, "WILSON404", 2022, "Wilson", {}},
      // Another package with the same source accounts.
      {"cc", "QL", 1, "OTHER", 2023, "Other", {EarlierRule::SameBlock, 30, "Quill", "run 4"}},
      {"ee",
       "QL",
       1,
       "WILSON404",
       2023,
       "Wilson",
       {EarlierRule::SameAccount, 30, "Quill", "run 4"}},
      {"ee", "QL", 1, "WILSON404", 2024, "Wilson", {}},
  };
  for (const Case& c : cases) {
    EarlierConversions earlier;
    std::string error;
    ASSERT_TRUE(earlier.Open(path, CheckedFile{c.sha, c.code}, &error)) << error;
    EXPECT_EQ(earlier.HighestAccount(), 30);
    const EarlierMatch found = earlier.Find(c.block, c.source, c.year, c.name);
    const std::string what = std::string(c.sha) + " block " + std::to_string(c.block) + " " +
                             c.source + " " + std::to_string(c.year) + " " + c.name;
    EXPECT_EQ(found, c.found) << what;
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
  ASSERT_TRUE(earlier.Open(path, CheckedFile{"dd", "FW3"}, &error)) << error;
  EXPECT_EQ(earlier.Find(1, "LATER", 2023, "Later").rule, EarlierRule::None);
  EXPECT_FALSE(fs::exists(path + "-wal"));
  EXPECT_FALSE(fs::exists(path + "-shm"));
  MakeDatabase(
      path,
      true,
      "INSERT INTO client_directory VALUES (40, x''); INSERT INTO conversion_client VALUES "
      "(2, 3, 40, 'LATER', 'Later', 2023, 'stored', NULL, NULL);");
  EXPECT_EQ(earlier.Find(1, "LATER", 2023, "Later"),
            (EarlierMatch{EarlierRule::SameClient, 40, "Later", "run 2"}));
  EXPECT_EQ(earlier.HighestAccount(), 40);
  EXPECT_EQ(earlier.Find(1, "WILSON404", 2024, "Wilson").account, 11);
  EXPECT_FALSE(fs::exists(path + "-wal"));
  EXPECT_FALSE(fs::exists(path + "-shm"));
}

TEST(EarlierConversions, DatabaseWithoutTheLogHasNone) {
  kxtest::TempDir dir;
  const std::string path = (dir.path() / "plain.db").string();
  MakeDatabase(path, false, "INSERT INTO client_directory VALUES (7, x'')");
  EarlierConversions earlier;
  std::string error;
  const CheckedFile file{"aa", "FW3"};
  ASSERT_TRUE(earlier.Open(path, file, &error)) << error;
  EXPECT_EQ(earlier.Find(1, "WILSON404", 2023, "Wilson").rule, EarlierRule::None);
  EXPECT_EQ(earlier.HighestAccount(), 7);
  EarlierConversions none;
  EXPECT_EQ(none.Find(1, "WILSON404", 2023, "Wilson").rule, EarlierRule::None);
  EXPECT_FALSE(none.Open((dir.path() / "missing.db").string(), file, &error));
  EXPECT_THAT(error, HasSubstr("does not exist"));
}

}  // namespace
}  // namespace t3xfer
