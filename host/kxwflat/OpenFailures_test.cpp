// A database that cannot be opened or made is told with its path and SQLite's reason.
#include <gtest/gtest.h>

#include <string>

#include "DatabaseFixture_test.h"

namespace kxwflattest {
namespace {

// Opens a folder in both modes and a file under a missing folder, and compares the whole text of
// each failure, since the wording depends on the mode and on whether the path exists.
TEST_F(KxwflatTest, ADatabaseThatCannotBeOpenedOrMadeIsToldWithSqlitesReason) {
  const std::string folder = (dir_.path() / "folder").string();
  fs::create_directory(folder);
  const std::string inMissing = (dir_.path() / "none" / "c.db").string();
  struct Case {
    std::string path;
    KxDbMode mode;
    std::string told;
  };
  // SQLite gives another reason for the same folder in each mode.
  const Case cases[] = {
      {folder,
       KxDbMode::ReadWrite,
       "cannot open database \"" + folder + "\": unable to open database file"},
      {folder, KxDbMode::ReadOnly, "cannot open database \"" + folder + "\": disk I/O error"},
      {inMissing,
       KxDbMode::ReadWrite,
       "cannot create the client database \"" + inMissing + "\": unable to open database file"},
  };
  for (const Case& c : cases) {
    CKxDb db(c.path.c_str(), c.mode);
    EXPECT_FALSE(db.Ok()) << c.told;
    EXPECT_EQ(std::string(db.ErrorText()), c.told);
  }
  // The failed creation must not leave the missing parent folder behind.
  EXPECT_FALSE(fs::exists(dir_.path() / "none"));
}

}  // namespace
}  // namespace kxwflattest
