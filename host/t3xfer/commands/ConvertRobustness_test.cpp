// t3xfer convert as a process against real database files, when things go wrong: killed
// with SIGKILL or stopped with SIGTERM and SIGHUP at random moments, a file-size limit or
// a small file system that fills the "disk", a full temporary folder, the database
// deleted or replaced while it is written, output to a pipe that is closed, another
// program holding the write lock in the middle of a run, two conversions started at once.
// After each, the database passes PRAGMA integrity_check and every client in it is whole.
//
// The crash test is seeded: KXW_CRASH_SEED=N replays a failing sequence of kills.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Generator.h"
#include "RunProgram.h"
#include "SqlRows.h"
#include "TempDir.h"
#include "kxwhost/Formats.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr int kHostYear = 2025;  // year n + 1 of the generated clients
constexpr int kExitNotAllStored = 6;
constexpr int kExitRefused = 5;
constexpr int kExitFailed = 1;

using kxtest::Ended;
using kxtest::ReadFile;

namespace DirRec = kxwhost::DirRec;
namespace Prefix = kxwhost::RecordPrefix;

// The int32 at offset; -1 when the bytes end before it.
int32_t Le32(const Bytes& b, size_t offset) {
  if (b.size() < offset + 4) return -1;
  return kxwhost::GetLE32(b.data(), offset);
}

// A t3xfer process started in a folder, its output going to files named after tag.
class T3xferProcess : public kxtest::Process {
 public:
  T3xferProcess(const fs::path& dir, const std::string& tag, const std::vector<std::string>& args,
                long long fileSizeLimit = 0)
      : Process(T3XFER_PATH, args, dir, dir / (tag + ".out"), dir / (tag + ".err"), fileSizeLimit),
        out_(dir / (tag + ".out")),
        err_(dir / (tag + ".err")) {}
  std::string Out() const { return ReadFile(out_); }
  std::string Err() const { return ReadFile(err_); }

 private:
  fs::path out_, err_;
};

// What a database holds, checked client by client: integrity, and for every client of
// the directory its family files of years n and n + 1 with its member, records 23 and
// 22 with their prefixes, and the host year's record; no row of any other account.
struct DbState {
  std::string integrity;
  std::vector<int64_t> accounts;  // of the client directory, ascending
  std::vector<std::string> problems;
};

class Reader {
 public:
  explicit Reader(const fs::path& path) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
  }
  ~Reader() { sqlite3_close(db_); }
  // Every row of the query: its columns as integers (blobs as their length and their
  // int32 at offset 10, 44 or 0 as asked by the query through substr/length).
  std::vector<std::vector<Bytes>> Rows(const char* sql) {
    std::vector<std::vector<Bytes>> rows;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) return rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<Bytes> row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        if (sqlite3_column_type(stmt, c) == SQLITE_BLOB) {
          const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, c));
          row.emplace_back(p, p + sqlite3_column_bytes(stmt, c));
        } else {
          std::string text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          row.emplace_back(text.begin(), text.end());
        }
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

int64_t Number(const Bytes& text) {
  return std::atoll(std::string(text.begin(), text.end()).c_str());
}

