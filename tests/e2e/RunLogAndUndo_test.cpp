// The run log written beside the clients, also into a database of an earlier version, and
// a run taken back with undo.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <kxwflat/kxwflat.h>

#include "ReconversionFixture.h"
#include "SqlRows.h"

namespace reconversiontest {
namespace {

using testing::HasSubstr;

TEST_F(Reconversion, DatabaseOfAnEarlierVersionIsUpgradedOnTheFirstConvert) {
  // Made without the log, as an earlier version or another host makes it.
  {
    // The inner block ends this handle's lifetime before the tool opens the same file from its own
    // process.
    CKxDb db(Db().c_str());
    ASSERT_TRUE(db.Ok()) << db.ErrorText();
  }
  // A database that has no log yet has to read as an empty history, not as an error; with --json
  // that is an empty array, so a caller can still parse the output.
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
  EXPECT_THAT(runs.out, HasSubstr("finished"));
  EXPECT_THAT(runs.out, HasSubstr("fernwick.xtr"));
  CommandResult json = T3xfer(dir_.path(), {"runs", "--db", Db(), "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  // rfind with position 0 can match only at the very start, which makes this a prefix test. It
  // stops before the start time, which differs from run to run.
  EXPECT_EQ(json.out.rfind("[{\"run\":1,\"started\":", 0), 0u) << json.out;
  std::string sha = One(Db(), "SELECT file_sha256 FROM conversion_run");
  // A SHA-256 digest written in hex takes 64 characters. The stored value is then looked up in the
  // JSON, so both outputs must agree.
  EXPECT_EQ(sha.size(), 64u);
  EXPECT_THAT(json.out, HasSubstr("\"file_sha256\":\"" + sha + "\""));
  EXPECT_THAT(json.out,
              HasSubstr("\"host_year\":2025,\"first_account\":1,\"result\":0,\"undone\":null"));
  EXPECT_EQ(One(Db(), "SELECT package FROM conversion_run"), "FW3 T3 extract 2024.2");
}

TEST_F(Reconversion, UndoTakesBackOneRunOrRefusesWhenItsClientsChanged) {
  std::string file = Generated(12);
  ASSERT_EQ(Convert(file).status, 0);
  // Without the option the second run would store nothing. With it run 1 owns accounts 1-12 and
  // run 2 owns 13-24.
  ASSERT_EQ(Convert(file, {"--allow-duplicates"}).status, 0);
  ASSERT_EQ(One(Db(), "SELECT count(*) FROM client_directory"), "24");

  // Account 20 is the eighth client of run 2 (12 + 8), so this edit concerns run 2 alone and
  // leaves run 1 free to be undone below.
  ASSERT_TRUE(kxtest::ExecSql(
      Db(),
      "UPDATE member SET perm_record = perm_record || X'00' WHERE account = 20 AND year = 2024"));
  // Row count and total record length are taken together and compared after the refusal, to show
  // that one changed client keeps the whole run in place, not just its own rows.
  std::string rowsBefore =
      One(Db(), "SELECT count(*) || ' ' || sum(length(perm_record)) FROM member");
  CommandResult refused = T3xfer(dir_.path(), {"undo", "2", "--db", Db()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err,
              HasSubstr("run 2 not undone: account 20 (GEN0000008, Singh Spousal Trust) was "
                        "changed after the run. Nothing was removed"));
  EXPECT_EQ(One(Db(), "SELECT count(*) || ' ' || sum(length(perm_record)) FROM member"),
            rowsBefore);
  EXPECT_EQ(One(Db(), "SELECT undone FROM conversion_run WHERE run = 2"), "NULL");

  // Runs need not be undone newest first: run 1 goes while run 2 stays, and the remaining clients
  // keep their account numbers.
  CommandResult undone = T3xfer(dir_.path(), {"undo", "1", "--db", Db()});
  ASSERT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(undone.out, "run 1 undone: 12 clients removed (accounts 1-12)\n");
  EXPECT_EQ(One(Db(), "SELECT min(account) || '-' || max(account) FROM client_directory"), "13-24");
  // The directory query above would not reveal rows left behind in these tables, so each is
  // checked for the removed accounts.
  for (const char* table : {"family_file", "member", "member_record"}) {
    EXPECT_EQ(One(Db(), std::string("SELECT count(*) FROM ") + table + " WHERE account <= 12"), "0")
        << table;
  }
  EXPECT_THAT(T3xfer(dir_.path(), {"runs", "--db", Db()}).out, HasSubstr("undone "));
  // An undone run stays in the log, marked as such, so a repeat gets its own message. Run 9 was
  // never recorded and fails too.
  CommandResult again = T3xfer(dir_.path(), {"undo", "1", "--db", Db()});
  EXPECT_EQ(again.status, 1);
  EXPECT_THAT(again.err, HasSubstr("run 1 was already undone"));
  EXPECT_EQ(T3xfer(dir_.path(), {"undo", "9", "--db", Db()}).status, 1);

  // What run 1 stored is not converted any more: a new run stores it again, after the
  // highest account in use.
  CommandResult redo = Convert(file);
  EXPECT_EQ(redo.status, 0) << redo.err;
  EXPECT_THAT(redo.out, HasSubstr("0 clients merged, 0 skipped, 12 already converted"));
}

}  // namespace
}  // namespace reconversiontest
