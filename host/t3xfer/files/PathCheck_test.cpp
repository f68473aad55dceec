#include "files/PathCheck.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"

namespace t3xfer {
namespace {

namespace fs = std::filesystem;

// Paths name the same file by its device and inode, also through links, and a file not
// made yet by the folder and name it would get, also through a dangling link.
TEST(PathCheckTest, PathsNameTheSameFileThroughLinksAndBeforeItExists) {
  kxtest::TempDir dir;
  const fs::path d = dir.path();
  dir.Write("a.db", "x");
  fs::create_directory(d / "sub");
  fs::create_hard_link(d / "a.db", d / "sub" / "hard");
  fs::create_symlink("../a.db", d / "sub" / "soft");
  fs::create_symlink("../new.db", d / "sub" / "dangling");
  fs::create_symlink("dangling", d / "sub" / "chain");
  const auto id = [&](const fs::path& path) { return IdentityOf(path.string()); };
  ASSERT_TRUE(id(d / "a.db"));
  EXPECT_TRUE(id(d / "a.db")->exists);
  EXPECT_EQ(id(d / "sub" / "hard"), id(d / "a.db"));
  EXPECT_EQ(id(d / "sub" / "soft"), id(d / "a.db"));
  EXPECT_EQ(id(d / "sub" / ".." / "a.db"), id(d / "a.db"));
  ASSERT_TRUE(id(d / "new.db"));
  EXPECT_FALSE(id(d / "new.db")->exists);
  EXPECT_EQ(id(d / "sub" / "dangling"), id(d / "new.db"));
  EXPECT_EQ(id(d / "sub" / "chain"), id(d / "new.db"));
  EXPECT_EQ(id(d / "sub" / ".." / "new.db"), id(d / "new.db"));
  EXPECT_NE(id(d / "other.db"), id(d / "new.db"));
  EXPECT_NE(id(d / "sub" / "new.db"), id(d / "new.db"));
  EXPECT_FALSE(id(d / "missing" / "x.db")) << "no folder to make it in";
}

}  // namespace
}  // namespace t3xfer