DbState Check(const fs::path& path) {
  DbState state;
  Reader db(path);
  auto integrity = db.Rows("PRAGMA integrity_check");
  state.integrity =
      integrity.empty() ? "no answer" : std::string(integrity[0][0].begin(), integrity[0][0].end());
  std::map<int64_t, int> yearOf;
  for (auto& row : db.Rows("SELECT account, record FROM client_directory ORDER BY account")) {
    state.accounts.push_back(Number(row[0]));
    yearOf[Number(row[0])] = Le32(row[1], DirRec::kYear);
  }
  std::set<std::tuple<int64_t, int>> families;
  for (auto& row : db.Rows("SELECT account, year FROM family_file"))
    families.insert({Number(row[0]), static_cast<int>(Number(row[1]))});
  std::map<std::tuple<int64_t, int>, Bytes> perms;
  for (auto& row : db.Rows("SELECT account, year, member_id, perm_record FROM member")) {
    if (Number(row[0]) != Number(row[2])) state.problems.push_back("member of another account");
    perms[{Number(row[0]), static_cast<int>(Number(row[1]))}] = row[3];
  }
  std::map<std::tuple<int64_t, int, int>, Bytes> records;
  for (auto& row : db.Rows("SELECT account, year, record_no, data FROM member_record"))
    records[{Number(row[0]), static_cast<int>(Number(row[1])), static_cast<int>(Number(row[2]))}] =
        row[3];
  auto problem = [&](int64_t account, const std::string& what) {
    state.problems.push_back("client " + std::to_string(account) + ": " + what);
  };
  for (const auto& [account, n] : yearOf) {
    for (int y : {n, n + 1}) {
      if (!families.count({account, y})) problem(account, "no family file of " + std::to_string(y));
      auto perm = perms.find({account, y});
      if (perm == perms.end() || Le32(perm->second, kxwhost::FixedRec::kAccount) != account)
        problem(account, "no permanent record");
    }
    auto rec23 = records.find({account, n, kxwhost::kMemberRecordYearN});
    if (rec23 == records.end() || Le32(rec23->second, Prefix::kKind) != 1)
      problem(account, "no record " + std::to_string(kxwhost::kMemberRecordYearN));
    auto rec22 = records.find({account, n + 1, kxwhost::kMemberRecordLater});
    const int kind = n + 1 == kHostYear ? 2 : 1;  // the host year's record replaced step 2's
    if (rec22 == records.end() || Le32(rec22->second, Prefix::kKind) != kind)
      problem(account, "no host-year record " + std::to_string(kxwhost::kMemberRecordLater));
  }
  for (const auto& key : families)
    if (!yearOf.count(std::get<0>(key)))
      problem(std::get<0>(key), "family file without directory record");
  for (const auto& [key, bytes] : records)
    if (!yearOf.count(std::get<0>(key)))
      problem(std::get<0>(key), "record without directory record");
  return state;
}

// Accounts 1 to n, as runs that continue each other's numbering give them.
std::vector<int64_t> OneTo(size_t n) {
  std::vector<int64_t> all(n);
  for (size_t i = 0; i < n; ++i) all[i] = static_cast<int64_t>(i) + 1;
  return all;
}

// A busy handler that retries at once until its deadline, so that the short moment
// between two transactions of a running batch is not slept through.
int RetryAtOnce(void* deadline, int) {
  return std::chrono::steady_clock::now() <
         *static_cast<std::chrono::steady_clock::time_point*>(deadline);
}

