/*
 * Runs the client database as a host program would, on real files, in memory, as a temporary
 * database and as a dry run, and checks the outcome through separate SQLite connections and the
 * files in the folder. Storing a client takes two commits: its directory record through CKxDb,
 * then a family file whose member is initialized from that record. In a batch, EndClient then
 * keeps or drops the client, CommitBatch makes kept ones durable and EndBatch closes the batch.
 * Failures are provoked with a second connection, a file lock or changes to the file itself.
 */
#include "kxwflat/kxwflat.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CapturedOutput.h"
#include "SqlRows.h"
#include "TempDir.h"
#include "kxwhost/Formats.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace DirRec = kxwhost::DirRec;
using kxwhost::GetLE32;
using kxwhost::kMemberRecordLater;
using kxwhost::kMemberRecordYearN;

using kxtest::ReadFile;

// Takes a path instead of the open CKxDb, so a test sees what the file holds for others and not
// what the host objects believe.
std::vector<std::string> Sql(const fs::path& db, const std::string& query) {
  return kxtest::SqlRows(db, query);
}

// Gives a test a folder of its own and opens the host objects on request, so that a test can
// prepare the file first or close and reopen it midway. Opening twice needs a CloseHost between:
// replacing db_ would destroy a database that the old scope still refers to.
class KxwflatTest : public testing::Test {
 protected:
  void SetUp() override { path_ = dir_.path() / "clients.db"; }
  void TearDown() override { CloseHost(); }

  // Opens the database and installs it as the process-wide host objects.
  void OpenHost() {
    db_ = std::make_unique<CKxDb>(path_.c_str());
    ASSERT_TRUE(db_->Ok()) << db_->ErrorText();
    // The explicit null means that no file directory is installed; leaving the argument out would
    // make the scope create one.
    host_ = std::make_unique<KxHostScope>(*db_, nullptr);
    mgr_ = &host_->Families();
  }
  void CloseHost() {
    mgr_ = nullptr;
    // The scope goes before the database it was built on, and mgr_ is cleared because it points
    // into the scope.
    host_.reset();
    db_.reset();
  }
  // Creates and commits client `account` with a member in the family file of `year`.
  CKxDbRec* AddClient(long account, int year, const Bytes& perm) {
    // Starts at -1 so that the 0 expected below proves that the call set it.
    int error = -1;
    CKxDbRec* rec = db_->orphanMakeNewKxDbRec(account, account, 1, 77, year, "", &error);
    EXPECT_NE(rec, nullptr);
    EXPECT_EQ(error, 0);
    db_->Commit(rec, false, &error);
    std::unique_ptr<CFamFile> file(mgr_->OpenFamFile(account, year, 1));
    // False is the right answer for a new account: there is no family file to load yet, and the
    // commit below makes it.
    EXPECT_FALSE(file->Load(account, year, true, &error));
    // Allocated raw because the file takes ownership in AddMemberAndTakeOwnership and deletes it;
    // the caller must not.
    auto* member = new CFamMemAllData(file.get(), 1);
    member->Init(rec, year);
    member->GetPermRec()->WriteRec(perm.data(), static_cast<int>(perm.size()), 1);
    file->AddMemberAndTakeOwnership(member);
    EXPECT_TRUE(file->Commit(&error));
    return rec;
  }

  // Declared first and so destroyed last, when the database in the folder has been closed.
  kxtest::TempDir dir_;
  fs::path path_;
  std::unique_ptr<CKxDb> db_;
  std::unique_ptr<KxHostScope> host_;
  CFamFileMgr_DB* mgr_ = nullptr;
};

// Closes the host before looking, since the last connection to leave removes the -wal and -shm
// files; with the host still open the folder would hold more than clients.db.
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
  // WAL mode is recorded in the file, so a new connection that asks for nothing sees it too.
  EXPECT_EQ(Sql(path_, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(Sql(path_, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  CKxDb again(path_.c_str());
  EXPECT_TRUE(again.Ok()) << again.ErrorText();
  // An empty database answers 0; one that could not be opened answers -1.
  EXPECT_EQ(again.HighestAccount(), 0);
}

// A reader writes nothing: the -wal and -shm files SQLite makes for it go when it
// closes, unless another connection still has the file open.
TEST_F(KxwflatTest, ReaderLeavesTheDatabaseFolderAsItWas) {
  OpenHost();
  AddClient(1, 2024, Bytes(3, 'a'));
  CloseHost();
  // The log must be gone, and so copied into the file, before the bytes are taken for comparison.
  // Otherwise a later copying of the log would look like a write by the reader.
  ASSERT_FALSE(fs::exists(dir_.path() / "clients.db-wal"));
  const std::string before = ReadFile(path_);
  {
    CKxDb reader(path_.c_str(), KxDbMode::ReadOnly);
    ASSERT_TRUE(reader.Ok()) << reader.ErrorText();
    EXPECT_EQ(reader.HighestAccount(), 1);
    // Shows that the reader does make the file while it is open, so its absence below means that
    // it was removed.
    EXPECT_TRUE(fs::exists(dir_.path() / "clients.db-shm"));
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "clients.db-wal"));
  EXPECT_FALSE(fs::exists(dir_.path() / "clients.db-shm"));
  EXPECT_EQ(ReadFile(path_), before);
  // Through a link, SQLite makes them beside the file the link leads to.
  fs::create_directory(dir_.path() / "elsewhere");
  // The link sits in another folder so that files made beside the link and files made beside the
  // database cannot be confused.
  fs::create_symlink(path_, dir_.path() / "elsewhere" / "link.db");
  {
    CKxDb reader((dir_.path() / "elsewhere" / "link.db").c_str(), KxDbMode::ReadOnly);
    ASSERT_TRUE(reader.Ok()) << reader.ErrorText();
    EXPECT_EQ(reader.HighestAccount(), 1);
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "clients.db-wal"));
  EXPECT_FALSE(fs::exists(dir_.path() / "clients.db-shm"));

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  // sqlite3_open alone does not touch the file. This query makes the connection read it and so
  // join the users of the -shm file.
  ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
            SQLITE_OK);
  {
    CKxDb reader(path_.c_str(), KxDbMode::ReadOnly);
    EXPECT_EQ(reader.HighestAccount(), 1);
  }
  // The reader has closed, but it was not the last connection and must leave the shared file to
  // the other one.
  EXPECT_TRUE(fs::exists(dir_.path() / "clients.db-shm")) << "still in use by the other connection";
  sqlite3_close(other);
  // Now the last connection has closed, and SQLite removes the file itself.
  EXPECT_FALSE(fs::exists(dir_.path() / "clients.db-shm"));
  EXPECT_EQ(ReadFile(path_), before);
}

