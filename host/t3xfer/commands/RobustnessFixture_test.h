// The fixture of the tests of t3xfer convert as a process against real database files,
// when things go wrong: the extraction files made once for all of them, the command's
// arguments, and the check that the database passes PRAGMA integrity_check and that
// every client in it is whole.
#ifndef T3XFER_COMMANDS_ROBUSTNESSFIXTURE_TEST_H
#define T3XFER_COMMANDS_ROBUSTNESSFIXTURE_TEST_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Generator.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "kxwhost/Formats.h"

namespace robustnesstest {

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
inline int32_t Le32(const Bytes& b, size_t offset) {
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

inline int64_t Number(const Bytes& text) {
  return std::atoll(std::string(text.begin(), text.end()).c_str());
}

inline DbState Check(const fs::path& path) {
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
inline std::vector<int64_t> OneTo(size_t n) {
  std::vector<int64_t> all(n);
  for (size_t i = 0; i < n; ++i) all[i] = static_cast<int64_t>(i) + 1;
  return all;
}

// Waits until the run has opened its conversion batch on db (the writers' lock is
// held) or has ended.
inline void WaitForBatch(const fs::path& db, const kxtest::Process& run) {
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

  static inline kxtest::TempDir* dir_ = nullptr;
};

inline void ExpectWhole(const DbState& state, const std::string& when) {
  EXPECT_EQ(state.integrity, "ok") << when;
  EXPECT_TRUE(state.problems.empty())
      << when << ": " << state.problems.size() << " problems, first "
      << (state.problems.empty() ? "" : state.problems[0]);
}

}  // namespace robustnesstest

#endif
