// Opening a client database: a new one made whole with its schema, in memory or as a
// temporary database, one made by another tool used, files that are not client databases,
// read-only or locked refused unchanged, and what ended makers left removed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "DatabaseFixture_test.h"

namespace kxwflattest {
namespace {

using testing::HasSubstr;

TEST_F(KxwflatTest, NewDatabaseHasTheSchemaInWalMode) {
  OpenHost();
  CloseHost();
  // Made under a name of its own and linked into place: nothing of the making is left.
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"clients.db"});
  EXPECT_EQ(
      Sql(path_, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
      (std::vector<std::string>{"client_directory", "family_file", "member", "member_record"}));
  EXPECT_EQ(Sql(path_, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(Sql(path_, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  CKxDb again(path_.c_str());
  EXPECT_TRUE(again.Ok()) << again.ErrorText();
  EXPECT_EQ(again.HighestAccount(), 0);
}

TEST(KxwflatMemoryTest, InMemoryDatabaseWorksLikeAFile) {
  CKxDb db(":memory:");
  ASSERT_TRUE(db.Ok()) << db.ErrorText();
  CFamFileMgr_DB mgr(&db);
  int error = 0;
  CKxDbRec* rec = db.orphanMakeNewKxDbRec(11, 11, 1, 1, 2024, "", &error);
  ASSERT_TRUE(db.Commit(rec, false, &error));
  std::unique_ptr<CFamFile> file(mgr.OpenFamFile(11, 2024, 1));
  auto* member = new CFamMemAllData(file.get(), 1);
  member->Init(rec, 2024);
  file->AddMemberAndTakeOwnership(member);
  ASSERT_TRUE(file->Commit(&error));
  CFamFile* again = mgr.GetFamFile(11, 2024, 0, 0, 0, &error);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again->GetMemberById(11), nullptr);
  again->ReleaseFile();
  EXPECT_EQ(db.HighestAccount(), 11);
  EXPECT_FALSE(std::filesystem::exists(":memory:"));
}

// The temporary database stores and rolls back like a file, keeps its pages in a file of
// its own that is unlinked as soon as it is made (nothing is left in any folder, during
// the run or after it), and its memory does not grow with what it holds. A file name is
// refused without making the file.
TEST(KxwflatTemporaryTest, StoresInAnUnlinkedFileWithMemoryThatDoesNotGrow) {
  kxtest::TempDir tmp;
  sqlite3_temp_directory = sqlite3_mprintf("%s", tmp.path().c_str());
  {
    CKxDb named((tmp.path() / "named.db").c_str(), KxDbMode::Temporary);
    EXPECT_FALSE(named.Ok());
    EXPECT_FALSE(fs::exists(tmp.path() / "named.db"));
  }
  const sqlite3_int64 memoryBefore = sqlite3_memory_used();
  {
    CKxDb db("", KxDbMode::Temporary);
    ASSERT_TRUE(db.Ok()) << db.ErrorText();
    CFamFileMgr_DB mgr(&db);
    ASSERT_TRUE(db.BeginBatch()) << db.ErrorText();
    constexpr int kClients = 300;
    const Bytes perm(32 << 10, 0x5A);  // 9.6 MB in all, several times SQLite's page cache
    for (long account = 1; account <= kClients; ++account) {
      int error = 0;
      CKxDbRec* rec = db.orphanMakeNewKxDbRec(account, account, 1, 1, 2024, "", &error);
      ASSERT_NE(rec, nullptr);
      ASSERT_TRUE(db.Commit(rec, false, &error));
      std::unique_ptr<CFamFile> file(mgr.OpenFamFile(account, 2024, 1));
      auto* member = new CFamMemAllData(file.get(), 1);
      member->Init(rec, 2024);
      member->GetPermRec()->WriteRec(perm.data(), static_cast<int>(perm.size()), 1);
      file->AddMemberAndTakeOwnership(member);
      ASSERT_TRUE(file->Commit(&error));
      ASSERT_TRUE(db.EndClient(account != kClients));  // the last one is rolled back
      db.CommitBatch(false);
    }
    ASSERT_TRUE(db.EndBatch()) << db.ErrorText();
    EXPECT_LT(sqlite3_memory_used() - memoryBefore, 4 << 20) << "the pages stayed in memory";
    EXPECT_EQ(db.HighestAccount(), kClients - 1);
    int error = 0;
    CFamFile* again = mgr.GetFamFile(7, 2024, 0, 0, 0, &error);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->GetMemberById(7), nullptr);
    EXPECT_EQ(again->GetMemberById(7)->GetPermRec()->Bytes(), perm)
        << "the permanent record as stored";
    again->ReleaseFile();
#ifdef __linux__
    // The pages are in a file of the folder, open here and already removed from it.
    int unlinkedHere = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const std::string target = fs::read_symlink(fd.path(), ec).string();
      if (target.rfind(tmp.path().string() + "/", 0) == 0 &&
          target.find(" (deleted)") != std::string::npos) {
        ++unlinkedHere;
      }
    }
    EXPECT_GE(unlinkedHere, 1);
#endif
    EXPECT_TRUE(fs::is_empty(tmp.path()));
  }
  EXPECT_TRUE(fs::is_empty(tmp.path()));
  sqlite3_free(sqlite3_temp_directory);
  sqlite3_temp_directory = nullptr;
}

// The schema of the client database as other tools create it, with one change.
std::string WithChange(const std::string& from, const std::string& to) {
  std::string schema = R"(CREATE TABLE client_directory (
  account INTEGER PRIMARY KEY,
  record  BLOB NOT NULL
);
CREATE TABLE family_file (
  account INTEGER NOT NULL,
  year    INTEGER NOT NULL,
  PRIMARY KEY (account, year)
);
CREATE TABLE member (
  account     INTEGER NOT NULL,
  year        INTEGER NOT NULL,
  member_id   INTEGER NOT NULL,
  identifier  INTEGER NOT NULL,
  perm_record BLOB NOT NULL,
  PRIMARY KEY (account, year, member_id)
);
CREATE TABLE member_record (
  account   INTEGER NOT NULL,
  year      INTEGER NOT NULL,
  member_id INTEGER NOT NULL,
  record_no INTEGER NOT NULL,
  data      BLOB NOT NULL,
  PRIMARY KEY (account, year, member_id, record_no)
);)";
  size_t at = schema.find(from);
  return at == std::string::npos ? schema : schema.replace(at, from.size(), to);
}

