// Databases the commands cannot use or may only read: not a database, another schema,
// read-only, locked, on a read-only file system or in a folder the user cannot write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "CommandFixture_test.h"

namespace t3xfertest {
namespace {

using testing::HasSubstr;

TEST_F(T3xferTest, ConvertRefusesUnusableDatabasesAndLeavesThemUnchanged) {
  SampleKeywords();
  Write("one.xtr", "#{FW3 T3 extract 2024.2 V2024\n####\n");
  struct Case {
    const char* what;
    const char* message;
  };
  const Case cases[] = {
      {"text", "is not a database"},
      {"other", "another schema"},
      {"readonly", "is read-only"},
      {"locked", "is locked by another program"},
  };
  for (const Case& c : cases) {
    fs::path db = dir_.path() / (std::string(c.what) + ".db");
    sqlite3* holder = nullptr;
    if (std::string(c.what) == "text") {
      Write(db.filename(), "not a database\n");
    } else {
      sqlite3_open(db.c_str(), &holder);
      const char* sql = std::string(c.what) == "other" ? "CREATE TABLE clients(id)" : "";
      sqlite3_exec(holder, sql, nullptr, nullptr, nullptr);
      if (std::string(c.what) != "other") {
        sqlite3_close(holder);
        holder = nullptr;
        std::unique_ptr<CKxDb> made(new CKxDb(db.c_str()));
        ASSERT_TRUE(made->Ok()) << made->ErrorText();
      }
    }
    if (std::string(c.what) == "readonly") fs::permissions(db, fs::perms::owner_read);
    if (std::string(c.what) == "locked") {
      sqlite3_open(db.c_str(), &holder);
      ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    std::string before = ReadFile(db);
    Result r = Run("convert one.xtr --keywords kw.bin --db '" + db.string() + "'");
    if (holder != nullptr) {
      sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(holder);
    }
    EXPECT_EQ(r.status, 5) << c.what;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.what;
    EXPECT_EQ(ReadFile(db), before) << c.what;
  }
  Result list = Run("clients --db text.db");
  EXPECT_EQ(list.status, 5);
  EXPECT_THAT(list.err, HasSubstr("is not a database"));
  // A read-only database is still read.
  EXPECT_EQ(Run("clients --db readonly.db").status, 0);
}

// One cause, one status, whichever command meets it: an extraction file that is a
// directory 3, a database that is not one 5, a keyword file that is not one 5.
TEST_F(T3xferTest, OneCauseGivesOneStatusOnEveryCommand) {
  SampleKeywords();
  fs::create_directory(dir_.path() / "folder.xtr");
  Write("one.xtr", "#{FW3 T3 extract 2024.2 V2024\n####\n");
  Write("text.db", "not a database\n");
  Write("text.kw", "not a keyword file\n");
  struct Case {
    const char* args;
    int status;
  };
  const Case cases[] = {
      {"count folder.xtr", 3},
      {"convert folder.xtr --keywords kw.bin --db c.db", 3},
      {"check folder.xtr --keywords kw.bin", 3},
      {"convert one.xtr --keywords kw.bin --db text.db", 5},
      {"check one.xtr --keywords kw.bin --db text.db", 5},
      {"clients --db text.db", 5},
      {"show --db text.db 1", 5},
      {"runs --db text.db", 5},
      {"undo 1 --db text.db", 5},
      {"undo 1 --db none.db", 5},
      {"convert one.xtr --keywords text.kw --db c.db", 5},
      {"check one.xtr --keywords text.kw", 5},
      {"keywords show text.kw", 5},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
  }
  StoreClient(1, 2024, std::vector<unsigned char>(FixedRec::kSize, 0), "ONE");
  EXPECT_EQ(Run("show --db c.db 1 --keywords text.kw").status, 5);
  EXPECT_FALSE(fs::exists(dir_.path() / "none.db"));
}

TEST_F(T3xferTest, DatabaseOnAReadOnlyFileSystemIsReadAndNamedAsSuch) {
  // A private mount namespace with a small file system that is made read-only after a
  // conversion into it; not every machine lets a test do that.
  SampleKeywords();
  const std::string script =
      "set -e; mkdir ro; mount -t tmpfs none ro || exit 77; "
      "'" T3XFER_PATH "' convert '" KXW_SOURCE_DIR
      "/examples/fernwick.xtr' --keywords kw.bin --db ro/c.db "
      "--year 2024 --quiet >/dev/null; "
      "mount -o remount,ro ro || exit 77; "
      "'" T3XFER_PATH
      "' clients --db ro/c.db >clients.txt 2>clients.err && echo clients=0 || echo clients=$?; "
      "'" T3XFER_PATH
      "' show --db ro/c.db 1 >show.txt 2>&1 && echo show=0 || echo show=$?; "
      "'" T3XFER_PATH "' convert '" KXW_SOURCE_DIR
      "/examples/fernwick.xtr' --keywords kw.bin --db ro/c.db "
      ">convert.txt 2>convert.err && echo convert=0 || echo convert=$?";
  Write("ro.sh", script);
  const Result ro = kxtest::RunShell("unshare -m sh ro.sh", dir_.path());
  if (ro.status == -1 || ro.status == 77 || ro.status == 1) {
    GTEST_SKIP() << "no private read-only mount here: " << ro.err;
  }
  const std::string& results = ro.out;
  EXPECT_THAT(results, HasSubstr("clients=0")) << ReadFile(dir_.path() / "clients.err");
  EXPECT_THAT(ReadFile(dir_.path() / "clients.txt"), HasSubstr("Harrowgate Family Trust"));
  EXPECT_THAT(results, HasSubstr("show=0")) << ReadFile(dir_.path() / "show.txt");
  EXPECT_THAT(results, HasSubstr("convert=5"));
  EXPECT_THAT(ReadFile(dir_.path() / "convert.err"), HasSubstr("is on a read-only file system"));
}

// A database in a folder the user may not write (mode 555, or another owner's) is read by
// the commands that only read it; SQLite cannot make its -wal and -shm files there. Root
// may write any folder, so a test run as root runs the commands as the user nobody.
TEST_F(T3xferTest, DatabaseInAFolderTheUserCannotWriteIsRead) {
  SampleKeywords();
  const fs::path dir = dir_.path();
  fs::create_directory(dir / "closed");
  ASSERT_EQ(Run("convert '" KXW_SOURCE_DIR
                "/examples/fernwick.xtr' --keywords kw.bin --db closed/c.db --year 2024 --quiet")
                .status,
            0);
  const std::string asUser =
      geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;
  const auto searchable = readable | fs::perms::group_exec | fs::perms::others_exec;
  fs::permissions(dir, searchable);
  fs::permissions(dir / "kw.bin", readable & ~fs::perms::owner_exec);
  fs::permissions(dir / "closed" / "c.db", readable & ~fs::perms::owner_exec);
  if (!asUser.empty() && kxtest::RunShell(asUser + "'" T3XFER_PATH "' --version", dir).status != 0)
    GTEST_SKIP() << "cannot run t3xfer as the user nobody here";
  fs::permissions(dir / "closed", searchable & ~fs::perms::owner_write);
  struct Case {
    const char* args;
    int status;
    const char* shows;
  };
  const Case cases[] = {
      {"clients --db closed/c.db", 0, "Harrowgate Family Trust"},
      {"show --db closed/c.db 1", 0, "client 1, year 2024"},
      {"runs --db closed/c.db", 0, "finished"},
      {"check '" KXW_SOURCE_DIR
       "/examples/fernwick.xtr' --keywords kw.bin --db closed/c.db --year 2024",
       1,
       "already converted"},
  };
  auto runAll = [&](const char* when) {
    for (const Case& c : cases) {
      const Result r = kxtest::RunShell(asUser + "'" T3XFER_PATH "' " + c.args, dir);
      EXPECT_EQ(r.status, c.status) << when << ": " << c.args << ": " << r.err;
      EXPECT_THAT(r.out, HasSubstr(c.shows)) << when << ": " << c.args;
    }
  };
  runAll("no other program has it open");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "closed"), fs::directory_iterator()), 1);
  // While a writer has it open, its -wal and -shm files beside it (made before the folder
  // was closed), they are read as they are.
  fs::permissions(dir / "closed", searchable);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "closed" / "c.db").c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(
                writer, "BEGIN; SELECT count(*) FROM client_directory", nullptr, nullptr, nullptr),
            SQLITE_OK);
  fs::permissions(dir / "closed", searchable & ~fs::perms::owner_write);
  ASSERT_TRUE(fs::exists(dir / "closed" / "c.db-shm"));
  runAll("a writer has it open");
  sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
  fs::permissions(dir / "closed", searchable);
  sqlite3_close(writer);
}

}  // namespace
}  // namespace t3xfertest
