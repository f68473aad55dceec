// t3xfer convert when the thread that writes its clients meets a write it cannot do, for
// the third of ten clients: a statement of that client refused (the client fails alone and
// the run goes on), or the database rolling the whole transaction back (every client not
// yet durable fails, and the run stops). Each block is told, counted and recorded as what
// became of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "Generator.h"
#include "RunProgram.h"
#include "SqlRows.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using kxtest::Ended;
using testing::HasSubstr;

constexpr int kExitNotAllStored = 6;

class ConvertWriterFailure : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new kxtest::TempDir;
    ASSERT_EQ(Run("kw", {"keywords", "build", KXW_SOURCE_DIR "/examples/keywords.tsv", "kw.bin"}),
              (Ended{true, 0}));
    kxgen::Write({kxgen::Package::Quillan, kxgen::Kind::Typical, 10, 20},
                 (Dir() / "q10.xtr").string());
    kxgen::Write({kxgen::Package::Fernwick, kxgen::Kind::Typical, 10, 21},
                 (Dir() / "f10.xtr").string());
  }
  static void TearDownTestSuite() { delete dir_; }
  static fs::path Dir() { return dir_->path(); }
  static Ended Run(const std::string& tag, const std::vector<std::string>& args) {
    kxtest::Process process(
        T3XFER_PATH, args, Dir(), Dir() / (tag + ".out"), Dir() / (tag + ".err"));
    return process.Wait();
  }
  // A run of another package's file first (its clients are not looked up in the log
  // for every block, so that the run's clients go through the writer thread).
  static std::vector<std::string> Convert(const std::string& extract, const std::string& db) {
    return {"convert", extract, "--keywords", "kw.bin", "--db", db, "--year", "2025", "--quiet"};
  }

  static kxtest::TempDir* dir_;
};

kxtest::TempDir* ConvertWriterFailure::dir_ = nullptr;

TEST_F(ConvertWriterFailure, EachBlockIsToldAsWhatBecameOfIt) {
  struct Case {
    const char* name;
    const char* raise;
    std::string stored;  // the blocks of the second run in the database
    // The second run's blocks in the log: the clients handed to the writer thread after a
    // lost transaction and before the run saw it fail too, the rest were not reached.
    const char* statuses;
    bool stops;
  };
  const Case cases[] = {
      {"refused",
       "ABORT",
       "1,2,4,5,6,7,8,9,10",
       "1stored 2stored 3failed 4stored 5stored 6stored 7stored 8stored 9stored 10stored",
       false},
      {"rolled back",
       "ROLLBACK",
       "",
       "1failed 2failed 3failed( [0-9]+failed)*( [0-9]+skipped)*",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = std::string(c.raise) + ".db";
    ASSERT_EQ(Run(db + "1", Convert("q10.xtr", db)), (Ended{true, 0}));
    // The second run numbers its clients 11 to 20: the third is 13.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((Dir() / db).c_str(), &other), SQLITE_OK);
    const std::string trigger = std::string(
                                    "CREATE TRIGGER refuse_third BEFORE INSERT ON member_record "
                                    "WHEN NEW.account = 13 BEGIN SELECT RAISE(") +
                                c.raise + ", 'the third is refused'); END";
    ASSERT_EQ(sqlite3_exec(other, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    EXPECT_EQ(Run(db + "2", Convert("f10.xtr", db)), (Ended{true, kExitNotAllStored}));
    const std::string out = kxtest::ReadFile(Dir() / (db + "2.out"));
    const std::string err = kxtest::ReadFile(Dir() / (db + "2.err"));
    EXPECT_THAT(err, HasSubstr("the third is refused"));
    EXPECT_EQ(err.find("the run stopped") != std::string::npos, c.stops) << err;
    const size_t storedCount = c.stored.empty() ? 0 : 9;
    EXPECT_THAT(out, HasSubstr(std::to_string(storedCount) + " clients merged"));
    // The blocks stored, each whole, and none other.
    EXPECT_EQ(kxtest::SqlRows(Dir() / db,
                              "SELECT group_concat(account - 10) FROM (SELECT account FROM "
                              "client_directory WHERE account > 10 ORDER BY account)"),
              std::vector<std::string>{c.stored.empty() ? "NULL" : c.stored});
    EXPECT_EQ(kxtest::SqlRows(Dir() / db, "SELECT count(*) FROM member_record WHERE account > 10"),
              std::vector<std::string>{std::to_string(storedCount * 4)});
    const std::vector<std::string> logged = kxtest::SqlRows(
        Dir() / db,
        "SELECT group_concat(block || status, ' ') FROM "
        "(SELECT block, status FROM conversion_client WHERE run = 2 ORDER BY block)");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(std::regex_match(logged[0], std::regex(c.statuses))) << logged[0];
    EXPECT_EQ(kxtest::SqlRows(Dir() / db,
                              "SELECT stored || '|' || not_stored FROM conversion_run "
                              "WHERE run = 2"),
              std::vector<std::string>{std::to_string(storedCount) + "|" +
                                       std::to_string(10 - storedCount)});
  }
}

}  // namespace