// The names in the database's folder.
std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted to be compared with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// A strict reader makes no file beside the database at any moment, also while it reads;
// a program that writes the file meanwhile is noticed, and the file opened again reads
// what it wrote. Beside a program that has the database open, it reads as ReadOnly does.
TEST_F(KxwflatTest, StrictReaderMakesNoFileAndNoticesAWriter) {
  OpenHost();
  AddClient(1, 2024, Bytes(3, 'a'));
  CloseHost();
  const std::string before = ReadFile(path_);
  {
    CKxDb reader(path_.c_str(), KxDbMode::StrictlyReadOnly);
    ASSERT_TRUE(reader.Ok()) << reader.ErrorText();
    // Read before the folder is listed, so the listing shows the state after a real query and not
    // just after opening.
    EXPECT_EQ(reader.HighestAccount(), 1);
    EXPECT_EQ(FolderNames(dir_.path()), std::vector<std::string>{"clients.db"});
    EXPECT_FALSE(reader.FileChanged());
    // The writer can open and store beside the strict reader because that one holds no lock on the
    // file.
    OpenHost();
    AddClient(2, 2024, Bytes(3, 'b'));
    CloseHost();  // the writer's last connection copies its log into the file
    EXPECT_TRUE(reader.FileChanged());
  }
  // The bytes really differ, so the change reported above was no false alarm.
  EXPECT_NE(ReadFile(path_), before);
  {
    // A new reader marks the file as it is now, so it sees client 2 and reports no change.
    CKxDb reader(path_.c_str(), KxDbMode::StrictlyReadOnly);
    EXPECT_EQ(reader.HighestAccount(), 2);
    EXPECT_FALSE(reader.FileChanged());
  }
  EXPECT_EQ(FolderNames(dir_.path()), std::vector<std::string>{"clients.db"});

  // This time the writer stays open, so its -wal file is beside the database while the strict
  // reader opens.
  OpenHost();
  AddClient(3, 2024, Bytes(3, 'c'));
  {
    CKxDb reader(path_.c_str(), KxDbMode::StrictlyReadOnly);
    ASSERT_TRUE(reader.Ok()) << reader.ErrorText();
    EXPECT_EQ(reader.HighestAccount(), 3) << "read beside the writer, through its log";
    // With a -wal file present, WatchUnshared gives up its descriptor, and without one FileChanged
    // answers false whatever the writer does.
    EXPECT_FALSE(reader.FileChanged());
  }
  CloseHost();
  EXPECT_EQ(FolderNames(dir_.path()), std::vector<std::string>{"clients.db"});
}

// Stores a client and loads it back through a manager built by hand, without a KxHostScope, so
// nothing here depends on the process-wide pointers.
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
  // Handed out by the manager and given back with ReleaseFile, unlike the file from OpenFamFile
  // above, which the unique_ptr deletes.
  CFamFile* again = mgr.GetFamFile(11, 2024, 0, 0, 0, &error);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again->GetMemberById(11), nullptr);
  again->ReleaseFile();
  EXPECT_EQ(db.HighestAccount(), 11);
  // The name is SQLite's special one for a database in memory; taken as a path it would have left
  // a file in the working directory.
  EXPECT_FALSE(std::filesystem::exists(":memory:"));
}

// The temporary database stores and rolls back like a file, keeps its pages in a file of
// its own that is unlinked as soon as it is made (nothing is left in any folder, during
// the run or after it), and its memory does not grow with what it holds. A file name is
// refused without making the file.
TEST(KxwflatTemporaryTest, StoresInAnUnlinkedFileWithMemoryThatDoesNotGrow) {
  kxtest::TempDir tmp;
  // A process-wide SQLite variable, set before the temporary database opens so that its file lands
  // in the watched folder. The string comes from SQLite's allocator because it is released with
  // sqlite3_free.
  sqlite3_temp_directory = sqlite3_mprintf("%s", tmp.path().c_str());
  {
    CKxDb named((tmp.path() / "named.db").c_str(), KxDbMode::Temporary);
    EXPECT_FALSE(named.Ok());
    EXPECT_FALSE(fs::exists(tmp.path() / "named.db"));
  }
  // Meaningful only while SQLite counts its memory. SqliteMemoryCount.cpp starts SQLite before the
  // tests, so OpenConnection can no longer turn the count off; without that both readings would be
  // 0 and the limit below would always hold.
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
      // True for accounts 1 to 299 and false for 300, which leaves 299 as the highest account.
      ASSERT_TRUE(db.EndClient(account != kClients));  // the last one is rolled back
      db.CommitBatch(false);
    }
    ASSERT_TRUE(db.EndBatch()) << db.ErrorText();
    // 300 records of 32768 bytes make 9830400 bytes, more than twice the limit of 4194304, so a
    // database that kept its pages in memory would fail here.
    EXPECT_LT(sqlite3_memory_used() - memoryBefore, 4 << 20) << "the pages stayed in memory";
    EXPECT_EQ(db.HighestAccount(), kClients - 1);
    int error = 0;
    CFamFile* again = mgr.GetFamFile(7, 2024, 0, 0, 0, &error);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->GetMemberById(7), nullptr);
    // Client 7 was written early, long before the page cache was full, so reading it back shows
    // that pages that left memory return unchanged.
    EXPECT_EQ(again->GetMemberById(7)->GetPermRec()->Bytes(), perm)
        << "the permanent record as stored";
    again->ReleaseFile();
#ifdef __linux__
    // The pages are in a file of the folder, open here and already removed from it.
    int unlinkedHere = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
      // A descriptor may vanish between being listed and being read, so an unreadable link gives
      // an empty target instead of an exception.
      std::error_code ec;
      const std::string target = fs::read_symlink(fd.path(), ec).string();
      // rfind from position 0 tests for a prefix. Linux appends " (deleted)" to the target of a
      // descriptor whose file has no name any more.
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
  // Freed after the database has closed, and set to null so that later tests do not put temporary
  // files in a folder that is about to be deleted.
  sqlite3_free(sqlite3_temp_directory);
  sqlite3_temp_directory = nullptr;
}

// The scope sets the three pointers, with its own file directory unless given one, and
// an inner scope puts back the outer scope's pointers, the outer one the nulls it found.
TEST(KxHostScopeTest, InstallsTheHostObjectsAndRestoresThePreviousOnes) {
  CKxDb outerDb(":memory:");
  CKxDb innerDb(":memory:");
  CKXFileDir given;
  {
    KxHostScope outer(outerDb);
    EXPECT_EQ(g_pCKxDb, &outerDb);
    EXPECT_EQ(g_pCFamFileMgr, &outer.Families());
    EXPECT_EQ(outer.Families().Db(), &outerDb);
    // Remembered so that the test can tell whether the inner scope puts back this very object and
    // not just some file directory.
    CKXFileDir* ownFileDir = g_pCKXFileDir;
    EXPECT_NE(ownFileDir, nullptr);
    {
      KxHostScope inner(innerDb, &given);
      EXPECT_EQ(g_pCKxDb, &innerDb);
      EXPECT_EQ(g_pCKXFileDir, &given);
      EXPECT_EQ(g_pCFamFileMgr, &inner.Families());
      // The inner scope must restore what it saved when it began, whatever the pointer holds when
      // it ends.
      g_pCKXFileDir = nullptr;  // taken away by hand inside the scope
    }
    EXPECT_EQ(g_pCKxDb, &outerDb);
    EXPECT_EQ(g_pCKXFileDir, ownFileDir);
    EXPECT_EQ(g_pCFamFileMgr, &outer.Families());
    // Null given explicitly installs no file directory, while outer, given no argument, made its
    // own. Declared after outer, this scope ends first, so the pointers unwind in order to the
    // nulls checked below.
    KxHostScope withoutFileDir(innerDb, nullptr);
    EXPECT_EQ(g_pCKXFileDir, nullptr);
  }
  EXPECT_EQ(g_pCKxDb, nullptr);
  EXPECT_EQ(g_pCKXFileDir, nullptr);
  EXPECT_EQ(g_pCFamFileMgr, nullptr);
}

