// Converting into a database that already holds clients, as a preparer does it: the run
// log written beside the clients, no client stored twice unless asked for, a run that
// was interrupted (Ctrl-C, SIGTERM, SIGKILL) completed by running it again, and a run
// taken back with undo.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <kxwflat/kxwflat.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Command.h"
#include "ExtractFixture.h"
#include "Generator.h"
#include "HostDatabase.h"
#include "RunProgram.h"
#include "SqlRows.h"

namespace {

using kxe2e::CommandResult;
using kxe2e::T3xfer;

std::vector<std::string> Sql(const std::filesystem::path& db, const std::string& query) {
  return kxtest::SqlRows(db, query);
}

std::string One(const std::string& db, const std::string& query) {
  std::vector<std::string> rows = Sql(db, query);
  return rows.empty() ? "" : rows.front();
}

bool Exec(const std::string& db, const std::string& sql) {
  sqlite3* conn = nullptr;
  bool ok = sqlite3_open(db.c_str(), &conn) == SQLITE_OK &&
            sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(conn);
  return ok;
}

class Reconversion : public testing::Test {
 protected:
  std::string Db() const { return (dir_.path() / "clients.db").string(); }
  CommandResult Convert(const std::string& extract, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {
        "convert", extract, "--keywords", E2E_KEYWORDS, "--db", Db(), "--year", "2025"};
    args.insert(args.end(), more.begin(), more.end());
    return T3xfer(dir_.path(), args);
  }
  // A generated file of typical clients, each with its own source account.
  std::string Generated(int clients, uint64_t seed = 7) {
    std::string path = (dir_.path() / ("gen" + std::to_string(clients) + ".xtr")).string();
    kxgen::Write(kxgen::Options{kxgen::Package::Fernwick, kxgen::Kind::Typical, clients, seed},
                 path);
    return path;
  }
  // Source account -> number of clients of the database stored with it, from the log.
  std::map<std::string, int> StoredSources() {
    std::map<std::string, int> count;
    for (const std::string& s :
         Sql(Db(),
             "SELECT c.source_account FROM conversion_client AS c JOIN client_directory AS d "
             "ON d.account = c.account WHERE c.status = 'stored'")) {
      ++count[s];
    }
    return count;
  }

  kxtest::TempDir dir_;
};

TEST_F(Reconversion, SecondRunOfTheSameFileStoresNothingAndSaysWhy) {
  std::string file = Generated(30);
  CommandResult first = Convert(file);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("30 clients merged, 0 skipped, 0 already converted"), std::string::npos)
      << first.out;
  CommandResult second = Convert(file);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("0 clients merged, 0 skipped, 30 already converted"), std::string::npos)
      << second.out;
  EXPECT_EQ(One(Db(), "SELECT count(*) FROM client_directory"), "30");
  EXPECT_EQ(One(Db(), "SELECT count(*) FROM member WHERE account > 30"), "0");
  // The log tells which earlier client each block is, and by which rule.
  EXPECT_EQ(One(Db(), "SELECT reason FROM conversion_client WHERE run = 2 AND block = 5"),
            "already converted as account 5 (same block of the same file, run 1)");
  EXPECT_EQ(
      One(Db(),
          "SELECT count(*) FROM conversion_client WHERE run = 2 AND status = 'duplicate' AND account "
          "IS NULL AND digest IS NULL"),
      "30");
  EXPECT_EQ(
      Sql(Db(),
          "SELECT stored || ' ' || not_stored || ' ' || result || ' ' || (finished IS NOT NULL) FROM "
          "conversion_run ORDER BY run"),
      (std::vector<std::string>{"30 0 0 1", "0 30 0 1"}));

  // Asked for, the duplicates are stored, numbered after the highest account in use.
  CommandResult allowed = Convert(file, {"--allow-duplicates"});
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  EXPECT_NE(allowed.out.find("30 clients merged, 0 skipped, 0 already converted"),
            std::string::npos)
      << allowed.out;
  EXPECT_EQ(
      One(Db(), "SELECT min(account) || '-' || max(account) FROM conversion_client WHERE run = 3"),
      "31-60");
  EXPECT_EQ(StoredSources().begin()->second, 2);
}

