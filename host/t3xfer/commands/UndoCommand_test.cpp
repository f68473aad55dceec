// t3xfer undo: a run taken back, or refused with what became of its clients.
#include <gtest/gtest.h>

#include <regex>

#include "CommandFixture_test.h"
#include "Generator.h"
#include "SqlRows.h"

namespace t3xfertest {
namespace {

// An undo that cannot take the run back names the clients changed since, what became of
// each and what to do, for one client and for many; an undo that can names what it
// removed. show of an account that holds no client tells what the log knows of it.
TEST_F(T3xferTest, UndoAndShowTellWhatBecameOfTheRunsClients) {
  SampleKeywords();
  kxgen::Write({.package = kxgen::Package::Fernwick,
                .kind = kxgen::Kind::Mixed,
                .clients = 12,
                .seed = 3,
                .cutLastBlock = true},
               (dir_.path() / "mixed.xtr").string());
  ASSERT_EQ(Run("convert mixed.xtr --keywords kw.bin --db c.db --year 2024 --quiet").status, 6);
  const Result skipped = Run("show --db c.db 5");
  EXPECT_EQ(skipped.status, 1);
  EXPECT_TRUE(std::regex_search(
      skipped.err,
      std::regex("no client 5 with a family file in the database \"c.db\": account 5 went to "
                 "client block 5 of run 1 \\(GEN0000005, [^)]+\\), which was not stored: image "
                 "too large\n")))
      << skipped.err;

  // Each change adds to the one before: one client changed, then a second removed.
  struct Refusal {
    const char* change;
    const char* message;
  };
  const Refusal refusals[] = {
      {"UPDATE member SET perm_record = X'09' WHERE account = 1",
       "^t3xfer: run 1 not undone: account 1 \\(GEN0000001, [^)]+\\) was changed after "
       "the run\\. Nothing was removed: undo takes a run back only while its clients "
       "are as it stored them\\. Keep the run, or put that client back as the run "
       "stored it and undo again \\('t3xfer show --db c\\.db 1' shows it\\)\\.\n$"},
      {"DELETE FROM member_record WHERE account = 2; DELETE FROM member WHERE account = 2; "
       "DELETE FROM family_file WHERE account = 2; DELETE FROM client_directory WHERE "
       "account = 2",
       "^t3xfer: run 1 not undone: 2 of the 10 clients it stored were changed or "
       "removed after the run: account 1 \\(GEN0000001, [^)]+\\) changed, account 2 "
       "\\(GEN0000002, [^)]+\\) removed\\. Nothing was removed: .* put those clients "
       "back as the run stored them and undo again \\('t3xfer show --db c\\.db "
       "ACCOUNT' shows one\\)\\.\n$"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.change);
    ASSERT_TRUE(kxtest::ExecSql(dir_.path() / "c.db", refusal.change));
    const Result undo = Run("undo 1 --db c.db");
    EXPECT_EQ(undo.status, 1);
    EXPECT_TRUE(std::regex_search(undo.err, std::regex(refusal.message))) << undo.err;
  }

  const std::string sample = "'" KXW_SOURCE_DIR "/examples/fernwick.xtr'";
  ASSERT_EQ(
      Run("convert " + sample + " --keywords kw.bin --db d.db --quiet --max-clients 1").status, 0);
  const Result single = Run("undo 1 --db d.db");
  EXPECT_EQ(single.status, 0) << single.err;
  EXPECT_TRUE(std::regex_match(
      single.out, std::regex("run 1 undone: 1 client removed, account 1 \\([^)]+\\)\n")))
      << single.out;
  ASSERT_EQ(Run("convert " + sample + " --keywords kw.bin --db d.db --quiet").status, 0);
  const Result all = Run("undo 2 --db d.db");
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_TRUE(std::regex_match(
      all.out, std::regex("run 2 undone: \\d+ clients removed \\(accounts 1-\\d+\\)\n")))
      << all.out;
  const Result undone = Run("show --db d.db 1");
  EXPECT_EQ(undone.status, 1);
  EXPECT_TRUE(std::regex_search(
      undone.err,
      std::regex(": account 1 held client block 1 of run 2 \\([^)]+\\), removed when the run was "
                 "undone on \\d{4}-\\d\\d-\\d\\d\n")))
      << undone.err;
}

}  // namespace
}  // namespace t3xfertest