// Waits until the run has opened its conversion batch on db (the writers' lock is
// held) or has ended.
void WaitForBatch(const fs::path& db, const kxtest::Process& run) {
  while (run.Running()) {
    const int fd = open(db.c_str(), O_RDONLY | O_CLOEXEC);
    const bool held = fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) != 0;
    if (fd >= 0) close(fd);  // before any connection of this process opens the file
    if (held) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class ConvertRobustness : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new kxtest::TempDir;
    T3xferProcess build(
        Dir(), "kw", {"keywords", "build", KXW_SOURCE_DIR "/examples/keywords.tsv", "kw.bin"});
    ASSERT_EQ(build.Wait(), (Ended{true, 0})) << build.Err();
    kxgen::Write({kxgen::Package::Fernwick, kxgen::Kind::Typical, 2000, 11},
                 (Dir() / "f2000.xtr").string());
    kxgen::Write({kxgen::Package::Quillan, kxgen::Kind::Typical, 300, 12},
                 (Dir() / "q300.xtr").string());
    kxgen::Write({kxgen::Package::Fernwick, kxgen::Kind::Typical, 8000, 15},
                 (Dir() / "f8000.xtr").string());
  }
  static void TearDownTestSuite() { delete dir_; }
  // The convert arguments of extract into db. These runs convert the same files again and
  // again into one database to see every run store whole clients and go on with the
  // numbering, so earlier conversions of a block are stored again, not skipped.
  static std::vector<std::string> Convert(const std::string& extract, const std::string& db,
                                          std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"convert",
                                     extract,
                                     "--keywords",
                                     "kw.bin",
                                     "--db",
                                     db,
                                     "--year",
                                     std::to_string(kHostYear),
                                     "--quiet",
                                     "--allow-duplicates"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  static fs::path Dir() { return dir_->path(); }
  // The same arguments as one line for the shell (--verbose in more instead of --quiet).
  static std::string ConvertLine(const std::string& extract, const std::string& db,
                                 std::vector<std::string> more = {}) {
    const bool verbose = std::find(more.begin(), more.end(), "--verbose") != more.end();
    std::string line = kxtest::ShellQuoted(T3XFER_PATH);
    for (const std::string& arg : Convert(extract, db, std::move(more)))
      if (!verbose || arg != "--quiet") line += " " + kxtest::ShellQuoted(arg);
    return line;
  }
  // Runs a shell script in the folder in a mount namespace of its own, where it may
  // mount small file systems that no other program sees; false when this machine does
  // not allow that (the script exits 77 when its mount fails).
  static bool RunPrivately(const std::string& script, std::string* why) {
    const std::string file = (Dir() / "private.sh").string();
    std::ofstream(file) << script << "\nexit 0\n";
    const kxtest::ProgramResult r =
        kxtest::RunShell("unshare -rm sh " + kxtest::ShellQuoted(file), Dir());
    *why = "status " + std::to_string(r.status) + ": " + r.err;
    return r.status == 0;
  }
  // The disk space one client of f8000.xtr takes in a database, from a conversion of
  // all of it.
  static double BytesPerClient() {
    static double bytes = 0;
    if (bytes == 0) {
      T3xferProcess sizing(Dir(), "sizing", Convert("f8000.xtr", "sizing.db"));
      EXPECT_EQ(sizing.Wait(), (Ended{true, 0})) << sizing.Err();
      bytes = static_cast<double>(fs::file_size(Dir() / "sizing.db")) / 8000;
    }
    return bytes;
  }
  // The clients the summary in out says were merged; -1 when it has none.
  static long Merged(const std::string& out) {
    const size_t at = out.find(" clients merged");
    if (at == std::string::npos) return -1;
    const size_t start = out.rfind('\n', at);
    return std::atol(out.c_str() + (start == std::string::npos ? 0 : start + 1));
  }
  // A file of 30,000 clients, made once: a run of it lasts seconds.
  static std::string Long() {
    const std::string extract = "f30000.xtr";
    if (!fs::exists(Dir() / extract))
      kxgen::Write({kxgen::Package::Fernwick, kxgen::Kind::Typical, 30000, 13},
                   (Dir() / extract).string());
    return extract;
  }

  static kxtest::TempDir* dir_;
};

kxtest::TempDir* ConvertRobustness::dir_ = nullptr;

void ExpectWhole(const DbState& state, const std::string& when) {
  EXPECT_EQ(state.integrity, "ok") << when;
  EXPECT_TRUE(state.problems.empty())
      << when << ": " << state.problems.size() << " problems, first "
      << (state.problems.empty() ? "" : state.problems[0]);
}