TEST_F(Reconversion, MaxClientsCountsTheClientsStoredSoAFileGoesInParts) {
  std::string file = Generated(25);
  for (int part = 0; part < 3; ++part) {
    CommandResult r = Convert(file, {"--max-clients", "10"});
    EXPECT_EQ(r.status, 0) << r.err;
    const int stored = part < 2 ? 10 : 5;
    EXPECT_NE(r.out.find(std::to_string(stored) + " clients merged, 0 skipped, " +
                         std::to_string(10 * part) + " already converted"),
              std::string::npos)
        << r.out;
  }
  EXPECT_EQ(StoredSources().size(), 25u);
  EXPECT_EQ(One(Db(), "SELECT count(*) FROM client_directory"), "25");
}

TEST_F(Reconversion, RunOnAFullDiskIsCompletedByRunningItAgain) {
  std::string file = Generated(1000);
  // The database may not grow past 1.5 MB: stores and commits fail as on a full disk.
  const std::filesystem::path log = dir_.path() / "full.out";
  kxtest::Process full(
      E2E_T3XFER,
      {"convert", file, "--keywords", E2E_KEYWORDS, "--db", Db(), "--year", "2025", "--quiet"},
      dir_.path(),
      log,
      log,
      1500 * 1024);
  EXPECT_EQ(full.Wait(), (kxtest::Ended{true, 6})) << kxtest::ReadFile(log);
  // The log claims no client that is not there, and every client there is in the log.
  const std::string kept = One(Db(), "SELECT count(*) FROM client_directory");
  EXPECT_LT(std::stoi(kept), 1000);
  EXPECT_EQ(
      One(Db(),
          "SELECT count(*) FROM conversion_client AS c JOIN client_directory AS d ON d.account = "
          "c.account WHERE c.status = 'stored'"),
      kept);
  EXPECT_EQ(One(Db(), "SELECT count(*) FROM conversion_client WHERE status = 'stored'"), kept);

  CommandResult resumed = Convert(file);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_NE(resumed.out.find(std::to_string(1000 - std::stoi(kept)) +
                             " clients merged, 0 skipped, " + kept + " already converted"),
            std::string::npos)
      << resumed.out;
  std::map<std::string, int> sources = StoredSources();
  EXPECT_EQ(sources.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(sources[kxgen::SourceAccount(i)], 1) << i;
}

TEST_F(Reconversion, RepeatedClientsAreStoredOnceAndOthersOfTheirSourceAccountWithAWarning) {
  // Blocks 1 and 3 are the same client; block 2 has no source account, twice over; block
  // 6 has the source account and year of block 1 under another name.
  std::vector<kxtest::FieldMap> clients = {
      {{1028, "WILSON404"}, {1031, "Wilson Family Trust"}, {1032, "31-12-2023"}},
      {{1031, "Nameless Source Trust"}, {1032, "31-12-2023"}},
      {{1028, "WILSON404"}, {1031, "Wilson Family Trust"}, {1032, "31-12-2023"}},
      {{1031, "Nameless Source Trust"}, {1032, "31-12-2023"}},
      {{1028, "WILSON404"}, {1031, "Wilson Family Trust"}, {1032, "31-12-2024"}},
      {{1028, "WILSON404"}, {1031, "Wilson Estate"}, {1032, "31-12-2023"}},
  };
  std::string file = dir_.Write("repeat.xtr", kxtest::ExtractFile(2, clients));
  CommandResult r = Convert(file, {"--report", "r.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("5 clients merged, 0 skipped, 1 already converted"), std::string::npos)
      << r.out;
  EXPECT_EQ(
      Sql(Db(),
          "SELECT block || ' ' || coalesce(account, '-') || ' ' || status FROM conversion_client ORDER "
          "BY block"),
      (std::vector<std::string>{
          "1 1 stored", "2 2 stored", "3 - duplicate", "4 4 stored", "5 5 stored", "6 6 stored"}));
  EXPECT_NE(r.out.find("client 3, WILSON404, Wilson Family Trust: duplicate: already converted as "
                       "account 1 (same client, run 1)\n"),
            std::string::npos)
      << r.out;
  const std::string warning =
      "warning: source account WILSON404 is also account 1 (Wilson Family Trust), stored by run 1";
  EXPECT_NE(r.out.find("client 6, WILSON404, Wilson Estate: " + warning + "\n"), std::string::npos)
      << r.out;
  EXPECT_NE(kxtest::ReadFile(dir_.path() / "r.csv").find(warning), std::string::npos);

  // Another file: the client of block 6 again, and a third name (told with the earliest
  // client of the source account).
  std::string other =
      dir_.Write("other.xtr",
                 kxtest::ExtractFile(
                     2,
                     {{{1028, "WILSON404"}, {1031, "Wilson Estate"}, {1032, "31-12-2023"}},
                      {{1028, "WILSON404"}, {1031, "Wilson Trust No. 3"}, {1032, "31-12-2023"}}}));
  r = Convert(other);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("1 clients merged, 0 skipped, 1 already converted"), std::string::npos)
      << r.out;
  EXPECT_EQ(One(Db(), "SELECT reason FROM conversion_client WHERE run = 2 AND block = 1"),
            "already converted as account 6 (same client, run 1)");
  EXPECT_NE(r.out.find("client 2, WILSON404, Wilson Trust No. 3: " + warning + "\n"),
            std::string::npos)
      << r.out;
}

// Two packages whose extraction utilities give the same source accounts to different
// clients: the second file's clients are not the first's.
TEST_F(Reconversion, ClientsOfAnotherPackageWithTheSameSourceAccountsAreStored) {
  constexpr int kClients = 40;
  const std::string fernwick = (dir_.path() / "f.xtr").string();
  const std::string quillan = (dir_.path() / "q.xtr").string();
  kxgen::Write({kxgen::Package::Fernwick, kxgen::Kind::Typical, kClients, 7}, fernwick);
  kxgen::Write({kxgen::Package::Quillan, kxgen::Kind::Typical, kClients, 7}, quillan);
  ASSERT_EQ(Convert(fernwick).status, 0);
  CommandResult r = Convert(quillan, {"--verbose"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      r.out.find(std::to_string(kClients) + " clients merged, 0 skipped, 0 already converted"),
      std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("warning: source account"), std::string::npos) << r.out;
  std::map<std::string, int> sources = StoredSources();
  ASSERT_EQ(sources.size(), static_cast<size_t>(kClients));
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(sources[kxgen::SourceAccount(i)], 2) << i;
  EXPECT_EQ(One(Db(), "SELECT count(*) FROM client_directory"), std::to_string(2 * kClients));
}

// A file whose writing stopped inside its last block: that block is not a client and is
// not stored, unless asked for; the complete file converted later adds the real client.
TEST_F(Reconversion, LastBlockCutShortIsNotStoredUnlessAsked) {
  const std::string cut = (dir_.path() / "cut.xtr").string();
  const std::string whole = (dir_.path() / "whole.xtr").string();
  kxgen::Write({kxgen::Package::Fernwick, kxgen::Kind::Typical, 5, 7, true}, cut);
  kxgen::Write({kxgen::Package::Fernwick, kxgen::Kind::Typical, 5, 7, false}, whole);
  const char* const reason = "cut short: the file ends without the end line ####";
  CommandResult r = Convert(cut, {"--report", "cut.csv"});
  EXPECT_EQ(r.status, 6) << r.err;
  EXPECT_NE(r.out.find(std::string(": skipped: ") + reason +
                       "\n4 clients merged, 1 skipped, 0 already converted"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(std::string("\nskipped: 1 ") + reason + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(Sql(Db(),
                "SELECT block || ' ' || status || ' ' || reason FROM conversion_client "
                "WHERE status <> 'stored'"),
            std::vector<std::string>{std::string("5 skipped ") + reason});
  EXPECT_NE(kxtest::ReadFile(dir_.path() / "cut.csv").find(std::string(",skipped,") + reason),
            std::string::npos);
  EXPECT_EQ(One(Db(), "SELECT count(*) FROM client_directory"), "4");

  // The complete file adds the client the cut one lacked, and nothing else.
  r = Convert(whole);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("1 clients merged, 0 skipped, 4 already converted"), std::string::npos)
      << r.out;
  std::map<std::string, int> sources = StoredSources();
  EXPECT_EQ(sources.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sources[kxgen::SourceAccount(i)], 1) << i;
  EXPECT_EQ(One(Db(), "SELECT count(*) FROM client_directory"), "5");

  // Asked for, the cut block is stored as the library converted it.
  const std::string kept = (dir_.path() / "kept.db").string();
  r = T3xfer(dir_.path(),
             {"convert",
              cut,
              "--keywords",
              E2E_KEYWORDS,
              "--db",
              kept,
              "--year",
              "2025",
              "--keep-incomplete"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("5 clients merged, 0 skipped", 0), 0u) << r.out;
  EXPECT_EQ(One(kept, "SELECT count(*) FROM client_directory"), "5");
}

// Empty lines after the last end line (an editor's newline) are read by the library as
// one more block: no client block, so neither stored (not even with --keep-incomplete),
// nor counted, nor logged, nor judged in the exit status, and told once. A last block with
// anything else in it is cut short as before; count stays the library's count of end lines.
TEST_F(Reconversion, EmptyLinesAfterTheLastEndLineAreNoBlock) {
  const std::string whole = kxgen::Generate({kxgen::Package::Fernwick, kxgen::Kind::Typical, 2, 7});
  const std::string cut =
      kxgen::Generate({kxgen::Package::Fernwick, kxgen::Kind::Typical, 2, 7, true});
  ASSERT_EQ(whole.substr(whole.size() - 5), "####\n");
  const std::string cutShort = "cut short: the file ends without the end line ####";
  struct Case {
    const char* name;
    std::string content;
    int count;            // what count prints
    int status;           // of convert
    int stored;           // clients convert stores
    int keptStored;       // clients convert --keep-incomplete stores
    int checkStatus;      // of check
    std::string skipped;  // the log's rows not stored: "block status reason"
    std::string note;     // the line that tells of the file's end, "" for none
  };
  const Case cases[] = {
      {"ends with its end line", whole, 2, 0, 2, 2, 0, "", ""},
      {"one empty line",
       whole + "\n",
       2,
       0,
       2,
       2,
       0,
       "",
       "the file ends with 1 empty line after its last end line; ignored"},
      {"empty and blank lines",
       whole + "\n\n  \r\n",
       2,
       0,
       2,
       2,
       0,
       "",
       "the file ends with 3 empty lines after its last end line; ignored"},
      {"ends in data", cut, 1, 6, 1, 2, 1, "2 skipped " + cutShort, ""},
      {"a character after the end line", whole + "X\n", 2, 6, 2, 3, 1, "3 skipped " + cutShort, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir_.Write("f.xtr", c.content);
    CommandResult count = T3xfer(dir_.path(), {"count", file});
    EXPECT_EQ(count.out, std::to_string(c.count) + "\n");
    const int blocks = c.status == 0 ? c.stored : c.stored + 1;

    std::filesystem::remove(Db());
    CommandResult r = Convert(file);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(One(Db(), "SELECT count(*) FROM client_directory"), std::to_string(c.stored));
    EXPECT_EQ(One(Db(),
                  "SELECT ifnull(group_concat(block || ' ' || status || ' ' || reason), '') FROM "
                  "conversion_client WHERE status <> 'stored'"),
              c.skipped);
    EXPECT_EQ(One(Db(), "SELECT count(*) || ' ' || max(block) FROM conversion_client"),
              std::to_string(blocks) + " " + std::to_string(blocks));
    EXPECT_EQ(One(Db(), "SELECT stored || ' ' || not_stored FROM conversion_run"),
              std::to_string(c.stored) + " " + std::to_string(blocks - c.stored));
    EXPECT_NE(r.out.find(std::to_string(c.stored) + " clients merged, " +
                         std::to_string(blocks - c.stored) + " skipped, 0 already converted"),
              std::string::npos)
        << r.out;
    // The progress counts the blocks there are.
    EXPECT_NE(r.err.find(std::to_string(blocks) + " of " + std::to_string(blocks) + " clients"),
              std::string::npos)
        << r.err;
    const size_t noted = r.out.find("; ignored");
    if (c.note.empty()) {
      EXPECT_EQ(noted, std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.out.find("\n" + c.note + "\n"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("; ignored", noted + 1), std::string::npos) << r.out;
    }

    std::filesystem::remove(Db());
    CommandResult kept = Convert(file, {"--keep-incomplete", "--quiet"});
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(One(Db(), "SELECT count(*) FROM client_directory"), std::to_string(c.keptStored));
    EXPECT_EQ(One(Db(), "SELECT count(*) FROM conversion_client WHERE status <> 'stored'"), "0");

    CommandResult check =
        T3xfer(dir_.path(),
               {"check", file, "--keywords", E2E_KEYWORDS, "--year", "2025", "--report", "r.json"});
    EXPECT_EQ(check.status, c.checkStatus) << check.out;
    const std::string summary =
        std::to_string(blocks) + " client blocks: " + std::to_string(c.stored) +
        " would be stored, " + std::to_string(blocks - c.stored) + " skipped";
    EXPECT_NE(check.out.find(summary), std::string::npos) << check.out;
    EXPECT_EQ(check.out.find(": skipped (" + cutShort + ")") != std::string::npos,
              !c.skipped.empty())
        << check.out;
    const std::string report = kxtest::ReadFile(dir_.path() / "r.json");
    if (c.note.empty()) {
      EXPECT_EQ(check.out.find("; ignored"), std::string::npos) << check.out;
    } else {
      EXPECT_NE(check.out.find(c.note + "\n" + summary), std::string::npos) << check.out;
      EXPECT_NE(report.find(c.note), std::string::npos) << report;
    }
  }
}

TEST_F(Reconversion, DatabaseOfAnEarlierVersionIsUpgradedOnTheFirstConvert) {
  // Made without the log, as an earlier version or another host makes it.
  {
    CKxDb db(Db().c_str());
    ASSERT_TRUE(db.Ok()) << db.ErrorText();
  }
  EXPECT_EQ(T3xfer(dir_.path(), {"runs", "--db", Db()}).out,
            "no conversion runs recorded in \"" + Db() + "\"\n");
  EXPECT_EQ(T3xfer(dir_.path(), {"runs", "--db", Db(), "--json"}).out, "[]\n");

  CommandResult r = Convert(kxe2e::Sample("fernwick.xtr"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(One(Db(), "PRAGMA user_version"), "1");
  EXPECT_EQ(One(Db(), "SELECT count(*) FROM sqlite_master WHERE name LIKE 'conversion%'"), "3");
  EXPECT_EQ(T3xfer(dir_.path(), {"clients", "--db", Db()}).status, 0);
  EXPECT_EQ(T3xfer(dir_.path(), {"show", "--db", Db(), "1"}).status, 0);

  CommandResult runs = T3xfer(dir_.path(), {"runs", "--db", Db()});
  ASSERT_EQ(runs.status, 0) << runs.err;
  EXPECT_NE(runs.out.find("finished"), std::string::npos) << runs.out;
  EXPECT_NE(runs.out.find("fernwick.xtr"), std::string::npos) << runs.out;
  CommandResult json = T3xfer(dir_.path(), {"runs", "--db", Db(), "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out.rfind("[{\"run\":1,\"started\":", 0), 0u) << json.out;
  std::string sha = One(Db(), "SELECT file_sha256 FROM conversion_run");
  EXPECT_EQ(sha.size(), 64u);
  EXPECT_NE(json.out.find("\"file_sha256\":\"" + sha + "\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"host_year\":2025,\"first_account\":1,\"result\":0,\"undone\":null"),
            std::string::npos)
      << json.out;
  EXPECT_EQ(One(Db(), "SELECT package FROM conversion_run"), "FW3 T3 extract 2024.2");
}

TEST_F(Reconversion, UndoTakesBackOneRunOrRefusesWhenItsClientsChanged) {
  std::string file = Generated(12);
  ASSERT_EQ(Convert(file).status, 0);
  ASSERT_EQ(Convert(file, {"--allow-duplicates"}).status, 0);
  ASSERT_EQ(One(Db(), "SELECT count(*) FROM client_directory"), "24");

  ASSERT_TRUE(Exec(
      Db(),
      "UPDATE member SET perm_record = perm_record || X'00' WHERE account = 20 AND year = 2024"));
  std::string rowsBefore =
      One(Db(), "SELECT count(*) || ' ' || sum(length(perm_record)) FROM member");
  CommandResult refused = T3xfer(dir_.path(), {"undo", "2", "--db", Db()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("run 2 not undone: account 20 (GEN0000008, Singh Spousal Trust) was "
                             "changed after the run. Nothing was removed"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(One(Db(), "SELECT count(*) || ' ' || sum(length(perm_record)) FROM member"),
            rowsBefore);
  EXPECT_EQ(One(Db(), "SELECT undone FROM conversion_run WHERE run = 2"), "NULL");

  CommandResult undone = T3xfer(dir_.path(), {"undo", "1", "--db", Db()});
  ASSERT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(undone.out, "run 1 undone: 12 clients removed (accounts 1-12)\n");
  EXPECT_EQ(One(Db(), "SELECT min(account) || '-' || max(account) FROM client_directory"), "13-24");
  for (const char* table : {"family_file", "member", "member_record"}) {
    EXPECT_EQ(One(Db(), std::string("SELECT count(*) FROM ") + table + " WHERE account <= 12"), "0")
        << table;
  }
  EXPECT_NE(T3xfer(dir_.path(), {"runs", "--db", Db()}).out.find("undone "), std::string::npos);
  CommandResult again = T3xfer(dir_.path(), {"undo", "1", "--db", Db()});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("run 1 was already undone"), std::string::npos) << again.err;
  EXPECT_EQ(T3xfer(dir_.path(), {"undo", "9", "--db", Db()}).status, 1);

  // What run 1 stored is not converted any more: a new run stores it again, after the
  // highest account in use.
  CommandResult redo = Convert(file);
  EXPECT_EQ(redo.status, 0) << redo.err;
  EXPECT_NE(redo.out.find("0 clients merged, 0 skipped, 12 already converted"), std::string::npos)
      << redo.out;
}

// Starts t3xfer convert in the background, sends `sig` after `delay`, and waits for it.
void ConvertAndInterrupt(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                         int sig, std::chrono::microseconds delay, bool* stillRunning) {
  const std::filesystem::path log = cwd / "interrupted.out";
  kxtest::Process run(E2E_T3XFER, args, cwd, log, log);
  std::this_thread::sleep_for(delay);
  *stillRunning = run.Running();
  if (*stillRunning) run.Signal(sig);
  run.Wait();
}

// What one run stores of a client, by source account: the client image of year n.
std::map<std::string, std::string> ImagesBySource(const std::string& db) {
  std::map<std::string, std::string> images;
  for (
      const std::string& row :
      Sql(db,
          "SELECT c.source_account || '|' || hex(substr(m.perm_record, 151)) FROM conversion_client AS c "
          "JOIN member AS m ON m.account = c.account AND m.year = c.year WHERE c.status = 'stored'")) {
    images[row.substr(0, row.find('|'))] = row.substr(row.find('|') + 1);
  }
  return images;
}

TEST_F(Reconversion, InterruptedRunIsCompletedByRunningItAgain) {
  std::random_device device;
  const unsigned seed = device();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);

  // One whole run: what it stores, and how long it takes, to interrupt others inside it.
  const int small = 1500;
  const std::string smallFile = Generated(small);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Convert(smallFile).status, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  const std::map<std::string, std::string> reference = ImagesBySource(Db());
  ASSERT_EQ(reference.size(), static_cast<size_t>(small));

  // A kill loses what was not committed, and the batch commits once a second: the run
  // killed lasts long enough to have committed some clients. A file of more clients
  // begins with the blocks of the smaller one.
  const int large = small * static_cast<int>(std::min<long long>(
                                8, 1 + 1500000 / std::max<long long>(whole.count(), 1)));
  const std::string largeFile = large > small ? Generated(large) : smallFile;
  struct Case {
    int sig;
    const std::string* file;
    int clients;
    long earliest;  // microseconds after the start
  };
  const Case cases[] = {{SIGINT, &smallFile, small, static_cast<long>(whole.count()) * 2 / 5},
                        {SIGTERM, &smallFile, small, static_cast<long>(whole.count()) * 2 / 5},
                        {SIGKILL, &largeFile, large, 1300000}};
  for (const Case& c : cases) {
    SCOPED_TRACE("signal " + std::to_string(c.sig));
    const long latest =
        std::max(c.earliest + 1, static_cast<long>(whole.count()) * c.clients / small * 8 / 10);
    std::uniform_int_distribution<long> when(c.earliest, latest);
    bool interrupted = false;
    int kept = 0;
    int sooner = 0;
    for (int attempt = 0; attempt < 6 && !interrupted; ++attempt) {
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(Db() + suffix);
      bool running = false;
      ConvertAndInterrupt(dir_.path(),
                          {"convert",
                           *c.file,
                           "--keywords",
                           E2E_KEYWORDS,
                           "--db",
                           Db(),
                           "--year",
                           "2025",
                           "--quiet"},
                          c.sig,
                          std::chrono::microseconds(when(random) >> sooner),
                          &running);
      const std::string stored = One(Db(), "SELECT count(*) FROM client_directory");
      kept = stored.empty() ? 0 : std::stoi(stored);
      // A run that had ended, or stored every client, when the signal came was not
      // interrupted: again, sooner. One that had not recorded its start: again.
      const bool begun = One(Db(), "SELECT count(*) FROM conversion_run") == "1";
      interrupted = running && begun && kept < c.clients;
      if (!running || kept >= c.clients) ++sooner;
    }
    ASSERT_TRUE(interrupted);
    SCOPED_TRACE(std::to_string(kept) + " clients kept by the interrupted run");
    // The interrupted run is in the log, with the clients it kept.
    EXPECT_EQ(One(Db(), "SELECT stored FROM conversion_run WHERE run = 1"), std::to_string(kept));

    CommandResult resumed = Convert(*c.file);
    ASSERT_EQ(resumed.status, 0) << resumed.err << resumed.out;
    EXPECT_NE(resumed.out.find(std::to_string(c.clients - kept) + " clients merged, 0 skipped, " +
                               std::to_string(kept) + " already converted"),
              std::string::npos)
        << resumed.out;
    // Every source account of the file once, none missing; every client whole, as one
    // run stores it.
    std::map<std::string, int> sources = StoredSources();
    EXPECT_EQ(sources.size(), static_cast<size_t>(c.clients));
    for (int i = 0; i < c.clients; ++i) EXPECT_EQ(sources[kxgen::SourceAccount(i)], 1) << i;
    EXPECT_EQ(One(Db(), "SELECT count(*) FROM client_directory"), std::to_string(c.clients));
    EXPECT_EQ(One(Db(), "SELECT count(DISTINCT account) FROM member"), std::to_string(c.clients));
    const std::map<std::string, std::string> images = ImagesBySource(Db());
    for (const auto& [source, image] : reference) EXPECT_EQ(images.at(source), image) << source;

    // The interrupted run can be undone: what the second run stored stays.
    CommandResult undo = T3xfer(dir_.path(), {"undo", "1", "--db", Db()});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(One(Db(), "SELECT count(*) FROM client_directory"), std::to_string(c.clients - kept));
  }
}

// Every client that runs not undone stored, by the block of the file it came from: the
// block, its source account, name and year n as logged, and its client images (the
// permanent records after the fixed record, which holds the account), year by year.
std::multiset<std::string> StoredBlocks(const std::string& db) {
  std::vector<std::string> rows =
      Sql(db,
          "SELECT c.block || '|' || c.source_account || '|' || c.name || '|' || c.year || '|' || "
          "(SELECT group_concat(image, ',') FROM (SELECT hex(substr(m.perm_record, 151)) AS image "
          "FROM member AS m WHERE m.account = c.account ORDER BY m.year)) "
          "FROM conversion_client AS c JOIN conversion_run AS r ON r.run = c.run "
          "WHERE c.status = 'stored' AND r.undone IS NULL");
  return {rows.begin(), rows.end()};
}

// A file of odd clients, one in thirteen without a source account and one in thirteen
// blank, converted in parts: stopped by Ctrl-C, killed, or with --max-clients, then
// converted again until done. The database ends with exactly the clients one run stores
// (no block without a source account stored twice), each stored once.
TEST_F(Reconversion, InterruptedAndResumedRunsEndWithTheClientsOfOneRun) {
  // Long enough for the batch to have committed clients (at least once a second) before
  // the end of the run.
  constexpr int kClients = 15000;
  const std::string file = (dir_.path() / "odd.xtr").string();
  kxgen::Write({kxgen::Package::Fernwick, kxgen::Kind::Odd, kClients, 7}, file);
  const auto convert = [&](const std::string& db, std::vector<std::string> more) {
    std::vector<std::string> args = {
        "convert", file, "--keywords", E2E_KEYWORDS, "--db", db, "--year", "2025", "--quiet"};
    args.insert(args.end(), more.begin(), more.end());
    return T3xfer(dir_.path(), args);
  };
  const std::string clean = (dir_.path() / "clean.db").string();
  const CommandResult whole = convert(clean, {});
  ASSERT_TRUE(whole.status == 0 || whole.status == 6) << whole.err;
  const std::multiset<std::string> expected = StoredBlocks(clean);
  ASSERT_GT(expected.size(), static_cast<size_t>(kClients) * 9 / 10);
  const std::string blankStored =
      "SELECT count(*) FROM conversion_client WHERE run = 1 AND status = 'stored' AND "
      "source_account = ''";
  ASSERT_GT(std::stoi(One(clean, blankStored)), 100);

  // Interrupted by a signal once the run has committed clients, until one attempt was
  // interrupted after storing blocks without a source account.
  for (const int sig : {SIGINT, SIGKILL}) {
    SCOPED_TRACE("signal " + std::to_string(sig));
    const std::string db = (dir_.path() / ("signal" + std::to_string(sig) + ".db")).string();
    bool interrupted = false;
    for (int attempt = 0; attempt < 3 && !interrupted; ++attempt) {
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db + suffix);
      const std::filesystem::path log = dir_.path() / "interrupted.out";
      kxtest::Process run(
          E2E_T3XFER,
          {"convert", file, "--keywords", E2E_KEYWORDS, "--db", db, "--year", "2025", "--quiet"},
          dir_.path(),
          log,
          log);
      while (run.Running()) {
        const std::string stored = One(db, "SELECT stored FROM conversion_run WHERE run = 1");
        if (!stored.empty() && std::stoi(stored) > 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      const bool running = run.Running();
      if (running) run.Signal(sig);
      run.Wait();
      const std::string kept = One(db, blankStored);
      interrupted =
          running && !kept.empty() && std::stoi(kept) > 0 &&
          One(db, "SELECT count(*) FROM client_directory") != std::to_string(expected.size());
    }
    ASSERT_TRUE(interrupted) << "no run was interrupted after storing clients";
    const CommandResult resumed = convert(db, {});
    EXPECT_EQ(resumed.status, whole.status) << resumed.err;
    EXPECT_TRUE(StoredBlocks(db) == expected);
    EXPECT_EQ(One(db, "SELECT count(*) FROM client_directory"), std::to_string(expected.size()));
  }

  // In parts of --max-clients, then once more: nothing is left to store.
  const std::string parts = (dir_.path() / "parts.db").string();
  for (int part = 0; part < 3; ++part) {
    const CommandResult r = convert(parts, {"--max-clients", "6000"});
    ASSERT_TRUE(r.status == 0 || r.status == 6) << part << ": " << r.err;
  }
  const CommandResult last = convert(parts, {});
  EXPECT_EQ(last.status, whole.status) << last.err;
  EXPECT_EQ(last.out.rfind("0 clients merged, ", 0), 0u) << last.out;
  EXPECT_TRUE(StoredBlocks(parts) == expected);
  EXPECT_EQ(One(parts, "SELECT count(*) FROM client_directory"), std::to_string(expected.size()));
}

}  // namespace