TEST_F(KxwflatTest, NewDirectoryRecordLayoutAndStoring) {
  OpenHost();
  int error = -1;
  // The two account numbers differ so that swapped fields would be noticed; elsewhere the tests
  // pass the same number twice.
  CKxDbRec* rec = db_->orphanMakeNewKxDbRec(5001, 5002, 1, 123456, 2024, "", &error);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(error, 0);
  const unsigned char* b = rec->GetKxDbRec()->bytes;
  EXPECT_EQ(GetLE32(b, DirRec::kAccount), 5001);
  EXPECT_EQ(GetLE32(b, DirRec::kAccount2), 5002);
  EXPECT_EQ(GetLE32(b, DirRec::kKind), 1);
  EXPECT_EQ(GetLE32(b, DirRec::kYear), 2024);
  EXPECT_EQ(GetLE32(b, DirRec::kStamp), 123456);
  EXPECT_EQ(rec->Account(), 5001);
  // The five known fields of four bytes are blanked in a copy, and what remains must be all zero:
  // a new record sets nothing beyond them.
  Bytes rest(b, b + KXDBREC_SIZE);
  for (int offset :
       {DirRec::kAccount, DirRec::kAccount2, DirRec::kKind, DirRec::kYear, DirRec::kStamp})
    std::fill_n(rest.begin() + offset, 4, 0);
  EXPECT_EQ(rest, Bytes(KXDBREC_SIZE, 0));

  // Taken although not yet committed.
  EXPECT_EQ(db_->orphanMakeNewKxDbRec(5001, 5001, 1, 1, 2024, "", &error), nullptr);
  EXPECT_EQ(error, KXWFLAT_ERR_ACCOUNT_EXISTS);
  // The account is reserved in this session but not stored, and just stored accounts count here.
  EXPECT_EQ(db_->HighestAccount(), 0);

  KxDbRec_t changed = *rec->GetKxDbRec();
  // Eleven characters without the terminator; the byte after them is already zero.
  std::memcpy(changed.bytes + DirRec::kName, "SMITH TRUST", 11);
  ASSERT_TRUE(rec->SetKxDbRec(&changed, -1));
  ASSERT_TRUE(db_->Commit(rec, false, &error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(db_->HighestAccount(), 5001);
  std::vector<KxDbRec_t> all;
  ASSERT_TRUE(db_->ListClients(&all));
  ASSERT_EQ(all.size(), 1u);
  // The whole record is compared, so a store that kept only the known fields would fail.
  EXPECT_EQ(std::memcmp(all[0].bytes, changed.bytes, KXDBREC_SIZE), 0);
  // Read through a separate connection, so the record is known to have reached the database at its
  // full size.
  EXPECT_EQ(Sql(path_, "SELECT length(record) FROM client_directory"),
            std::vector<std::string>{std::to_string(DirRec::kSize)});

  // Taken after reopening the database.
  CloseHost();
  OpenHost();
  // A new CKxDb has no memory of the session before, so this refusal comes from the stored rows.
  EXPECT_EQ(db_->orphanMakeNewKxDbRec(5001, 5001, 1, 1, 2024, "", &error), nullptr);
  EXPECT_EQ(error, KXWFLAT_ERR_ACCOUNT_EXISTS);
  EXPECT_NE(db_->orphanMakeNewKxDbRec(5003, 5003, 1, 1, 2024, "", &error), nullptr);
  // A null record is refused with a false result and does not crash.
  EXPECT_FALSE(db_->Commit(nullptr, false, &error));
}

// Follows one family file from nothing to stored and asks the manager after each step, because the
// host tells an absent family file from an existing one by whether GetFamFile returns null.
TEST_F(KxwflatTest, FamilyFileExistsOnceAMemberWasAddedAndCommitted) {
  OpenHost();
  int error = 0;
  CKxDbRec* rec = db_->orphanMakeNewKxDbRec(7, 7, 1, 1, 2024, "", &error);
  db_->Commit(rec, false, &error);
  std::unique_ptr<CFamFile> file(mgr_->OpenFamFile(7, 2024, 1));
  EXPECT_FALSE(file->Load(7, 2024, true, &error));
  EXPECT_EQ(mgr_->GetFamFile(7, 2024, 0, 0, 0, &error), nullptr);
  // A commit without members does not make the file.
  EXPECT_TRUE(file->Commit(&error));
  EXPECT_EQ(mgr_->GetFamFile(7, 2024, 0, 0, 0, &error), nullptr);

  auto* member = new CFamMemAllData(file.get(), 1);
  member->Init(rec, 2024);
  // Init takes both the member number and the identifier from the account of the directory record,
  // here 7.
  EXPECT_EQ(member->MemberId(), 7);
  EXPECT_EQ(member->Identifier(), 7);
  EXPECT_EQ(member->GetPermRec()->StoredLength(), 0);
  ASSERT_NE(member->GetRec(kMemberRecordLater, 0, false), nullptr);
  ASSERT_NE(member->GetRec(kMemberRecordYearN, 0, false), nullptr);
  // The record object exists from Init on but holds nothing, so callers must look at its length
  // and not just at the pointer.
  EXPECT_EQ(member->GetRec(kMemberRecordLater, 0, false)->StoredLength(), 0);
  // A number the member has no record for gives null, so a result of GetRec needs a check before
  // use.
  EXPECT_EQ(member->GetRec(21, 0, false), nullptr);
  file->AddMemberAndTakeOwnership(member);
  // Added but not committed: still no family file.
  EXPECT_EQ(mgr_->GetFamFile(7, 2024, 0, 0, 0, &error), nullptr);
  ASSERT_TRUE(file->Commit(&error));

  // Built directly, without asking the manager for it; InitializeFromFile then finds the stored
  // data through the process-wide manager.
  CFamFile loaded(7, 2024, 1, false);
  EXPECT_TRUE(loaded.InitializeFromFile(false));
  ASSERT_NE(loaded.GetMemberById(7), nullptr);
  EXPECT_EQ(loaded.GetMemberById(8), nullptr);
  std::vector<int> years;
  ASSERT_TRUE(db_->FamilyYears(7, &years));
  EXPECT_EQ(years, std::vector<int>{2024});
  // The account exists but has no family file for 2025, so the year is part of the key.
  EXPECT_FALSE(CFamFile(7, 2025, 1, false).InitializeFromFile(false));
}

TEST_F(KxwflatTest, MemberRecordsRoundTripThroughTheDatabase) {
  OpenHost();
  Bytes perm(150, 'F');
  AddClient(9, 2024, perm);

  int error = 0;
  CFamFile* managed = mgr_->GetFamFile(9, 2024, 0, 0, 0, &error);
  ASSERT_NE(managed, nullptr);
  CFamMemAllData* member = managed->GetMemberById(9);
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->GetPermRec()->StoredLength(), 150);
  // Lengths 3 and 1 differ from each other and from the 150 of the permanent record, so records
  // stored under the wrong number would show.
  const unsigned char r22[] = {1, 2, 3}, r23[] = {4};
  member->GetRec(kMemberRecordLater, 0, false)->WriteRec(r22, 3, 1);
  member->GetRec(kMemberRecordYearN, 0, false)->WriteRec(r23, 1, 1);
  ASSERT_TRUE(managed->Commit(&error));
  // Given back before CloseHost ends the scope whose manager handed it out.
  managed->ReleaseFile();

  // Closing and reopening makes sure that the records below come from the file and not from
  // objects still in memory.
  CloseHost();
  OpenHost();
  std::unique_ptr<CFamFile> file(mgr_->OpenFamFile(9, 2024, 1));
  ASSERT_TRUE(file->Load(9, 2024, true, &error));
  CFamMemAllData* again = file->GetMemberById(9);
  ASSERT_NE(again, nullptr);
  unsigned char buf[200] = {};
  int length = -1;
  EXPECT_TRUE(again->GetPermRec()->ReadRec(buf, sizeof buf, &length, 1));
  EXPECT_EQ(length, 150);
  // Index 149 is the last of the 150 bytes, so the record was not cut short.
  EXPECT_EQ(buf[149], 'F');
  EXPECT_TRUE(again->GetRec(kMemberRecordLater, 0, false)->ReadRec(buf, sizeof buf, &length, 1));
  EXPECT_EQ(length, 3);
  EXPECT_EQ(buf[2], 3);
  // A buffer too small gets what fits and a false result.
  EXPECT_FALSE(again->GetPermRec()->ReadRec(buf, 10, &length, 1));
  // The length reports what was copied, 10, not what is stored, 150; a caller must look at the
  // result to learn that bytes were left out.
  EXPECT_EQ(length, 10);
  EXPECT_FALSE(again->GetPermRec()->WriteRec(nullptr, 5, 1));
  EXPECT_FALSE(again->GetPermRec()->WriteRec(buf, -1, 1));
  // A null source and a negative length were both refused before anything changed.
  EXPECT_EQ(again->GetPermRec()->StoredLength(), 150);
}

TEST_F(KxwflatTest, DirectlyConstructedFileUsesTheProcessWideManager) {
  OpenHost();
  AddClient(3, 2024, Bytes(20, 'x'));
  {
    CFamFile file(3, 2024, 1, false);
    ASSERT_TRUE(file.InitializeFromFile(false));
    // Changes one record of a loaded member. The commit below must store it under the existing
    // family file, with no manager named anywhere.
    file.GetMemberById(3)->GetRec(kMemberRecordLater, 0, false)->WriteRec("ab", 2, 1);
    int error = 0;
    EXPECT_TRUE(file.Commit(&error));
    file.SetModified(0);
    file.ReleaseFile();  // not a managed file: nothing happens
    EXPECT_EQ(file.Year(), 2024);
  }
  EXPECT_EQ(Sql(path_,
                "SELECT length(data) FROM member_record WHERE record_no = " +
                    std::to_string(kMemberRecordLater)),
            std::vector<std::string>{"2"});
  // With the pointer gone a directly built file has no way to a database; both calls must fail
  // cleanly, and Commit says why in error. The fixture's scope restores its own saved pointers at
  // the end regardless.
  g_pCFamFileMgr = nullptr;
  CFamFile orphan(3, 2024, 1, false);
  int error = 0;
  EXPECT_FALSE(orphan.InitializeFromFile(false));
  EXPECT_FALSE(orphan.Commit(&error));
  EXPECT_EQ(error, KXWFLAT_ERR_NO_DATABASE);
}

// A second connection holds the write lock while a family file and a client are stored. Both must
// fail without leaving a row, be reported on standard error and be counted, and the same file
// object must store once the lock is gone.
TEST_F(KxwflatTest, CommitIsOneTransactionAndFailsWholeWhenLocked) {
  OpenHost();
  CKxDbRec* rec = AddClient(4, 2024, Bytes(10, 'a'));
  // Shortened so that the two stores that must fail do so after milliseconds.
  db_->SetBusyTimeout(50);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  int error = 0;
  // Another year than the stored 2024, so that a partly written family file would show up as
  // additional rows.
  std::unique_ptr<CFamFile> file(mgr_->OpenFamFile(4, 2025, 1));
  auto* member = new CFamMemAllData(file.get(), 1);
  member->Init(rec, 2024);
  file->AddMemberAndTakeOwnership(member);
  kxtest::CapturedOutput errors(kxtest::kStandardError);
  EXPECT_FALSE(file->Commit(&error));
  EXPECT_EQ(error, KXWFLAT_ERR_DATABASE);
  EXPECT_FALSE(db_->Commit(rec, false, &error));
  std::string reported = errors.Stop();
  EXPECT_NE(
      reported.find(
          "kxwflat: cannot store the family file of account 4, year 2025: database is locked"),
      std::string::npos)
      << reported;
  EXPECT_NE(reported.find("kxwflat: cannot store client 4 in the client directory"),
            std::string::npos);
  // One for the family file and one for the directory record.
  EXPECT_EQ(db_->StoreFailures(), 2);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Only the row that AddClient stored for 2024.
  EXPECT_EQ(Sql(path_, "SELECT count(*) FROM family_file"), std::vector<std::string>{"1"});
  EXPECT_EQ(Sql(path_, "SELECT count(*) FROM member"), std::vector<std::string>{"1"});
  // The failed commit left the member in the file object, so the same call can simply be made
  // again.
  EXPECT_TRUE(file->Commit(&error));
}

// Executes sql on its own connection; SQLite's result code.
int Exec(const fs::path& db, const std::string& sql) {
  sqlite3* conn = nullptr;
  int rc = sqlite3_open(db.c_str(), &conn);
  if (rc == SQLITE_OK) rc = sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr);
  // Closed also after a failed open, because SQLite hands out a handle then too.
  sqlite3_close(conn);
  return rc;
}

