#include "storage/AccountEntries.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <bit>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"

using namespace kx;

namespace {

std::string Text(int i) { return "src" + std::to_string(i); }

// Enough texts that some share a fingerprint: every one still finds its own entry, texts
// never added are not found, and the first entry of a text wins in any letter case.
TEST(AccountEntries, EveryTextFindsItsFirstEntryAmongMany) {
  AccountEntries entries;
  constexpr int kTexts = 200000;
  for (int i = 0; i < kTexts; ++i) {
    int32_t account = -1;
    int32_t stamp = -1;
    ASSERT_FALSE(entries.Find(Text(i).c_str(), &account, &stamp)) << i;
    EXPECT_EQ(account, 0);
    entries.Add(Text(i).c_str(), i + 1, 1000 + i);
  }
  entries.Add("SRC7", 99, 99);  // a later entry of a text held: never found
  for (int i = 0; i < kTexts; ++i) {
    int32_t account = 0;
    int32_t stamp = 0;
    ASSERT_TRUE(entries.Find(Text(i).c_str(), &account, &stamp)) << i;
    ASSERT_EQ(account, i + 1);
    ASSERT_EQ(stamp, 1000 + i);
    ASSERT_FALSE(entries.Find(("other" + std::to_string(i)).c_str(), &account, &stamp)) << i;
  }
  int32_t account = 0;
  int32_t stamp = 0;
  EXPECT_TRUE(entries.Find("Src7", &account, &stamp));
  EXPECT_EQ(account, 8);
}

// Two texts of the same hash (FNV-1a of the folded text) each keep their own entry,
// whether both keys are in memory, both in the sorted file, or one in each; a later
// entry of either is never found.
TEST(AccountEntries, TextsOfTheSameHashKeepTheirOwnEntries) {
  const char* const first = "ACCT-25599";
  const char* const second = "acct-1478314";  // the same hash as "ACCT-25599"
  constexpr int kFill = 10000;                // more keys than the table in memory holds
  struct Case {
    const char* name;
    int fillBefore;   // entries added before the first text
    int fillBetween;  // between the two texts
    int fillAfter;    // after the second
    size_t slots = AccountEntries::kRecentSlots;
  };
  // With 16 slots a run is 8 keys: the two texts end in runs of different levels, with
  // many runs merged before, between and after them.
  for (const Case& c : {Case{"both in memory", 0, 0, 0},
                        Case{"first merged", 0, kFill, 0},
                        Case{"both merged", kFill, 0, kFill},
                        Case{"merged apart", kFill, kFill, kFill},
                        Case{"runs apart", 5, 1000, 3, 16},
                        Case{"one run", 0, 0, 6, 16},
                        Case{"runs apart, first in the newest", 1000, 997, 0, 16}}) {
    AccountEntries entries(c.slots);
    int filled = 0;
    const auto fill = [&](int count) {
      for (int i = 0; i < count; ++i, ++filled)
        entries.Add(Text(filled).c_str(), 100000 + filled, filled);
    };
    fill(c.fillBefore);
    entries.Add(first, 1, 10);
    fill(c.fillBetween);
    int32_t account = 0;
    int32_t stamp = 0;
    EXPECT_FALSE(entries.Find(second, &account, &stamp)) << c.name;
    entries.Add(second, 2, 20);
    fill(c.fillAfter);
    entries.Add("acct-25599", 3, 30);
    entries.Add("ACCT-1478314", 4, 40);
    ASSERT_TRUE(entries.Find(first, &account, &stamp)) << c.name;
    EXPECT_EQ(account, 1) << c.name;
    EXPECT_EQ(stamp, 10) << c.name;
    ASSERT_TRUE(entries.Find(second, &account, &stamp)) << c.name;
    EXPECT_EQ(account, 2) << c.name;
    EXPECT_EQ(stamp, 20) << c.name;
  }
}

// A text that Find did not find is added once however the adds that follow interleave.
TEST(AccountEntries, AddAfterAMissedFindKeepsTheFirstEntry) {
  AccountEntries entries;
  int32_t account = 0;
  int32_t stamp = 0;
  EXPECT_FALSE(entries.Find("x-1", &account, &stamp));
  entries.Add("x-1", 1, 1);
  entries.Add("X-1", 2, 2);
  EXPECT_FALSE(entries.Find("x-2", &account, &stamp));
  entries.Add("x-3", 3, 3);
  entries.Add("x-2", 4, 4);
  entries.Add("x-2", 5, 5);
  for (const auto& [text, expected] :
       {std::pair{"x-1", 1}, std::pair{"x-2", 4}, std::pair{"x-3", 3}}) {
    ASSERT_TRUE(entries.Find(text, &account, &stamp)) << text;
    EXPECT_EQ(account, expected) << text;
  }
}

// A small table in memory (8 keys a run) makes a few thousand keys many merges: the runs
// follow the binary count of the runs written (one run for each bit set), and every
// key is found in whichever run it ended, the first and the last added among them.
TEST(AccountEntries, ManyMergesKeepEveryKeyInFewRuns) {
  constexpr size_t kSlots = 16;
  constexpr int kRunKeys = static_cast<int>(kSlots / 2);
  for (const int texts : {kRunKeys, 3 * kRunKeys - 1, 64 * kRunKeys, 375 * kRunKeys + 5}) {
    AccountEntries entries(kSlots);
    for (int i = 0; i < texts; ++i) entries.Add(Text(i).c_str(), i + 1, 2 * i);
    const int written = AccountEntries::kUsesFiles ? texts / kRunKeys : 0;
    EXPECT_EQ(entries.Runs(), static_cast<size_t>(std::popcount(static_cast<unsigned>(written))))
        << texts;
    // Later entries of every text, in another case: none is added.
    for (int i = 0; i < texts; ++i) entries.Add(("SRC" + std::to_string(i)).c_str(), -1, -1);
    EXPECT_EQ(entries.Runs(), static_cast<size_t>(std::popcount(static_cast<unsigned>(written))))
        << texts;
    for (const int i : {0, texts - 1}) {
      int32_t account = 0;
      int32_t stamp = 0;
      ASSERT_TRUE(entries.Find(Text(i).c_str(), &account, &stamp)) << texts << " " << i;
      EXPECT_EQ(account, i + 1);
    }
    for (int i = 0; i < texts; ++i) {
      int32_t account = 0;
      int32_t stamp = 0;
      ASSERT_TRUE(entries.Find(Text(i).c_str(), &account, &stamp)) << texts << " " << i;
      ASSERT_EQ(account, i + 1) << texts << " " << i;
      ASSERT_EQ(stamp, 2 * i) << texts << " " << i;
      ASSERT_FALSE(entries.Find(("other" + std::to_string(i)).c_str(), &account, &stamp))
          << texts << " " << i;
    }
  }
}

// Process limits make temporary files fail on demand; Windows has none of them.
#ifndef _WIN32
// A limit of the process (a file's size, the files it may open) for the life of a scope;
// a write past the size fails instead of ending the process.
class Limit {
 public:
  Limit(int resource, rlim_t value) : resource_(resource), handler_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(resource_, &before_);
    rlimit limit = before_;
    limit.rlim_cur = value;
    ok_ = setrlimit(resource_, &limit) == 0;
  }
  ~Limit() {
    setrlimit(resource_, &before_);
    std::signal(SIGXFSZ, handler_);
  }
  bool ok() const { return ok_; }