TEST_F(KxwflatTest, DatabaseMadeByAnotherToolWithTheSchemaIsUsed) {
  ASSERT_TRUE(kxtest::ExecSql(path_, WithChange("", "")));
  OpenHost();
  AddClient(2, 2024, Bytes(3, 'q'));
  EXPECT_EQ(db_->HighestAccount(), 2);
}

TEST_F(KxwflatTest, RefusesFilesThatAreNotClientDatabasesUnchanged) {
  struct Case {
    const char* what;
    std::string setupSql;  // empty: a text file instead of a database
    const char* message;
  };
  const Case cases[] = {
      {"text file", "", "is not a database"},
      {"other schema", "CREATE TABLE t(x); INSERT INTO t VALUES(1);", "another schema"},
      {"schema with a changed column",
       "CREATE TABLE client_directory(account INTEGER PRIMARY KEY, rec BLOB);"
       "CREATE TABLE family_file(account, year); CREATE TABLE member(account, year, member_id, "
       "identifier, perm_record); CREATE TABLE member_record(account, year, member_id, record_no, data);",
       "another schema"},
      {"same columns, a record kept as text",
       WithChange("record  BLOB", "record  TEXT"),
       "another schema"},
      {"same columns, no key on the members",
       WithChange(",\n  PRIMARY KEY (account, year, member_id)\n", "\n"),
       "another schema"},
      {"same columns, a nullable identifier",
       WithChange("identifier  INTEGER NOT NULL", "identifier  INTEGER"),
       "another schema"},
  };
  for (const Case& c : cases) {
    fs::remove(path_);
    if (c.setupSql.empty()) {
      std::ofstream(path_) << "account,name\n1,SMITH\n";
    } else {
      ASSERT_TRUE(kxtest::ExecSql(path_, c.setupSql)) << c.what;
    }
    std::string before = ReadFile(path_);
    {
      CKxDb db(path_.c_str());
      EXPECT_FALSE(db.Ok()) << c.what;
      EXPECT_THAT(std::string(db.ErrorText()), HasSubstr(c.message)) << db.ErrorText();
      int error = 0;
      EXPECT_EQ(db.orphanMakeNewKxDbRec(1, 1, 1, 1, 2024, "", &error), nullptr);
      EXPECT_EQ(error, KXWFLAT_ERR_NO_DATABASE);
      EXPECT_EQ(db.HighestAccount(), -1);
    }
    EXPECT_EQ(ReadFile(path_), before) << c.what;
    EXPECT_FALSE(fs::exists(path_.string() + "-wal")) << c.what;
  }
}