// Each of the four tables gets a row for an account that no other table has, so leaving any one of
// them out of the check would let its account through.
TEST_F(KxwflatTest, AnAccountUsedByAnyRowIsRefusedAndCountsAsTheHighest) {
  struct Case {
    const char* table;
    std::string sql;
  };
  const Case cases[] = {
      {"client_directory", "INSERT INTO client_directory VALUES (40, x'00')"},
      {"family_file", "INSERT INTO family_file VALUES (41, 2024)"},
      {"member", "INSERT INTO member VALUES (42, 2024, 42, 42, x'')"},
      {"member_record",
       "INSERT INTO member_record VALUES (43, 2024, 43, " + std::to_string(kMemberRecordLater) +
           ", x'')"},
  };
  OpenHost();
  // The host is opened and closed just to make the schema; the rows are then added behind its
  // back, and it must find them on the next opening.
  CloseHost();
  for (const Case& c : cases) ASSERT_EQ(Exec(path_, c.sql), SQLITE_OK) << c.table;
  OpenHost();
  int error = 0;
  for (long account = 40; account <= 43; ++account) {
    EXPECT_EQ(db_->orphanMakeNewKxDbRec(account, account, 1, 1, 2024, "", &error), nullptr)
        << account;
    EXPECT_EQ(error, KXWFLAT_ERR_ACCOUNT_EXISTS) << account;
  }
  EXPECT_EQ(db_->RefusedAccounts(), 4);
  // Account 43 appears in member_record alone, so the highest number is sought beyond the client
  // directory.
  EXPECT_EQ(db_->HighestAccount(), 43);
  EXPECT_NE(db_->orphanMakeNewKxDbRec(44, 44, 1, 1, 2024, "", &error), nullptr);
  // A free number below the highest is accepted: the rule is that an account is unused, not that
  // numbers rise.
  EXPECT_NE(db_->orphanMakeNewKxDbRec(39, 39, 1, 1, 2024, "", &error), nullptr);
}