 private:
  int resource_;
  rlimit before_{};
  void (*handler_)(int);
  bool ok_ = false;
};

// The lowest file descriptor free: a limit of it on open files lets no file be made.
rlim_t NoMoreFiles() {
  const int fd = open("/dev/null", O_RDONLY);
  if (fd >= 0) close(fd);
  return static_cast<rlim_t>(fd);
}

// Temporary files that cannot be made or cannot grow (as on a full disk): the runs, or
// the entries' file, or both stop at some point; every key is still found, first entries
// kept, and texts not added are not found.
TEST(AccountEntries, TemporaryFilesThatFailLoseNothing) {
  struct Case {
    const char* name;
    int resource;
    rlim_t limit;       // 0: no more files
    bool fromTheStart;  // the limit before the entries are made
    int texts;
  };
  for (const Case& c :
       {Case{"no entry fits the file, runs up to 4 KB", RLIMIT_FSIZE, 4096, true, 1000},
        Case{"the entries' file fills, runs up to 16 KB", RLIMIT_FSIZE, 16384, true, 3000},
        Case{"no file for any run", RLIMIT_NOFILE, 0, false, 1000},
        Case{"no file at all", RLIMIT_NOFILE, 0, true, 1000}}) {
    std::optional<Limit> limit;
    if (c.fromTheStart) limit.emplace(c.resource, c.limit != 0 ? c.limit : NoMoreFiles());
    AccountEntries entries(16);
    if (!c.fromTheStart) limit.emplace(c.resource, c.limit != 0 ? c.limit : NoMoreFiles());
    ASSERT_TRUE(limit->ok()) << c.name;
    for (int i = 0; i < c.texts; ++i) entries.Add(Text(i).c_str(), i + 1, i);
    for (int i = 0; i < c.texts; ++i) entries.Add(("SRC" + std::to_string(i)).c_str(), -1, -1);
    EXPECT_EQ(entries.Runs() > 0, c.resource == RLIMIT_FSIZE) << c.name;
    for (int i = 0; i < c.texts; ++i) {
      int32_t account = 0;
      int32_t stamp = 0;
      ASSERT_TRUE(entries.Find(Text(i).c_str(), &account, &stamp)) << c.name << " " << i;
      ASSERT_EQ(account, i + 1) << c.name << " " << i;
      ASSERT_EQ(stamp, i) << c.name << " " << i;
      ASSERT_FALSE(entries.Find(("other" + std::to_string(i)).c_str(), &account, &stamp))
          << c.name << " " << i;
    }
  }
}

