#include "base/DiskIndex.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <bit>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

using namespace kx;

namespace {

std::string Key(int i) { return "src" + std::to_string(i); }
// Payloads of every length from none up, so that records lie across the pieces the
// index writes them in, and some are longer than what a lookup reads at once.
std::string Payload(int i) {
  return std::string(static_cast<size_t>(i % 90), 'v') + std::to_string(i);
}

// Every key finds its own payload, in whichever run or table it ended; keys never added
// are not found.
void ExpectAllFound(const DiskIndex& index, int keys, const std::string& name) {
  for (int i = 0; i < keys; ++i) {
    std::string payload;
    ASSERT_TRUE(index.Find(Key(i), &payload)) << name << " " << i;
    ASSERT_EQ(payload, Payload(i)) << name << " " << i;
    ASSERT_FALSE(index.Find("other" + std::to_string(i), &payload)) << name << " " << i;
    ASSERT_EQ(payload, "") << name << " " << i;
  }
}

// Only three hashes for all keys: most keys share a hash with hundreds of others, across
// many pages of a run.
uint64_t ThreeHashes(std::string_view key) {
  return (DiskIndex::DefaultHash(key) % 3 + 1) * 0x9E3779B97F4A7C15ull;
}

TEST(DiskIndex, EveryKeyFindsItsFirstPayloadAmongMany) {
  DiskIndex index;
  constexpr int kKeys = 200000;
  for (int i = 0; i < kKeys; ++i) {
    std::string payload = "untouched";
    ASSERT_FALSE(index.Find(Key(i), &payload)) << i;
    ASSERT_TRUE(index.Add(Key(i), Payload(i))) << i;
  }
  // Later payloads of keys held, whether their keys are in memory or in a run: never
  // found. Keys are bytes: another letter case is another key.
  EXPECT_FALSE(index.Add(Key(7), "later"));
  EXPECT_FALSE(index.Add(Key(kKeys - 1), "later"));
  EXPECT_TRUE(index.Add("SRC7", "upper"));
  ExpectAllFound(index, kKeys, "many");
  std::string payload;
  EXPECT_TRUE(index.Find("SRC7", &payload));
  EXPECT_EQ(payload, "upper");
  EXPECT_EQ(index.Runs() > 0, kTemporaryFiles);
}

TEST(DiskIndex, KeysOfAnyBytesAndLength) {
  DiskIndex index(16);
  const std::string odd = std::string("A\0B\xE9", 4) + std::string(300, 'x');
  const std::string longKey(5000, 'q');
  const std::pair<std::string, std::string> added[] = {
      {"", "empty key"}, {odd, ""}, {longKey, std::string(7000, 'p')}, {"k", std::string("\0", 1)}};
  for (const auto& [key, payload] : added) ASSERT_TRUE(index.Add(key, payload));
  for (int round = 0; round < 2; ++round) {  // in the table in memory, then in runs
    for (const auto& [key, payload] : added) {
      std::string found;
      ASSERT_TRUE(index.Find(key, &found)) << round << " " << key.size();
      EXPECT_EQ(found, payload) << round << " " << key.size();
    }
    if (round == 0) {
      for (const auto& [key, payload] : added) ASSERT_FALSE(index.Add(key, "again"));
      for (int i = 0; i < 100; ++i) index.Add(Key(i), Payload(i));
    }
  }
  std::string found;
  EXPECT_FALSE(index.Find(odd.substr(0, odd.size() - 1), &found));
  EXPECT_FALSE(index.Find(longKey + "q", &found));
  EXPECT_FALSE(index.Find(std::string_view("A", 1), &found));
}

// Keys of the same hash each keep their own payload, whether they are in the table in
// memory, in one run or in runs of different levels, and a later payload of any of them
// is never found.
TEST(DiskIndex, KeysOfTheSameHashKeepTheirOwnPayloads) {
  for (const auto& [slots, keys] : {std::pair{size_t{4096}, 1000},
                                    std::pair{size_t{16}, 6},
                                    std::pair{size_t{16}, 1500},
                                    std::pair{size_t{2048}, 1500}}) {
    const std::string name = std::to_string(slots) + " slots, " + std::to_string(keys) + " keys";
    DiskIndex index(slots, {}, ThreeHashes);
    for (int i = 0; i < keys; ++i) {
      std::string payload;
      ASSERT_FALSE(index.Find(Key(i), &payload)) << name << " " << i;
      ASSERT_TRUE(index.Add(Key(i), Payload(i))) << name << " " << i;
    }
    for (int i = 0; i < keys; i += 7) ASSERT_FALSE(index.Add(Key(i), "later")) << name << " " << i;
    ExpectAllFound(index, keys, name);
  }
}

// A key that Find did not find is added once however the adds that follow interleave.
TEST(DiskIndex, AddAfterAMissedFindKeepsTheFirstPayload) {
  DiskIndex index;
  std::string payload;
  EXPECT_FALSE(index.Find("x-1", &payload));
  EXPECT_TRUE(index.Add("x-1", "1"));
  EXPECT_FALSE(index.Add("x-1", "2"));
  EXPECT_FALSE(index.Find("x-2", &payload));
  EXPECT_TRUE(index.Add("x-3", "3"));
  EXPECT_TRUE(index.Add("x-2", "4"));
  EXPECT_FALSE(index.Add("x-2", "5"));
  for (const auto& [key, expected] :
       {std::pair{"x-1", "1"}, std::pair{"x-2", "4"}, std::pair{"x-3", "3"}}) {
    ASSERT_TRUE(index.Find(key, &payload)) << key;
    EXPECT_EQ(payload, expected) << key;
  }
}

// A small table in memory (8 keys a run) makes a few thousand keys many merges: the runs
// follow the binary count of the runs written (one run for each bit set), and every
// key is found in whichever run it ended, the first and the last added among them.
TEST(DiskIndex, ManyMergesKeepEveryKeyInFewRuns) {
  constexpr size_t kSlots = 16;
  constexpr int kRunKeys = static_cast<int>(kSlots / 2);
  for (const int keys :
       {kRunKeys - 1, kRunKeys, 3 * kRunKeys - 1, 64 * kRunKeys, 375 * kRunKeys + 5}) {
    const std::string name = std::to_string(keys) + " keys";
    DiskIndex index(kSlots);
    for (int i = 0; i < keys; ++i) index.Add(Key(i), Payload(i));
    const int written = kTemporaryFiles ? keys / kRunKeys : 0;
    const auto runs = static_cast<size_t>(std::popcount(static_cast<unsigned>(written)));
    EXPECT_EQ(index.Runs(), runs) << name;
    // Later payloads of every key: none is added, no run is written.
    for (int i = 0; i < keys; ++i) ASSERT_FALSE(index.Add(Key(i), "later")) << name << " " << i;
    EXPECT_EQ(index.Runs(), runs) << name;
    ExpectAllFound(index, keys, name);
  }
}

// What the index told of its temporary files' failures: the first errno value, and how
// many.
int g_failures = 0;
int g_firstError = 0;
void NoteFailure(int error) {
  if (g_failures++ == 0) g_firstError = error;
}

// A file that takes no byte, as on a full disk.
std::FILE* FullFile() { return std::fopen("/dev/full", "w+b"); }
std::FILE* NoFile() {
  errno = EACCES;
  return nullptr;
}

// Temporary files that cannot be made or cannot be written: everything stays in memory,
// every key is still found with its first payload, and the failure is told once for
// each file that failed, with the system's reason.
TEST(DiskIndex, TemporaryFilesThatCannotBeMadeOrWrittenLoseNothing) {
  if (!kTemporaryFiles) GTEST_SKIP() << "no temporary files here";
  struct Case {
    const char* name;
    std::FILE* (*make)();
    int error;
  };
  for (const Case& c :
       {Case{"no file can be made", NoFile, EACCES}, Case{"a full disk", FullFile, ENOSPC}}) {
    if (c.make == FullFile && !std::filesystem::exists("/dev/full")) continue;
    g_failures = 0;
    g_firstError = 0;
    {
      DiskIndex index(16, TemporaryFiles{c.make, NoteFailure});
      for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(index.Add(Key(i), Payload(i))) << c.name << " " << i;
      for (int i = 0; i < 3000; ++i) ASSERT_FALSE(index.Add(Key(i), "later")) << c.name << " " << i;
      EXPECT_EQ(index.Runs(), 0u) << c.name;
      ExpectAllFound(index, 3000, c.name);
    }
    // The records' file, and the first run's; once a run failed no other is tried.
    EXPECT_EQ(g_failures, 2) << c.name;
    EXPECT_EQ(g_firstError, c.error) << c.name;
  }
}

// Process limits make the system's temporary files fail on demand; Windows has none of them.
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

// The system's temporary files that cannot be made or cannot grow part way: the runs, or
// the records' file, or both stop at some point, after runs were merged; every key is
// still found, first payloads kept, and keys not added are not found.
TEST(DiskIndex, TemporaryFilesThatFailPartWayLoseNothing) {
  struct Case {
    const char* name;
    int resource;
    rlim_t limit;       // 0: no more files
    bool fromTheStart;  // the limit before the index is made
    int keys;
  };
  for (const Case& c :
       {Case{"no record fits the file, runs up to 4 KB", RLIMIT_FSIZE, 4096, true, 1000},
        Case{"the records' file fills, runs up to 64 KB", RLIMIT_FSIZE, 65536, true, 3000},
        Case{"no file for any run", RLIMIT_NOFILE, 0, false, 1000},
        Case{"no file at all", RLIMIT_NOFILE, 0, true, 1000}}) {
    std::optional<Limit> limit;
    if (c.fromTheStart) limit.emplace(c.resource, c.limit != 0 ? c.limit : NoMoreFiles());
    DiskIndex index(16);
    if (!c.fromTheStart) limit.emplace(c.resource, c.limit != 0 ? c.limit : NoMoreFiles());
    ASSERT_TRUE(limit->ok()) << c.name;
    for (int i = 0; i < c.keys; ++i) ASSERT_TRUE(index.Add(Key(i), Payload(i))) << c.name;
    for (int i = 0; i < c.keys; ++i) index.Add(Key(i), "later");
    EXPECT_EQ(index.Runs() > 0, c.resource == RLIMIT_FSIZE) << c.name;
    ExpectAllFound(index, c.keys, c.name);
  }
}
#endif

}  // namespace