TEST_F(ConvertRobustness, KilledAndStoppedRunsLeaveWholeClientsAndTheNextRunContinues) {
  const char* given = std::getenv("KXW_CRASH_SEED");
  const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : 20261224u;
  SCOPED_TRACE("KXW_CRASH_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  constexpr int kDatabases = 5;
  constexpr int kStopsEach = 10;
  int stoppedBySignal = 0;
  for (int d = 0; d < kDatabases; ++d) {
    const std::string db = "crash" + std::to_string(d) + ".db";
    size_t stored = 0;
    for (int k = 0; k < kStopsEach; ++k) {
      const int signals[] = {SIGKILL, SIGKILL, SIGTERM, SIGHUP};
      const int signal = signals[rng() % 4];
      // Most stops come while the run stores (some time after it began its batch), a
      // few while it starts up.
      const bool early = rng() % 5 == 0;
      const auto delay = std::chrono::milliseconds(early ? rng() % 50 : rng() % 250);
      const std::string when =
          db + " stop " + std::to_string(k) + (early ? " at start + " : " at batch + ") +
          std::to_string(delay.count()) + " ms with signal " + std::to_string(signal);
      T3xferProcess run(Dir(), "crash", Convert("f2000.xtr", db));
      if (!early) WaitForBatch(Dir() / db, run);
      std::this_thread::sleep_for(delay);
      run.Signal(signal);
      const Ended ended = run.Wait();
      // Killed; or stopped by the signal after the client in progress (128 + signal);
      // or done before the signal came; or ended by it before its handlers were installed.
      EXPECT_TRUE(ended == (Ended{false, signal}) || ended == (Ended{true, 128 + signal}) ||
                  ended == (Ended{true, 0}))
          << when << ": " << ended.exited << " " << ended.status << "\n"
          << run.Err();
      if (ended == (Ended{true, 128 + signal})) {
        ++stoppedBySignal;
        // A signal that comes after the last client finds nothing left to stop.
        const bool allMerged = run.Out().find("2000 clients merged") != std::string::npos;
        EXPECT_TRUE(allMerged || run.Out().find("stopped") != std::string::npos) << when << "\n"
                                                                                 << run.Out();
      }
      if (!fs::exists(Dir() / db)) continue;  // killed before the database was made
      const DbState state = Check(Dir() / db);
      ExpectWhole(state, when);
      // Every run went on from the highest account of the database: no gap, none twice.
      EXPECT_EQ(state.accounts, OneTo(state.accounts.size())) << when;
      EXPECT_GE(state.accounts.size(), stored) << when;
      stored = state.accounts.size();
      if (testing::Test::HasFailure()) return;
    }
    T3xferProcess last(Dir(), "crash", Convert("f2000.xtr", db));
    EXPECT_EQ(last.Wait(), (Ended{true, 0})) << last.Err();
    // A run killed while it made the database left it under a name of its own: removed
    // by the next run's opening.
    for (const auto& entry : fs::directory_iterator(Dir()))
      EXPECT_NE(entry.path().filename().string().rfind(db + ".new-", 0), 0u) << entry.path();
    const DbState state = Check(Dir() / db);
    ExpectWhole(state, db + " after the last run");
    EXPECT_EQ(state.accounts, OneTo(stored + 2000)) << db;
  }
  // The sequence did stop runs through their handlers, not only kill them.
  EXPECT_GT(stoppedBySignal, 0);
}

TEST_F(ConvertRobustness, StopWhileTheRunStartsUpLeavesNoNewDatabase) {
  // From the moment the database file appears, a stop is the run's to act on: it ends
  // before the first client (the new database removed) or after a whole client, and is
  // never the signal's default end, which left an empty new database behind.
  for (const int signal : {SIGTERM, SIGHUP}) {
    const std::string db = "startup" + std::to_string(signal) + ".db";
    T3xferProcess run(Dir(), db, Convert("f2000.xtr", db));
    while (run.Running() && !fs::exists(Dir() / db))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    run.Signal(signal);
    const Ended ended = run.Wait();
    if (ended == (Ended{true, 0})) continue;  // done before the signal came
    EXPECT_EQ(ended, (Ended{true, 128 + signal})) << run.Err();
    if (run.Out().find("before the first client") != std::string::npos) {
      EXPECT_FALSE(fs::exists(Dir() / db)) << run.Out();
    } else {
      ExpectWhole(Check(Dir() / db), db);
    }
  }
}

// The line of run `run` in the listing of `runs --db db`, "" when there is none.
std::string RunLine(const fs::path& dir, const std::string& db, int run) {
  T3xferProcess list(dir, "runs", {"runs", "--db", db});
  list.Wait();
  std::istringstream lines(list.Out());
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(std::string(5 - std::to_string(run).size(), ' ') + std::to_string(run) + "  ",
                   0) == 0)
      return line;
  }
  return "";
}

