#include "base/TemporaryFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TmpdirScope.h"
#include "base/DiskIndex.h"

using namespace kx;

namespace {

#ifndef _WIN32
namespace fs = std::filesystem;

using kxtest::TmpdirScope;

// The open descriptors whose file lies in folder and has no name there any more.
std::vector<std::string> UnlinkedFilesIn(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
    const std::string name = fs::read_symlink(fd.path(), ec).string();
    if (!ec && name.rfind(folder.string() + "/", 0) == 0 &&
        name.find(" (deleted)") != std::string::npos) {
      found.push_back(name);
    }
  }
  return found;
}

int g_told = -1;  // the error the index was told of
void Told(int error) { g_told = error; }

TEST(TemporaryFile, MadeInTmpdirOrTmpAndWithoutAName) {
  kxtest::TempDir dir;
  for (const auto& [tmpdir, folder] : {std::pair<std::optional<std::string>, std::string>{
                                           dir.path().string(), dir.path().string()},
                                       {std::string(), "/tmp"},
                                       {std::nullopt, "/tmp"}}) {
    TmpdirScope scope(tmpdir);
    EXPECT_EQ(TemporaryFolder(), folder);
  }
  TmpdirScope scope(dir.path().string());
  std::FILE* file = MakeTemporaryFile();
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(fs::is_empty(dir.path()));
  ASSERT_GE(std::fputs("kept", file), 0);
  std::rewind(file);
  char back[5] = {};
  EXPECT_EQ(std::fread(back, 1, 4, file), 4u);
  EXPECT_STREQ(back, "kept");
  std::fclose(file);
  TmpdirScope missing((dir.path() / "none").string());
  errno = 0;
  EXPECT_EQ(MakeTemporaryFile(), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

// The disk-backed index (the account table's, the check's first-seen texts) keeps its
// files in TMPDIR, unlinked from the start; a TMPDIR that takes no file leaves everything
// in memory and is told as such.
TEST(TemporaryFile, TheDiskIndexSpillsIntoTmpdirOrStaysInMemory) {
  if (!fs::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc/self/fd here";
  kxtest::TempDir dir;
  for (const fs::path& folder : {dir.path(), dir.path() / "none"}) {
    TmpdirScope scope(folder.string());
    const bool made = folder == dir.path();
    g_told = -1;
    {
      DiskIndex index(16, TemporaryFiles{MakeTemporaryFile, Told});
      for (int i = 0; i < 1000; ++i) index.Add("key" + std::to_string(i), std::to_string(i));
      EXPECT_EQ(index.Runs() > 0, made) << folder;
      EXPECT_EQ(UnlinkedFilesIn(folder).size() >= 2, made) << folder;  // records and a run
      EXPECT_TRUE(fs::is_empty(dir.path()));
      std::string payload;
      ASSERT_TRUE(index.Find("key999", &payload));
      EXPECT_EQ(payload, "999");
    }
    EXPECT_EQ(g_told, made ? -1 : ENOENT) << folder;
    EXPECT_EQ(UnlinkedFilesIn(folder), std::vector<std::string>{});
  }
}
#endif

}  // namespace