// Stores one whole client in the open host: directory record and a member in the
// family file of 2024 with a permanent record of permBytes. False when a Commit failed.
bool StoreWholeClient(CKxDb& db, CFamFileMgr_DB& mgr, long account, size_t permBytes = 4) {
  int error = 0;
  CKxDbRec* rec = db.orphanMakeNewKxDbRec(account, account, 1, 1, 2024, "", &error);
  // A refused account stops here, before any family file is touched.
  if (rec == nullptr || !db.Commit(rec, false, &error)) return false;
  std::unique_ptr<CFamFile> file(mgr.OpenFamFile(account, 2024, 1));
  auto* member = new CFamMemAllData(file.get(), 1);
  member->Init(rec, 2024);
  const Bytes perm(permBytes, 'p');
  member->GetPermRec()->WriteRec(perm.data(), static_cast<int>(perm.size()), 1);
  file->AddMemberAndTakeOwnership(member);
  return file->Commit(&error);
}

// Gives a row as a letter for its table and its account, with the record number for member
// records, sorted as text. One whole client 1 reads d1, f1, m1, r1.22, r1.23, so a half-stored
// client stands out in a single comparison.
std::vector<std::string> Rows(const fs::path& db) {
  return Sql(
      db,
      "SELECT 'd' || account FROM client_directory UNION ALL SELECT 'f' || account FROM family_file "
      "UNION ALL SELECT 'm' || account FROM member UNION ALL SELECT 'r' || account || '.' || record_no "
      "FROM member_record ORDER BY 1");
}

TEST_F(KxwflatTest, BatchKeepsEachClientWholeOrNotAtAll) {
  OpenHost();
  ASSERT_TRUE(db_->BeginBatch()) << db_->ErrorText();
  EXPECT_TRUE(db_->InBatch());
  // Batches do not nest; the refusal leaves the first one running.
  EXPECT_FALSE(db_->BeginBatch());
  ASSERT_TRUE(StoreWholeClient(*db_, *mgr_, 1));
  EXPECT_TRUE(db_->EndClient(true));
  ASSERT_TRUE(StoreWholeClient(*db_, *mgr_, 2));
  EXPECT_TRUE(db_->EndClient(false));  // rolled back: as if never stored
  EXPECT_TRUE(db_->EndClient(true));   // a client that wrote nothing
  // Client 1 and the one that wrote nothing; the rolled-back client 2 is not counted.
  EXPECT_EQ(db_->PendingClients(), 2);
  // Not a second yet since the batch began: nothing committed, nothing visible to a reader.
  EXPECT_TRUE(db_->CommitBatch(false));
  EXPECT_EQ(db_->DurableClients(), 0);
  EXPECT_EQ(Rows(path_), std::vector<std::string>{});
  // Opened before the commit and used after it, to show that a reader already connected sees new
  // clients too.
  CKxDb reader(path_.c_str(), KxDbMode::ReadOnly);
  ASSERT_TRUE(reader.Ok()) << reader.ErrorText();
  EXPECT_TRUE(db_->CommitBatch(true));
  EXPECT_EQ(db_->DurableClients(), 2);
  EXPECT_EQ(db_->PendingClients(), 0);
  EXPECT_EQ(Rows(path_), (std::vector<std::string>{"d1", "f1", "m1", "r1.22", "r1.23"}));
  std::vector<KxDbRec_t> listed;
  EXPECT_TRUE(reader.ListClients(&listed));
  EXPECT_EQ(listed.size(), 1u);

  // The account of the rolled-back client stays taken in this session; a client left
  // open at the end of the batch is rolled back.
  int error = 0;
  // Client 2 left no rows, so the refusal comes from the session's own memory of the accounts it
  // gave out.
  EXPECT_EQ(db_->orphanMakeNewKxDbRec(2, 2, 1, 1, 2024, "", &error), nullptr);
  // Stored without an EndClient, so that EndBatch finds a client still open.
  ASSERT_TRUE(StoreWholeClient(*db_, *mgr_, 3));
  EXPECT_TRUE(db_->EndBatch());
  EXPECT_FALSE(db_->InBatch());
  // Client 1 alone; client 3 was rolled back by EndBatch.
  EXPECT_EQ(Sql(path_, "SELECT count(*) FROM client_directory"), std::vector<std::string>{"1"});
  // Outside a batch every Commit is its own transaction again.
  ASSERT_TRUE(StoreWholeClient(*db_, *mgr_, 4));
  // Clients 1 and 4.
  EXPECT_EQ(Sql(path_, "SELECT count(*) FROM client_directory"), std::vector<std::string>{"2"});
}

// The file descriptors this process has open; -1 where that cannot be told.
int OpenDescriptors() {
#ifdef __linux__
  std::error_code ec;
  const auto entries = fs::directory_iterator("/proc/self/fd", ec);
  if (ec) return -1;
  // The descriptor that the listing itself opens is counted too. It is there on every call, so two
  // results can still be compared.
  return static_cast<int>(std::distance(fs::begin(entries), fs::end(entries)));
#else
  return -1;
#endif
}

