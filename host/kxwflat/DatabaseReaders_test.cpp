// Reading a database: a reader leaves its folder as it was, and a strict reader makes no
// file beside it and notices a program that writes it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "DatabaseFixture_test.h"

namespace kxwflattest {
namespace {

// A reader writes nothing: the -wal and -shm files SQLite makes for it go when it
// closes, unless another connection still has the file open.
TEST_F(KxwflatTest, ReaderLeavesTheDatabaseFolderAsItWas) {
  OpenHost();
  AddClient(1, 2024, Bytes(3, 'a'));
  CloseHost();
  ASSERT_FALSE(fs::exists(dir_.path() / "clients.db-wal"));
  const std::string before = ReadFile(path_);
  {
    CKxDb reader(path_.c_str(), KxDbMode::ReadOnly);
    ASSERT_TRUE(reader.Ok()) << reader.ErrorText();
    EXPECT_EQ(reader.HighestAccount(), 1);
    EXPECT_TRUE(fs::exists(dir_.path() / "clients.db-shm"));
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "clients.db-wal"));
  EXPECT_FALSE(fs::exists(dir_.path() / "clients.db-shm"));
  EXPECT_EQ(ReadFile(path_), before);
  // Through a link, SQLite makes them beside the file the link leads to.
  fs::create_directory(dir_.path() / "elsewhere");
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
  ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
            SQLITE_OK);
  {
    CKxDb reader(path_.c_str(), KxDbMode::ReadOnly);
    EXPECT_EQ(reader.HighestAccount(), 1);
  }
  EXPECT_TRUE(fs::exists(dir_.path() / "clients.db-shm")) << "still in use by the other connection";
  sqlite3_close(other);
  EXPECT_FALSE(fs::exists(dir_.path() / "clients.db-shm"));
  EXPECT_EQ(ReadFile(path_), before);
}

// The names in the database's folder.
std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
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
    EXPECT_EQ(reader.HighestAccount(), 1);
    EXPECT_EQ(FolderNames(dir_.path()), std::vector<std::string>{"clients.db"});
    EXPECT_FALSE(reader.FileChanged());
    OpenHost();
    AddClient(2, 2024, Bytes(3, 'b'));
    CloseHost();  // the writer's last connection copies its log into the file
    EXPECT_TRUE(reader.FileChanged());
  }
  EXPECT_NE(ReadFile(path_), before);
  {
    CKxDb reader(path_.c_str(), KxDbMode::StrictlyReadOnly);
    EXPECT_EQ(reader.HighestAccount(), 2);
    EXPECT_FALSE(reader.FileChanged());
  }
  EXPECT_EQ(FolderNames(dir_.path()), std::vector<std::string>{"clients.db"});

  OpenHost();
  AddClient(3, 2024, Bytes(3, 'c'));
  {
    CKxDb reader(path_.c_str(), KxDbMode::StrictlyReadOnly);
    ASSERT_TRUE(reader.Ok()) << reader.ErrorText();
    EXPECT_EQ(reader.HighestAccount(), 3) << "read beside the writer, through its log";
    EXPECT_FALSE(reader.FileChanged());
  }
  CloseHost();
  EXPECT_EQ(FolderNames(dir_.path()), std::vector<std::string>{"clients.db"});
}

}  // namespace
}  // namespace kxwflattest