// The open descriptors whose file lies in folder and has no name there any more.
std::vector<std::string> UnlinkedFilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const std::string name = std::filesystem::read_symlink(fd.path(), ec).string();
    if (!ec && name.rfind(folder.string() + "/", 0) == 0 &&
        name.find(" (deleted)") != std::string::npos) {
      found.push_back(name);
    }
  }
  return found;
}

// The temporary files go to the folder TMPDIR names, without a name there from the start;
// a TMPDIR that takes no file leaves everything in memory.
TEST(AccountEntries, TemporaryFilesAreMadeInTmpdirAndUnlinked) {
  if (!std::filesystem::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc/self/fd here";
  kxtest::TempDir dir;
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before != nullptr ? before : "";
  for (const auto& folder : {dir.path(), dir.path() / "none"}) {
    setenv("TMPDIR", folder.c_str(), 1);
    {
      AccountEntries entries(16);
      for (int i = 0; i < 1000; ++i) entries.Add(Text(i).c_str(), i + 1, i);
      const bool made = folder == dir.path();
      EXPECT_EQ(entries.Runs() > 0, made) << folder;
      // The entries' file and the runs'.
      EXPECT_EQ(UnlinkedFilesIn(folder).size() >= 2, made) << folder;
      EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
      int32_t account = 0;
      int32_t stamp = 0;
      ASSERT_TRUE(entries.Find(Text(999).c_str(), &account, &stamp));
      EXPECT_EQ(account, 1000);
    }
    EXPECT_EQ(UnlinkedFilesIn(folder), std::vector<std::string>{});
  }
  if (before != nullptr)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}
#endif

TEST(AccountEntries, EmptyAndLongTexts) {
  AccountEntries entries;
  const std::string longText(5000, 'q');
  entries.Add("", 0, 0);
  entries.Add(longText.c_str(), 5, 6);
  int32_t account = -1;
  int32_t stamp = -1;
  EXPECT_TRUE(entries.Find("", &account, &stamp));
  EXPECT_EQ(account, 0);
  EXPECT_TRUE(entries.Find(std::string(5000, 'Q').c_str(), &account, &stamp));
  EXPECT_EQ(account, 5);
  EXPECT_FALSE(entries.Find(std::string(4999, 'q').c_str(), &account, &stamp));
}

}  // namespace