// A dry run's database keeps a client's rows only until the client ends: within the
// client its own reads find what it committed (its family file loaded back, its account
// taken), afterwards nothing of it is found, and no file and no SQLite connection is ever
// opened for it. A file name is refused without making the file.
TEST(KxwflatDryRunTest, KeepsAClientsRowsUntilItEndsAndNothingAnywhere) {
  kxtest::TempDir tmp;
  {
    CKxDb named((tmp.path() / "named.db").c_str(), KxDbMode::DryRun);
    EXPECT_FALSE(named.Ok());
    EXPECT_FALSE(fs::exists(tmp.path() / "named.db"));
  }
  const int descriptorsBefore = OpenDescriptors();
  // As in the temporary-database test, this relies on SQLite having been started with its memory
  // count on.
  const sqlite3_int64 sqliteMemoryBefore = sqlite3_memory_used();
  {
    CKxDb db("", KxDbMode::DryRun);
    ASSERT_TRUE(db.Ok()) << db.ErrorText();
    CFamFileMgr_DB mgr(&db);
    ASSERT_TRUE(db.BeginBatch()) << db.ErrorText();
    EXPECT_FALSE(db.BeginBatch());
    constexpr long kClients = 300;
    const Bytes perm(32 << 10, 0x5A);  // 9.6 MB in all
    int error = 0;
    for (long account = 1; account <= kClients; ++account) {
      CKxDbRec* rec = db.orphanMakeNewKxDbRec(account, account, 1, 1, 2024, "", &error);
      ASSERT_NE(rec, nullptr);
      ASSERT_TRUE(db.Commit(rec, false, &error));
      // Refused within the same client, after its Commit and before its EndClient.
      EXPECT_EQ(db.orphanMakeNewKxDbRec(account, account, 1, 1, 2024, "", &error), nullptr);
      EXPECT_EQ(error, KXWFLAT_ERR_ACCOUNT_EXISTS);
      std::unique_ptr<CFamFile> file(mgr.OpenFamFile(account, 2024, 1));
      // The directory record alone does not make a family file, just as in a database on disk.
      EXPECT_FALSE(file->Load(account, 2024, true, &error));
      EXPECT_EQ(error, KXWFLAT_ERR_NOT_FOUND);
      auto* member = new CFamMemAllData(file.get(), 1);
      member->Init(rec, 2024);
      member->GetPermRec()->WriteRec(perm.data(), static_cast<int>(perm.size()), 1);
      file->AddMemberAndTakeOwnership(member);
      ASSERT_TRUE(file->Commit(&error));
      // Read back within the client, as the later steps of storing a client do.
      CFamFile* again = mgr.GetFamFile(account, 2024, 0, 0, 0, &error);
      ASSERT_NE(again, nullptr);
      ASSERT_NE(again->GetMemberById(account), nullptr);
      EXPECT_EQ(again->GetMemberById(account)->GetPermRec()->Bytes(), perm);
      again->ReleaseFile();
      // The same account under another year is not found, so the kept rows are looked up by year
      // as well.
      EXPECT_EQ(mgr.GetFamFile(account, 2025, 0, 0, 0, &error), nullptr);
      EXPECT_EQ(error, KXWFLAT_ERR_NOT_FOUND);
      // Even accounts are kept and odd ones dropped, so that both endings are seen to clear the
      // rows.
      ASSERT_TRUE(db.EndClient(account % 2 == 0));  // stored or not, its rows are dropped
      ASSERT_TRUE(db.CommitBatch(false));
    }
    // 150 of the 300: clients are counted as durable although their rows are gone, so that a dry
    // run reports the numbers a real run would.
    EXPECT_EQ(db.DurableClients(), kClients / 2);
    EXPECT_EQ(db.PendingClients(), 0);
    EXPECT_EQ(mgr.GetFamFile(8, 2024, 0, 0, 0, &error), nullptr);
    EXPECT_EQ(error, KXWFLAT_ERR_NOT_FOUND);
    // Client 8 ended long ago and its rows are gone, yet its number stays taken for the session,
    // as in a real batch.
    EXPECT_EQ(db.orphanMakeNewKxDbRec(8, 8, 1, 1, 2024, "", &error), nullptr);
    // Starts with one element, so an empty list afterwards shows that the call cleared it and did
    // not merely add nothing.
    std::vector<KxDbRec_t> listed(1);
    EXPECT_TRUE(db.ListClients(&listed));
    EXPECT_TRUE(listed.empty());
    std::vector<int> years{2024};
    EXPECT_TRUE(db.FamilyYears(8, &years));
    EXPECT_TRUE(years.empty());
    // Nothing is ever stored, so the highest account stays that of an empty database.
    EXPECT_EQ(db.HighestAccount(), 0);
    ASSERT_TRUE(db.EndBatch());
    EXPECT_FALSE(db.InBatch());
    // Outside a batch a Commit succeeds and keeps nothing.
    ASSERT_TRUE(StoreWholeClient(db, mgr, kClients + 1));
    EXPECT_EQ(mgr.GetFamFile(kClients + 1, 2024, 0, 0, 0, &error), nullptr);
    EXPECT_EQ(db.StoreFailures(), 0);
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore) << "a file was opened";
    // Equality, not a limit: a single SQLite connection left open would already change the count.
    EXPECT_EQ(sqlite3_memory_used(), sqliteMemoryBefore) << "SQLite was used";
  }
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST_F(KxwflatTest, BatchCommitsOnceItsClientRowsGrowLarge) {
  // However fast the clients come, the open transaction stays a few megabytes: a nearly
  // full disk takes the clients it has room for, not none of them.
  OpenHost();
  ASSERT_TRUE(db_->BeginBatch());
  ASSERT_TRUE(StoreWholeClient(*db_, *mgr_, 1));
  ASSERT_TRUE(db_->EndClient(true));
  ASSERT_TRUE(db_->CommitBatch(false));
  EXPECT_EQ(db_->DurableClients(), 0);  // small, and well within the second
  // One mebibyte for the permanent record of each client, so that the size and not the clock
  // brings the commit about.
  constexpr size_t kLargeImage = size_t{1} << 20;
  long account = 2;
  // Stops at the first commit; the bound of 16 ends the loop if none ever comes.
  for (; account <= 16 && db_->DurableClients() == 0; ++account) {
    ASSERT_TRUE(StoreWholeClient(*db_, *mgr_, account, kLargeImage));
    ASSERT_TRUE(db_->EndClient(true));
    ASSERT_TRUE(db_->CommitBatch(false));
  }
  // More than one, since the small client 1 was waiting and goes in with the large ones.
  EXPECT_GT(db_->DurableClients(), 1);
  // The loop has already moved to the next number when it stops. A commit after client 11 leaves
  // 12, so at most ten large clients, about 10 MiB, may wait.
  EXPECT_LE(account, 12) << "committed only after " << account - 1 << " clients";
  // The directory as another connection sees it holds exactly the clients reported as durable.
  EXPECT_EQ(Sql(path_, "SELECT count(*) FROM client_directory"),
            std::vector<std::string>{std::to_string(db_->DurableClients())});
  EXPECT_TRUE(db_->EndBatch());
}

