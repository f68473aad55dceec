#include "files/TemporaryFolder.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "TempDir.h"
#include "TmpdirScope.h"

namespace t3xfer {
namespace {

using testing::HasSubstr;

namespace fs = std::filesystem;

// TMPDIR set (or unset) for a scope; the failure noted by the process forgotten before
// and after, for these tests make failures on purpose.
struct TmpdirScope : kxtest::TmpdirScope {
  explicit TmpdirScope(const std::optional<std::string>& value)
      : kxtest::TmpdirScope(value, ForgetTemporaryFailure) {}
};

// What an open descriptor's entry in /proc names: "FOLDER/NAME (deleted)" for an unlinked file.
std::string NameOf(int fd) {
  std::error_code ec;
  return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
}

TEST(TemporaryFolderTest, MadeInTmpdirWithoutANameOrWithTheOneAsked) {
  kxtest::TempDir dir;
  TmpdirScope scope(dir.path().string());
  std::string named;
  const int fd = NewNamedTemporaryFile("copy", &named);
  ASSERT_GE(fd, 0) << TemporaryFailure();
  close(fd);
  EXPECT_EQ(fs::path(named).parent_path(), dir.path());
  EXPECT_EQ(fs::path(named).filename().string().rfind("copy-", 0), 0u) << named;
  fs::remove(named);
  std::FILE* file = NewTemporaryFile();
  ASSERT_NE(file, nullptr) << TemporaryFailure();
  EXPECT_TRUE(fs::is_empty(dir.path()));
  if (fs::exists("/proc/self/fd")) {
    const std::string name = NameOf(fileno(file));
    EXPECT_EQ(name.rfind(dir.path().string() + "/", 0), 0u) << name;
    EXPECT_THAT(name, HasSubstr("(deleted)"));
  }
  EXPECT_TRUE(WriteTemporary(fileno(file), "bytes", 5, 3));
  char back[9] = {};
  EXPECT_EQ(pread(fileno(file), back, 8, 0), 8);
  EXPECT_EQ(std::string(back + 3, 5), "bytes");
  std::fclose(file);
  std::string error;
  EXPECT_TRUE(CheckTemporaryFolder(&error)) << error;
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_FALSE(TemporaryFailed());
}

TEST(TemporaryFolderTest, AFolderThatTakesNoFileIsToldWithItsNameAndTheFirstReason) {
  kxtest::TempDir dir;
  const std::string missing = (dir.path() / "none").string();
  TmpdirScope scope(missing);
  std::string error;
  EXPECT_FALSE(CheckTemporaryFolder(&error));
  const std::string told =
      "cannot write temporary files in " + missing + ": No such file or directory";
  EXPECT_EQ(error, told);
  EXPECT_TRUE(TemporaryFailed());
  EXPECT_EQ(NewTemporaryFile(), nullptr);
  std::string path;
  EXPECT_EQ(NewNamedTemporaryFile("copy", &path), -1);
  EXPECT_EQ(TemporaryFailure(), told);

  // A write that fails as on a full disk; the reason of the first failure is kept.
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_FALSE(WriteTemporary(full, "x", 1, 0));
  EXPECT_EQ(TemporaryFailure(), told);
  ForgetTemporaryFailure();
  EXPECT_FALSE(WriteTemporary(full, "x", 1, 0));
  EXPECT_EQ(TemporaryFailure(),
            "cannot write temporary files in " + missing + ": No space left on device");
  close(full);
}

}  // namespace
}  // namespace t3xfer
