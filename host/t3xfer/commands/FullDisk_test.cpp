// Conversions that meet a full disk: a file-size limit or a small file system that fills
// the database's disk, and a temporary folder that fills up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "RobustnessFixture_test.h"
#include "SqlRows.h"

namespace robustnesstest {
namespace {

using testing::AnyOf;
using testing::HasSubstr;
using testing::Not;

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
  EXPECT_THAT(out, HasSubstr("store failure"));
  const std::string err = full.Err();
  EXPECT_THAT(err, AnyOf(HasSubstr("disk I/O error"), HasSubstr("full")));
  EXPECT_THAT(err, HasSubstr("the run stopped"));
  const DbState state = Check(Dir() / db);
  ExpectWhole(state, "after the full disk");
  ASSERT_GE(state.accounts.size(), 300u);
  EXPECT_LT(state.accounts.size(), 2300u);
  EXPECT_EQ(state.accounts, OneTo(state.accounts.size()));
  // The summary counts what is in the database.
  EXPECT_THAT(out, HasSubstr(std::to_string(state.accounts.size() - 300) + " clients merged, "));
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
  EXPECT_THAT(full.Err(), HasSubstr("the run stopped"));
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
  EXPECT_THAT(err,
              HasSubstr("cannot write temporary files in " + (Dir() / "tmp").string() +
                        ": No space left on device; the run stopped"));
  EXPECT_THAT(err, Not(HasSubstr("cannot write standard output")));
  EXPECT_THAT(out, Not(HasSubstr("store failure"))) << out.substr(out.size() - 2000);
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

}  // namespace
}  // namespace robustnesstest