// On a POSIX system an open file goes on working after its name is removed or given to another
// file, so SQLite itself reports no error. The batch has to compare the path with its file at the
// commit, or clients would go into a file that nobody can find.
TEST_F(KxwflatTest, DatabaseDeletedMovedOrReplacedDuringABatchIsNoticedAtTheCommit) {
  struct Case {
    const char* what;
    void (*act)(const fs::path& db);
  };
  const Case cases[] = {
      {"deleted", [](const fs::path& db) { fs::remove(db); }},
      {"moved", [](const fs::path& db) { fs::rename(db, db.string() + ".moved"); }},
      {"replaced",
       [](const fs::path& db) {
         // The stream is a temporary, closed at the end of this statement, so the text is on its
         // way to the file before the rename.
         std::ofstream(db.string() + ".other") << "another file";
         fs::rename(db.string() + ".other", db);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir_.path() / (std::string(c.what) + ".db");
    {
      CKxDb db(path.c_str());
      ASSERT_TRUE(db.Ok()) << db.ErrorText();
      CFamFileMgr_DB mgr(&db);
      ASSERT_TRUE(db.BeginBatch());
      ASSERT_TRUE(StoreWholeClient(db, mgr, 1));
      ASSERT_TRUE(db.EndClient(true));
      // Client 1 is made durable first, so the loss below can be told apart from what was already
      // stored.
      ASSERT_TRUE(db.CommitBatch(true));
      c.act(path);
      // Still succeeds, because the write goes through the connection to the old file;
      // FileReplaced stays false until a commit looks.
      ASSERT_TRUE(StoreWholeClient(db, mgr, 2));
      ASSERT_TRUE(db.EndClient(true));
      EXPECT_FALSE(db.FileReplaced());
      EXPECT_FALSE(db.CommitBatch(true));
      EXPECT_TRUE(db.FileReplaced());
      EXPECT_NE(std::string(db.ErrorText()).find("was deleted, moved or replaced"),
                std::string::npos)
          << db.ErrorText();
      // Client 1 alone; client 2 was waiting when the file was found gone and is counted as a loss
      // instead.
      EXPECT_EQ(db.DurableClients(), 1);
      EXPECT_EQ(db.BatchLosses(), 1);
      // Nothing more is written to the file.
      EXPECT_FALSE(StoreWholeClient(db, mgr, 3));
      EXPECT_FALSE(db.EndBatch());
    }
    // No log of the old file is left beside what the path names now.
    EXPECT_FALSE(fs::exists(path.string() + "-wal"));
    EXPECT_FALSE(fs::exists(path.string() + "-shm"));
    if (std::string(c.what) == "replaced") {
      // The file that now has the name belongs to someone else and must keep its bytes.
      EXPECT_EQ(ReadFile(path), "another file");
    }
    if (std::string(c.what) == "moved") {
      // Client 1 was committed before the move and is whole under the new name, and client 2 is
      // not there.
      EXPECT_EQ(Rows(path.string() + ".moved"),
                (std::vector<std::string>{"d1", "f1", "m1", "r1.22", "r1.23"}));
    }
  }
}

// While one connection runs a batch, a second writer is refused as soon as it opens, but readers
// are let in. Once the batch has ended the turn passes to whichever connection begins next, even
// over the one that had it before.
TEST_F(KxwflatTest, OneBatchAtATimeWhileReadersGoOn) {
  OpenHost();
  AddClient(1, 2024, Bytes(3, 'a'));
  ASSERT_TRUE(db_->BeginBatch());
  {
    CKxDb second(path_.c_str());
    EXPECT_FALSE(second.Ok());
    EXPECT_NE(std::string(second.ErrorText()).find("is being written by a conversion in progress"),
              std::string::npos)
        << second.ErrorText();
    CKxDb reader(path_.c_str(), KxDbMode::ReadOnly);
    ASSERT_TRUE(reader.Ok()) << reader.ErrorText();
    EXPECT_EQ(reader.HighestAccount(), 1);
  }
  EXPECT_TRUE(db_->EndBatch());
  CKxDb after(path_.c_str());
  EXPECT_TRUE(after.Ok()) << after.ErrorText();
  EXPECT_TRUE(after.BeginBatch());
  // This connection is already open, so here the refusal comes from BeginBatch and not from
  // opening.
  EXPECT_FALSE(db_->BeginBatch());  // the other connection holds it now
  EXPECT_NE(std::string(db_->ErrorText()).find("is being written by a conversion in progress"),
            std::string::npos);
  EXPECT_TRUE(after.EndBatch());
}

TEST_F(KxwflatTest, BatchWaitsOutAnotherWritersBriefLookAtTheLock) {
  OpenHost();
  // A second writer opening the file asks whether a conversion is writing by taking the
  // lock shared for an instant; a batch beginning at that moment is not refused.
  const int probe = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  // flock locks belong to the opened file, not the process, so this descriptor conflicts with the
  // database's own although both are in one process.
  ASSERT_EQ(flock(probe, LOCK_SH | LOCK_NB), 0);
  std::thread release([probe] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    flock(probe, LOCK_UN);
  });
  // Called while the lock is still held and released 20 ms later from the thread, so BeginBatch
  // has to wait for it instead of refusing at the first try.
  EXPECT_TRUE(db_->BeginBatch()) << db_->ErrorText();
  // Joined before the lock is taken again below, or a late unlock in the thread would release that
  // one.
  release.join();
  EXPECT_TRUE(db_->EndBatch());
  // Held for longer, as by a conversion, the batch is refused.
  ASSERT_EQ(flock(probe, LOCK_SH | LOCK_NB), 0);
  EXPECT_FALSE(db_->BeginBatch());
  EXPECT_NE(std::string(db_->ErrorText()).find("is being written by a conversion in progress"),
            std::string::npos);
  close(probe);
}

TEST_F(KxwflatTest, ClientWhoseStoreFailsInABatchIsRolledBackWithTheRealError) {
  OpenHost();
  // Kept short because the store below has to wait this long before it fails.
  db_->SetBusyTimeout(30);
  ASSERT_TRUE(db_->BeginBatch());
  ASSERT_TRUE(StoreWholeClient(*db_, *mgr_, 1));
  ASSERT_TRUE(db_->EndClient(true));
  // A forced commit ends the batch's transaction and frees the write lock; without it the other
  // connection could not take the lock below.
  ASSERT_TRUE(db_->CommitBatch(true));
  // Another program takes the write lock between two commits of the batch.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  kxtest::CapturedOutput errors(kxtest::kStandardError);
  EXPECT_FALSE(StoreWholeClient(*db_, *mgr_, 2));
  std::string reported = errors.Stop();
  EXPECT_NE(
      reported.find("kxwflat: cannot store client 2 in the client directory: database is locked"),
      std::string::npos)
      << reported;
  // Asked to keep the client, but a store of it failed, so it is rolled back and the result is
  // false. The error text must still be that of the failed store and not of the rollback.
  EXPECT_FALSE(db_->EndClient(true));
  EXPECT_NE(std::string(db_->ErrorText()).find("database is locked"), std::string::npos)
      << db_->ErrorText();
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // One lost client does not end the batch: the next one is stored as soon as the lock is free.
  ASSERT_TRUE(StoreWholeClient(*db_, *mgr_, 3));
  EXPECT_TRUE(db_->EndClient(true));
  EXPECT_TRUE(db_->EndBatch());
  EXPECT_EQ(db_->DurableClients(), 2);
  // Clients 1 and 3 complete, and not one row of client 2.
  EXPECT_EQ(Rows(path_),
            (std::vector<std::string>{
                "d1", "d3", "f1", "f3", "m1", "m3", "r1.22", "r1.23", "r3.22", "r3.23"}));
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
  // Replaces the first occurrence. A text that is not found leaves the schema as it is, so a
  // mistyped change would make a refusal test fail instead of passing unnoticed; two empty strings
  // give the schema unchanged.
  size_t at = schema.find(from);
  return at == std::string::npos ? schema : schema.replace(at, from.size(), to);
}

// The tables are made by plain SQLite, without kxwflat's own creation, so what counts is the
// schema and not who made the file.
TEST_F(KxwflatTest, DatabaseMadeByAnotherToolWithTheSchemaIsUsed) {
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &conn), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(conn, WithChange("", "").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(conn);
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
  // The last three cases keep every column name and change one type, one key or one NOT NULL, so
  // comparing names would not be enough. The two spaces in "record  BLOB" matter: they match the
  // column of client_directory and not perm_record, which has one.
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
    // Each case starts without the file of the case before.
    fs::remove(path_);
    if (c.setupSql.empty()) {
      std::ofstream(path_) << "account,name\n1,SMITH\n";
    } else {
      sqlite3* conn = nullptr;
      sqlite3_open(path_.c_str(), &conn);
      sqlite3_exec(conn, c.setupSql.c_str(), nullptr, nullptr, nullptr);
      sqlite3_close(conn);
    }
    // Read after the setup connection has closed, so whatever differs later was written by CKxDb.
    std::string before = ReadFile(path_);
    {
      CKxDb db(path_.c_str());
      EXPECT_FALSE(db.Ok()) << c.what;
      EXPECT_NE(std::string(db.ErrorText()).find(c.message), std::string::npos) << db.ErrorText();
      int error = 0;
      // A database that was refused stays usable as an object: calls on it fail with their own
      // error code and do not crash.
      EXPECT_EQ(db.orphanMakeNewKxDbRec(1, 1, 1, 1, 2024, "", &error), nullptr);
      EXPECT_EQ(error, KXWFLAT_ERR_NO_DATABASE);
      EXPECT_EQ(db.HighestAccount(), -1);
    }
    EXPECT_EQ(ReadFile(path_), before) << c.what;
    // Switching a foreign file to WAL mode would already change it, so the schema has to be
    // checked before that.
    EXPECT_FALSE(fs::exists(path_.string() + "-wal")) << c.what;
  }
}

