// A file converted in parts: with --max-clients, on a full disk, or interrupted by Ctrl-C,
// SIGTERM or SIGKILL, and completed by running it again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "ReconversionFixture.h"
#include "RunProgram.h"

namespace reconversiontest {
namespace {

using testing::HasSubstr;

TEST_F(Reconversion, MaxClientsCountsTheClientsStoredSoAFileGoesInParts) {
  std::string file = Generated(25);
  for (int part = 0; part < 3; ++part) {
    CommandResult r = Convert(file, {"--max-clients", "10"});
    EXPECT_EQ(r.status, 0) << r.err;
    const int stored = part < 2 ? 10 : 5;
    EXPECT_THAT(r.out,
                HasSubstr(std::to_string(stored) + " clients merged, 0 skipped, " +
                          std::to_string(10 * part) + " already converted"));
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
  EXPECT_THAT(resumed.out,
              HasSubstr(std::to_string(1000 - std::stoi(kept)) + " clients merged, 0 skipped, " +
                        kept + " already converted"));
  std::map<std::string, int> sources = StoredSources();
  EXPECT_EQ(sources.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(sources[kxgen::SourceAccount(i)], 1) << i;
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
    EXPECT_THAT(resumed.out,
                HasSubstr(std::to_string(c.clients - kept) + " clients merged, 0 skipped, " +
                          std::to_string(kept) + " already converted"));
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
}  // namespace reconversiontest