// Waits until runs lists run `run` as in progress, or the process has ended; true for the
// first.
bool WaitInProgress(const fs::path& dir, const std::string& db, int run,
                    const kxtest::Process& process) {
  while (process.Running()) {
    if (RunLine(dir, db, run).find("  in progress  ") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// runs tells a finished run, one in progress, one stopped by a signal (its blocks not
// reached counted), one killed (no end recorded, no lock held) and an undone one apart.
TEST_F(ConvertRobustness, RunsTellsHowEachRunEnded) {
  const std::string db = "states.db";
  const std::string big = Long();  // runs for seconds: seen in progress, stopped mid-file
  T3xferProcess finished(Dir(), "states1", Convert("q300.xtr", db));
  ASSERT_EQ(finished.Wait(), (Ended{true, 0})) << finished.Err();
  EXPECT_NE(RunLine(Dir(), db, 1).find("  finished  "), std::string::npos);

  T3xferProcess stopped(Dir(), "states2", Convert(big, db));
  EXPECT_TRUE(WaitInProgress(Dir(), db, 2, stopped)) << RunLine(Dir(), db, 2);
  stopped.Signal(SIGTERM);
  EXPECT_EQ(stopped.Wait(), (Ended{true, 128 + SIGTERM})) << stopped.Out() << stopped.Err();
  const std::string stoppedLine = RunLine(Dir(), db, 2);
  EXPECT_TRUE(
      std::regex_search(stoppedLine, std::regex("  stopped \\([1-9][0-9]* not reached\\)  ")))
      << stoppedLine;

  T3xferProcess killed(Dir(), "states3", Convert(big, db));
  EXPECT_TRUE(WaitInProgress(Dir(), db, 3, killed));
  killed.Signal(SIGKILL);
  EXPECT_EQ(killed.Wait(), (Ended{false, SIGKILL}));
  EXPECT_NE(RunLine(Dir(), db, 3).find("  killed or lost  "), std::string::npos)
      << RunLine(Dir(), db, 3);

  T3xferProcess undo(Dir(), "undo", {"undo", "1", "--db", db});
  ASSERT_EQ(undo.Wait(), (Ended{true, 0})) << undo.Err();
  EXPECT_NE(RunLine(Dir(), db, 1).find("  undone 2"), std::string::npos) << RunLine(Dir(), db, 1);
  T3xferProcess json(Dir(), "json", {"runs", "--db", db, "--json"});
  ASSERT_EQ(json.Wait(), (Ended{true, 0}));
  for (const char* state : {"{\"run\":1,",
                            "\"state\":\"undone\",\"not_reached\":0}",
                            "\"state\":\"stopped\",\"not_reached\":",
                            "\"state\":\"killed\""})
    EXPECT_NE(json.Out().find(state), std::string::npos) << state << " in " << json.Out();
}

TEST_F(ConvertRobustness, FullDiskFailsHonestlyAndKeepsEarlierClientsWhole) {
  const std::string db = "full.db";
  T3xferProcess first(Dir(), "full1", Convert("q300.xtr", db));
  ASSERT_EQ(first.Wait(), (Ended{true, 0})) << first.Err();
  ASSERT_EQ(Check(Dir() / db).accounts.size(), 300u);
  // Room for a few hundred more clients in the write-ahead log, not for 2000.
  const auto limit = static_cast<long long>(fs::file_size(Dir() / db)) + 600 * 1024;
  T3xferProcess full(Dir(), "full2", Convert("f2000.xtr", db), limit);
  EXPECT_EQ(full.Wait(), (Ended{true, kExitNotAllStored})) << full.Err();
  const std::string out = full.Out();
  EXPECT_NE(out.find("store failure"), std::string::npos) << out;
  const std::string err = full.Err();
  EXPECT_TRUE(err.find("disk I/O error") != std::string::npos ||
              err.find("full") != std::string::npos)
      << err;
  EXPECT_NE(err.find("the run stopped"), std::string::npos) << err;
  const DbState state = Check(Dir() / db);
  ExpectWhole(state, "after the full disk");
  ASSERT_GE(state.accounts.size(), 300u);
  EXPECT_LT(state.accounts.size(), 2300u);
  EXPECT_EQ(state.accounts, OneTo(state.accounts.size()));
  // The summary counts what is in the database.
  EXPECT_NE(out.find(std::to_string(state.accounts.size() - 300) + " clients merged, "),
            std::string::npos)
      << out;
  // With room again, the next run goes on from there.
  T3xferProcess again(Dir(), "full3", Convert("q300.xtr", db));
  EXPECT_EQ(again.Wait(), (Ended{true, 0})) << again.Err();
  EXPECT_EQ(Check(Dir() / db).accounts, OneTo(state.accounts.size() + 300));
}

TEST_F(ConvertRobustness, NearlyFullDiskTakesMostOfTheClientsItHasRoomFor) {
  // A file may grow to 24 MB: room for some 7,000 of the 8,000 clients, which the run
  // converts in well under a second, so that only commits by size store any (one
  // transaction of them all does not fit in the write-ahead log).
  constexpr long long kRoom = 24 << 20;
  const double capacity = kRoom / BytesPerClient();
  const std::string db = "nearly.db";
  T3xferProcess full(Dir(), "nearly1", Convert("f8000.xtr", db), kRoom);
  EXPECT_EQ(full.Wait(), (Ended{true, kExitNotAllStored})) << full.Err();
  EXPECT_NE(full.Err().find("the run stopped"), std::string::npos) << full.Err();
  // The room of the clients rolled back is given back: no log is left beside the file.
  EXPECT_FALSE(fs::exists(Dir() / (db + "-wal"))) << full.Out() << full.Err();
  const DbState state = Check(Dir() / db);
  ExpectWhole(state, "after the full disk");
  EXPECT_EQ(state.accounts, OneTo(state.accounts.size()));
  EXPECT_GT(static_cast<double>(state.accounts.size()), 0.6 * capacity)
      << "capacity " << capacity << "\n"
      << full.Out() << full.Err();
  EXPECT_EQ(Merged(full.Out()), static_cast<long>(state.accounts.size())) << full.Out();
  T3xferProcess again(Dir(), "nearly2", Convert("q300.xtr", db));
  EXPECT_EQ(again.Wait(), (Ended{true, 0})) << again.Err();
  EXPECT_EQ(Check(Dir() / db).accounts, OneTo(state.accounts.size() + 300));
}

TEST_F(ConvertRobustness, SmallFileSystemIsFilledAndItsRoomGivenBackForTheNextRun) {
  // A 12 MB file system holds the database: room for some 3,500 of the 8,000 clients.
  // After the run that filled it, only the database is left there, and the next run
  // starts and stores what still fits.
  const double capacity = (12 << 20) / BytesPerClient();
  const std::string script =
      "mkdir -p small && mount -t tmpfs -o size=12m tmpfs small || exit 77\n" +
      ConvertLine("f8000.xtr", "small/c.db") +
      " >small1.out 2>small1.err; echo $? >small1.status\n" + "ls small >small1.ls\n" +
      ConvertLine("q300.xtr", "small/c.db") +
      " >small2.out 2>small2.err; echo $? >small2.status\n"
      "cp small/c.db small.db\n";
  std::string why;
  if (!RunPrivately(script, &why)) GTEST_SKIP() << "no small file system here: " << why;
  auto read = [](const std::string& name) { return ReadFile(Dir() / name); };
  EXPECT_EQ(read("small1.status"), "6\n") << read("small1.err");
  EXPECT_EQ(read("small1.ls"), "c.db\n");
  const long first = Merged(read("small1.out"));
  EXPECT_GT(static_cast<double>(first), 0.7 * capacity) << "capacity " << capacity << "\n"
                                                        << read("small1.out") << read("small1.err");
  // Not refused at once: it stores what fits, in whole clients, and records its run.
  EXPECT_TRUE(read("small2.status") == "0\n" || read("small2.status") == "6\n")
      << read("small2.err");
  const long second = Merged(read("small2.out"));
  EXPECT_GE(second, 0) << read("small2.out") << read("small2.err");
  const DbState state = Check(Dir() / "small.db");
  ExpectWhole(state, "the small file system");
  EXPECT_EQ(state.accounts, OneTo(static_cast<size_t>(first + second)));
  EXPECT_EQ(kxtest::SqlRows(Dir() / "small.db", "SELECT count(*) FROM conversion_run"),
            std::vector<std::string>{"2"});
}

TEST_F(ConvertRobustness, TemporaryFolderThatFillsUpStopsTheRunCleanly) {
  // A temporary folder with about 80 KB left: enough to start, not for the run.
  const std::string script =
      "mkdir -p tmp && mount -t tmpfs -o size=256k tmpfs tmp || exit 77\n"
      "head -c 180000 /dev/zero >tmp/fill\n"
      "TMPDIR=\"$PWD/tmp\" " +
      ConvertLine("f8000.xtr", "tmpfull.db", {"--verbose"}) +
      " >tmpfull.out 2>tmpfull.err; echo $? >tmpfull.status\n";
  std::string why;
  if (!RunPrivately(script, &why)) GTEST_SKIP() << "no small file system here: " << why;
  auto read = [](const std::string& name) { return ReadFile(Dir() / name); };
  const std::string out = read("tmpfull.out");
  const std::string err = read("tmpfull.err");
  EXPECT_EQ(read("tmpfull.status"), "6\n") << err;
  EXPECT_NE(err.find("cannot write temporary files in " + (Dir() / "tmp").string() +
                     ": No space left on device; the run stopped"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("cannot write standard output"), std::string::npos) << err;
  EXPECT_EQ(out.find("store failure"), std::string::npos) << out.substr(out.size() - 2000);
  const DbState state = Check(Dir() / "tmpfull.db");
  ExpectWhole(state, "after the full temporary folder");
  EXPECT_GT(state.accounts.size(), 0u);
  EXPECT_LT(state.accounts.size(), 8000u);
  EXPECT_EQ(state.accounts, OneTo(state.accounts.size()));
  EXPECT_EQ(Merged(out), static_cast<long>(state.accounts.size())) << out;
  EXPECT_EQ(
      kxtest::SqlRows(Dir() / "tmpfull.db", "SELECT finished IS NOT NULL FROM conversion_run"),
      std::vector<std::string>{"1"});
}

TEST_F(ConvertRobustness, DatabaseDeletedOrReplacedDuringTheRunIsToldAndLeftAlone) {
  for (const bool replace : {false, true}) {
    const std::string db = replace ? "replaced.db" : "deleted.db";
    T3xferProcess run(Dir(), db, Convert("f8000.xtr", db));
    // Once the run has committed clients.
    while (run.Running() &&
           kxtest::SqlRows(Dir() / db, "SELECT count(*) > 0 FROM client_directory") !=
               std::vector<std::string>{"1"}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(run.Running()) << "the run was over before the database could be " << db;
    if (replace) {
      std::ofstream(Dir() / "other") << "the user's other file";
      fs::rename(Dir() / "other", Dir() / db);
    } else {
      fs::remove(Dir() / db);
    }
    EXPECT_EQ(run.Wait(), (Ended{true, kExitFailed})) << run.Err();
    EXPECT_NE(run.Err().find("was deleted, moved or replaced"), std::string::npos) << run.Err();
    EXPECT_NE(run.Err().find("are not in the database that path names now"), std::string::npos)
        << run.Err();
    // Nothing of the run's is left at the path: the file there now is untouched.
    EXPECT_EQ(fs::exists(Dir() / db), replace);
    if (replace) {
      EXPECT_EQ(ReadFile(Dir() / db), "the user's other file");
    }
    EXPECT_FALSE(fs::exists(Dir() / (db + "-wal")));
    EXPECT_FALSE(fs::exists(Dir() / (db + "-shm")));
  }
}

TEST_F(ConvertRobustness, OutputToAClosedPipeStopsTheRunLikeASignal) {
  // head ends after the first line the run shows; the writes after it meet a pipe that
  // nobody reads.
  const std::string line = "( " + ConvertLine("f8000.xtr", "pipe.db", {"--verbose"}) +
                           " 2>pipe.err; echo $? >pipe.status ) | head -1 >pipe.first";
  const kxtest::ProgramResult r = kxtest::RunShell(line, Dir());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Dir() / "pipe.status"), std::to_string(128 + SIGPIPE) + "\n");
  EXPECT_NE(ReadFile(Dir() / "pipe.first"), "");
  const std::string err = ReadFile(Dir() / "pipe.err");
  EXPECT_NE(err.find("the output went to a pipe that was closed"), std::string::npos) << err;
  const DbState state = Check(Dir() / "pipe.db");
  ExpectWhole(state, "after the closed pipe");
  EXPECT_GT(state.accounts.size(), 0u);
  EXPECT_LT(state.accounts.size(), 8000u);
  EXPECT_EQ(state.accounts, OneTo(state.accounts.size()));
  // The run is recorded as ended, with what it stored, not left unfinished.
  EXPECT_EQ(kxtest::SqlRows(Dir() / "pipe.db",
                            "SELECT (finished IS NOT NULL) || '|' || result || '|' || stored "
                            "FROM conversion_run"),
            std::vector<std::string>{"1|0|" + std::to_string(state.accounts.size())});
}

TEST_F(ConvertRobustness, LockHeldByAnotherProgramMidRun) {
  // A run long enough for the batch to commit in between: another program takes the
  // write lock at that moment and holds it. With a short busy timeout the clients that
  // meet the lock fail whole and the run goes on; with the default one it waits.
  // The batch commits at least once a second: the run must last several seconds so that
  // the lock is taken between two of its commits, not after its last one.
  constexpr int kClients = 30000;
  const std::string extract = Long();
  for (const bool shortTimeout : {true, false}) {
    bool tried = false;
    for (int attempt = 0; attempt < 3 && !tried; ++attempt) {
      const std::string db =
          (shortTimeout ? "locked_short" : "locked_long") + std::to_string(attempt) + ".db";
      T3xferProcess run(Dir(),
                        db,
                        Convert(extract,
                                db,
                                shortTimeout ? std::vector<std::string>{"--busy-timeout", "50"}
                                             : std::vector<std::string>{}));
      WaitForBatch(Dir() / db, run);
      sqlite3* other = nullptr;
      ASSERT_EQ(sqlite3_open((Dir() / db).c_str(), &other), SQLITE_OK);
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      sqlite3_busy_handler(other, RetryAtOnce, &deadline);
      // Taken when the batch commits (at least once a second); held well past 50 ms.
      const bool locked =
          sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
      tried = locked && run.Running();
      if (locked) {
        // With the short timeout the lock is held until the run has met it (on a loaded
        // machine the run may not get to its next commit within a fixed time); with the
        // default one well within the run's wait.
        const auto hold = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        const auto longest = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < (shortTimeout ? longest : hold) &&
               !(shortTimeout && run.Err().find("database is locked") != std::string::npos) &&
               run.Running()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
      }
      sqlite3_close(other);
      const Ended ended = run.Wait();
      const DbState state = Check(Dir() / db);
      ExpectWhole(state, db);
      if (!tried) continue;  // the run was over before the lock could be taken: again
      if (shortTimeout) {
        EXPECT_EQ(ended, (Ended{true, kExitNotAllStored})) << run.Err();
        EXPECT_NE(run.Out().find("store failure"), std::string::npos) << run.Out();
        EXPECT_NE(run.Err().find("database is locked"), std::string::npos) << run.Err();
        EXPECT_GT(state.accounts.size(), 0u);
        EXPECT_LT(state.accounts.size(), static_cast<size_t>(kClients));
        // The failed clients used up their account numbers; none is in the database
        // twice or in part, and the summary counts what is there.
        EXPECT_NE(run.Out().find(std::to_string(state.accounts.size()) + " clients merged, " +
                                 std::to_string(kClients - state.accounts.size()) + " skipped"),
                  std::string::npos)
            << run.Out();
      } else {
        EXPECT_EQ(ended, (Ended{true, 0})) << run.Err();
        EXPECT_EQ(state.accounts, OneTo(kClients));
      }
    }
    EXPECT_TRUE(tried) << "the lock was never taken during a run";
  }
}

TEST_F(ConvertRobustness, TwoConversionsAtOnceOneIsRefusedAndStoresNothing) {
  for (int round = 0; round < 3; ++round) {
    const std::string db = "twice" + std::to_string(round) + ".db";
    T3xferProcess a(Dir(), db + ".a", Convert("f2000.xtr", db));
    T3xferProcess b(Dir(), db + ".b", Convert("f2000.xtr", db));
    if (round == 0) {
      // Readers keep working while a conversion writes.
      WaitForBatch(Dir() / db, a);
      WaitForBatch(Dir() / db, b);
      T3xferProcess list(Dir(), "list", {"clients", "--db", db});
      EXPECT_EQ(list.Wait(), (Ended{true, 0})) << list.Err();
    }
    const Ended first = a.Wait();
    const Ended second = b.Wait();
    const bool aWon = first == Ended{true, 0};
    const T3xferProcess& loser = aWon ? b : a;
    EXPECT_EQ(aWon ? second : first, (Ended{true, kExitRefused})) << a.Err() << b.Err();
    EXPECT_TRUE(aWon || second == (Ended{true, 0}));
    const std::string refusal = loser.Err();
    EXPECT_TRUE(refusal.find("is being written by a conversion in progress") != std::string::npos ||
                refusal.find("is locked by another program") != std::string::npos)
        << refusal;
    EXPECT_EQ(loser.Out(), "");
    const DbState state = Check(Dir() / db);
    ExpectWhole(state, db);
    EXPECT_EQ(state.accounts, OneTo(2000)) << db;
  }
}

}  // namespace