TEST_F(KxwflatTest, RefusesReadOnlyAndLockedDatabases) {
  OpenHost();
  AddClient(1, 2024, Bytes(5, 'z'));
  CloseHost();
  std::string before = ReadFile(path_);

  // Write permission is taken away while nothing has the file open, since a descriptor opened
  // earlier would keep its rights.
  fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read);
  {
    CKxDb db(path_.c_str());
    EXPECT_FALSE(db.Ok());
    EXPECT_NE(std::string(db.ErrorText()).find("read-only"), std::string::npos) << db.ErrorText();
    // Reading stays possible.
    CKxDb reader(path_.c_str(), KxDbMode::ReadOnly);
    EXPECT_TRUE(reader.Ok()) << reader.ErrorText();
    EXPECT_EQ(reader.HighestAccount(), 1);
  }
  // Given back so that the next part meets a lock and not a read-only file.
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  // Takes the write lock without writing anything, so the file can be compared with its earlier
  // bytes afterwards.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    CKxDb db(path_.c_str());
    EXPECT_FALSE(db.Ok());
    EXPECT_NE(std::string(db.ErrorText()).find("locked"), std::string::npos) << db.ErrorText();
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(ReadFile(path_), before);

  CKxDb missing((dir_.path() / "none.db").c_str(), KxDbMode::ReadOnly);
  EXPECT_FALSE(missing.Ok());
  // A reader must report a path that does not exist and not create an empty database there, which
  // a plain sqlite3_open would do.
  EXPECT_FALSE(fs::exists(dir_.path() / "none.db"));
}

TEST_F(KxwflatTest, NewDatabaseFilesLeftByEndedProcessesAreRemovedOnTheNextOpening) {
  // A program ended while it made the database leaves it under a name of its own.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit leaves without running the exit handlers or flushing the output buffers copied from the
  // test program.
  if (child == 0) _exit(0);
  // An ended child keeps its process number until it is waited for, so without this the number
  // would still look like a running process.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string ended = std::to_string(child);
  // The parent of the test program stands for a process that may still be making its database.
  const std::string running = std::to_string(getppid());
  const std::vector<std::string> stale = {"clients.db.new-" + ended,
                                          "clients.db.new-" + ended + "-journal",
                                          "clients.db.new-" + ended + "-wal"};
  // Each name fails one condition: its process is still running, it belongs to another database,
  // something other than a known ending follows the number, or there is no number.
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
  // The failed reader cleaned up nothing: removing files is left to an opening that may write.
  EXPECT_EQ(present(stale), stale);
  {
    CKxDb db(path_.c_str());  // made new
    ASSERT_TRUE(db.Ok()) << db.ErrorText();
  }
  EXPECT_EQ(present(stale), std::vector<std::string>{});
  EXPECT_EQ(present(kept), kept);
  // Made again because the first round covered the path that creates the database, and the second
  // must cover the one that finds it.
  make(stale);
  {
    CKxDb db(path_.c_str());  // opened as it is
    ASSERT_TRUE(db.Ok()) << db.ErrorText();
  }
  EXPECT_EQ(present(stale), std::vector<std::string>{});
  EXPECT_EQ(present(kept), kept);
}

TEST(AccumTest, GrowsAndKeepsEveryByte) {
  Accum accum(4, 3);
  std::string all;
  for (int i = 0; i < 50; ++i) {
    // Lengths run from 0 to 6 over and over, 147 bytes in all, so the buffer has to grow many
    // times and empty pieces come in between. The changing letter would show a piece lost or put
    // in the wrong place.
    std::string piece(static_cast<size_t>(i % 7), static_cast<char>('a' + i % 26));
    ASSERT_TRUE(accum.AddData(piece.data(), static_cast<int>(piece.size())));
    all += piece;
  }
  ASSERT_EQ(accum.Count(), static_cast<int>(all.size()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(accum.Data()), all.size()), all);
  // A negative count and a null source with bytes to copy are refused, while null with count 0 is
  // a valid empty addition.
  EXPECT_FALSE(accum.AddData("x", -1));
  EXPECT_FALSE(accum.AddData(nullptr, 2));
  EXPECT_TRUE(accum.AddData(nullptr, 0));
  // Zero for both numbers must not keep the buffer from growing when data arrives.
  Accum empty(0, 0);
  EXPECT_TRUE(empty.AddData("abc", 3));
  EXPECT_EQ(empty.Count(), 3);
}

}  // namespace