TEST_F(KxwflatTest, RefusesReadOnlyAndLockedDatabases) {
  OpenHost();
  AddClient(1, 2024, Bytes(5, 'z'));
  CloseHost();
  std::string before = ReadFile(path_);

  fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read);
  {
    CKxDb db(path_.c_str());
    EXPECT_FALSE(db.Ok());
    EXPECT_THAT(std::string(db.ErrorText()), HasSubstr("read-only")) << db.ErrorText();
    // Reading stays possible.
    CKxDb reader(path_.c_str(), KxDbMode::ReadOnly);
    EXPECT_TRUE(reader.Ok()) << reader.ErrorText();
    EXPECT_EQ(reader.HighestAccount(), 1);
  }
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    CKxDb db(path_.c_str());
    EXPECT_FALSE(db.Ok());
    EXPECT_THAT(std::string(db.ErrorText()), HasSubstr("locked")) << db.ErrorText();
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(ReadFile(path_), before);

  CKxDb missing((dir_.path() / "none.db").c_str(), KxDbMode::ReadOnly);
  EXPECT_FALSE(missing.Ok());
  EXPECT_FALSE(fs::exists(dir_.path() / "none.db"));
}

TEST_F(KxwflatTest, NewDatabaseFilesLeftByEndedProcessesAreRemovedOnTheNextOpening) {
  // A program ended while it made the database leaves it under a name of its own.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string ended = std::to_string(child);
  const std::string running = std::to_string(getppid());
  const std::vector<std::string> stale = {"clients.db.new-" + ended,
                                          "clients.db.new-" + ended + "-journal",
                                          "clients.db.new-" + ended + "-wal"};
  const std::vector<std::string> kept = {"clients.db.new-" + running,
                                         "other.db.new-" + ended,
                                         "clients.db.new-" + ended + "x",
                                         "clients.db.new-"};
  auto make = [&](const std::vector<std::string>& names) {
    for (const std::string& name : names) std::ofstream(dir_.path() / name) << "left";
  };
  auto present = [&](const std::vector<std::string>& names) {
    std::vector<std::string> found;
    for (const std::string& name : names)
      if (fs::exists(dir_.path() / name)) found.push_back(name);
    return found;
  };
  make(stale);
  make(kept);
  {
    CKxDb reader(path_.c_str(), KxDbMode::ReadOnly);  // none yet, and readers write nothing
  }
  EXPECT_EQ(present(stale), stale);
  {
    CKxDb db(path_.c_str());  // made new
    ASSERT_TRUE(db.Ok()) << db.ErrorText();
  }
  EXPECT_EQ(present(stale), std::vector<std::string>{});
  EXPECT_EQ(present(kept), kept);
  make(stale);
  {
    CKxDb db(path_.c_str());  // opened as it is
    ASSERT_TRUE(db.Ok()) << db.ErrorText();
  }
  EXPECT_EQ(present(stale), std::vector<std::string>{});
  EXPECT_EQ(present(kept), kept);
}

}  // namespace
}  // namespace kxwflattest
