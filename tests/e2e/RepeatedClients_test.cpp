// Clients converted again: a second run of the same file stores nothing and says why, a
// client repeated in a file is stored once and others of its source account with a
// warning, and clients of another package with the same source accounts are stored.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ExtractFixture.h"
#include "ReconversionFixture.h"

namespace reconversiontest {
namespace {

using testing::HasSubstr;
using testing::Not;

TEST_F(Reconversion, SecondRunOfTheSameFileStoresNothingAndSaysWhy) {
  std::string file = Generated(30);
  CommandResult first = Convert(file);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_THAT(first.out, HasSubstr("30 clients merged, 0 skipped, 0 already converted"));
  CommandResult second = Convert(file);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_THAT(second.out, HasSubstr("0 clients merged, 0 skipped, 30 already converted"));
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
  EXPECT_THAT(allowed.out, HasSubstr("30 clients merged, 0 skipped, 0 already converted"));
  EXPECT_EQ(
      One(Db(), "SELECT min(account) || '-' || max(account) FROM conversion_client WHERE run = 3"),
      "31-60");
  EXPECT_EQ(StoredSources().begin()->second, 2);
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
  EXPECT_THAT(r.out, HasSubstr("5 clients merged, 0 skipped, 1 already converted"));
  EXPECT_EQ(
      Sql(Db(),
          "SELECT block || ' ' || coalesce(account, '-') || ' ' || status FROM conversion_client ORDER "
          "BY block"),
      (std::vector<std::string>{
          "1 1 stored", "2 2 stored", "3 - duplicate", "4 4 stored", "5 5 stored", "6 6 stored"}));
  EXPECT_THAT(r.out,
              HasSubstr("client 3, WILSON404, Wilson Family Trust: duplicate: already converted as "
                        "account 1 (same client, run 1)\n"));
  const std::string warning =
      "warning: source account WILSON404 is also account 1 (Wilson Family Trust), stored by run 1";
  EXPECT_THAT(r.out, HasSubstr("client 6, WILSON404, Wilson Estate: " + warning + "\n"));
  EXPECT_THAT(kxtest::ReadFile(dir_.path() / "r.csv"), HasSubstr(warning));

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
  EXPECT_THAT(r.out, HasSubstr("1 clients merged, 0 skipped, 1 already converted"));
  EXPECT_EQ(One(Db(), "SELECT reason FROM conversion_client WHERE run = 2 AND block = 1"),
            "already converted as account 6 (same client, run 1)");
  EXPECT_THAT(r.out, HasSubstr("client 2, WILSON404, Wilson Trust No. 3: " + warning + "\n"));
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
  EXPECT_THAT(
      r.out,
      HasSubstr(std::to_string(kClients) + " clients merged, 0 skipped, 0 already converted"));
  EXPECT_THAT(r.out, Not(HasSubstr("warning: source account")));
  std::map<std::string, int> sources = StoredSources();
  ASSERT_EQ(sources.size(), static_cast<size_t>(kClients));
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(sources[kxgen::SourceAccount(i)], 2) << i;
  EXPECT_EQ(One(Db(), "SELECT count(*) FROM client_directory"), std::to_string(2 * kClients));
}

}  // namespace
}  // namespace reconversiontest
