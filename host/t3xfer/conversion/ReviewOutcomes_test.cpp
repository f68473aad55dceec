// The outcome of each block as check foretells it and convert finds it: duplicates and
// repeated source accounts, the rows of the reports, the blocks --max-clients leaves and
// the clients stored with warnings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "CheckFixture_test.h"
#include "ExtractFixture.h"
#include "extract/XferProg.h"

namespace checktest {
namespace {

using testing::HasSubstr;
using testing::Not;

using kx::kXferTypeFernwick;

// Converting the same file again: check foretells the duplicates the second convert finds.
TEST_F(CheckTest, ClientsConvertedBeforeAreForetoldAsDuplicates) {
  Generated("typical.xtr", kxgen::Kind::Typical, 3, false);
  ASSERT_EQ(Run("convert typical.xtr --keywords kw.bin --db c.db --year 2024 --quiet").status, 0);
  const Result check =
      Run("check typical.xtr --keywords kw.bin --db c.db --year 2024 --report check.csv");
  EXPECT_EQ(check.status, 1) << check.err;
  EXPECT_THAT(check.out,
              HasSubstr("year 2024: duplicate (already converted as account 2 (same block of "
                        "the same file, run 1))\n"));
  EXPECT_THAT(
      check.out,
      HasSubstr("3 client blocks: 0 would be stored, 0 skipped, 0 failed, 3 already converted; "));
  const Result again =
      Run("convert typical.xtr --keywords kw.bin --db c.db --year 2024 --quiet --report again.csv");
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(ReadFile(dir_.path() / "again.csv"), ReadFile(dir_.path() / "check.csv"));
  // Allowed duplicates are stored again, after the accounts in use.
  const Result allowed =
      Run("check typical.xtr --keywords kw.bin --db c.db --year 2024 --allow-duplicates");
  EXPECT_THAT(
      allowed.out,
      HasSubstr(
          "would be stored as account 4\n  warning: already converted as account 1 (same block "
          "of the same file, run 1): stored again because duplicates are allowed\n"));
}

// The same client twice in a file is a duplicate; the same source account and year with
// another name is another client, stored with a warning.
TEST_F(CheckTest, SameClientTwiceIsADuplicateAndAnotherNameAWarning) {
  const kxtest::FieldMap client = {
      {1028, "WILSON404"}, {1031, "Estate of Wilson"}, {1032, "31-12-2023"}};
  kxtest::FieldMap other = client;
  other[1031] = "Wilson Spousal Trust";
  dir_.Write("twice.xtr", kxtest::ExtractFile(kXferTypeFernwick, {client, client, other}));
  Result r = Run("check twice.xtr --keywords kw.bin --year 2024 --report r.json");
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_THAT(
      r.out,
      HasSubstr(
          "client 2 (lines 1114-2225), source account WILSON404, \"Estate of Wilson\", year 2023: "
          "duplicate (already converted as account 1 (same client, block 1 of this file))\n"
          "  warning: source account WILSON404 also in block 1\n"
          "client 3 (lines 2226-3337), source account WILSON404, \"Wilson Spousal Trust\", year "
          "2023: would be stored as account 3\n"
          "  warning: source account WILSON404 is also account 1 (Estate of Wilson), stored by "
          "block 1 of this file\n"
          "  warning: source account WILSON404 also in block 1\n"));
  const std::string json = ReadFile(dir_.path() / "r.json");
  EXPECT_THAT(
      json,
      HasSubstr(
          "\"status\": \"duplicate\", \"reason\": \"already converted as account 1 (same client, "
          "block 1 of this file)\""));
  r = Run("check twice.xtr --keywords kw.bin --year 2024 --allow-duplicates");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(
      r.out,
      HasSubstr(
          "would be stored as account 2\n"
          "  warning: already converted as account 1 (same client, block 1 of this file): stored "
          "again because duplicates are allowed\n"
          "  warning: source account WILSON404 also in block 1\n"));
}

// The dry run foretells the conversion: convert's report of a fresh database holds the
// rows check's report held, written as the run went.
TEST_F(CheckTest, ConvertReportsWhatCheckForetold) {
  Generated("mixed.xtr", kxgen::Kind::Mixed, 12, true);
  const Result check =
      Run("check mixed.xtr --keywords kw.bin --db c.db --year 2024 --report check.csv");
  EXPECT_EQ(check.status, 1) << check.err;
  const Result convert =
      Run("convert mixed.xtr --keywords kw.bin --db c.db --year 2024 --quiet --report convert.csv");
  EXPECT_EQ(convert.status, 6) << convert.out << convert.err;
  const std::string rows = ReadFile(dir_.path() / "convert.csv");
  EXPECT_EQ(rows, ReadFile(dir_.path() / "check.csv"));
  EXPECT_THAT(rows, HasSubstr("\r\n5,,GEN0000005,Fiducie familiale Petrov"));
  EXPECT_THAT(rows, HasSubstr(",2024,skipped,image too large,\"Client image too large ("));
  EXPECT_THAT(
      rows,
      HasSubstr("\r\n3,3,GEN0000003,,2024,stored,,warning: no name (field 1031 is empty),0\r\n"));
  // The HTML report of a run that failed before its first client still ends.
  const Result refused =
      Run("convert mixed.xtr --keywords kw.bin --db kw.bin --report refused.html");
  EXPECT_EQ(refused.status, 5) << refused.err;
  EXPECT_THAT(ReadFile(dir_.path() / "refused.html"), HasSubstr("data-result=\"ended early\""));
  EXPECT_EQ(Run("convert mixed.xtr --keywords kw.bin --db new.db --report no/such/dir.csv").status,
            5);
  EXPECT_FALSE(fs::exists(dir_.path() / "new.db"));
}

// The scan reads along with the run and keeps no list of the file's blocks: a source
// account seen again two thousand blocks on is still told with the block that had it
// first, by check and in convert's report.
TEST_F(CheckTest, SourceAccountRepeatedFarDownTheFileIsTold) {
  std::string file =
      kxgen::Generate({kxgen::Package::Fernwick, kxgen::Kind::Typical, 2600, 3, false});
  for (size_t at = file.find("GEN0002500"); at != std::string::npos;
       at = file.find("GEN0002500", at)) {
    file.replace(at, 10, "GEN0000003");
  }
  dir_.Write("far.xtr", file);
  const std::string told = "warning: source account GEN0000003 also in block 3";
  const Result check = Run("check far.xtr --keywords kw.bin --year 2024 --report check.csv");
  EXPECT_EQ(check.status, 1) << check.err;
  EXPECT_THAT(check.out, HasSubstr("client 2500 (lines "));
  EXPECT_THAT(check.out, HasSubstr("  " + told + "\n"));
  EXPECT_EQ(check.out.find("also in block", check.out.find(told) + told.size()), std::string::npos)
      << "told once";
  const Result convert =
      Run("convert far.xtr --keywords kw.bin --db c.db --year 2024 --quiet --report convert.csv");
  EXPECT_EQ(convert.status, 0) << convert.out << convert.err;
  const std::string rows = ReadFile(dir_.path() / "convert.csv");
  const size_t row = rows.find("\r\n2500,");
  ASSERT_NE(row, std::string::npos);
  // The row's lines are one field, its lines apart by CR LF too: up to the next row.
  EXPECT_THAT(rows.substr(row, rows.find("\r\n2501,", row) - row), HasSubstr(told))
      << rows.substr(row, 300);
}

// --max-clients: the blocks after the run stopped are counted for the summary, also
// when no progress display counted them beforehand.
TEST_F(CheckTest, BlocksLeftByMaxClientsAreCountedWithAndWithoutProgress) {
  Generated("five.xtr", kxgen::Kind::Typical, 5, false);
  for (const char* display : {"--quiet", "", "--verbose"}) {
    const std::string db = std::string("c") + display + ".db";
    const Result r = Run("convert five.xtr --keywords kw.bin --db '" + db +
                         "' --year 2024 --max-clients 2 " + display);
    EXPECT_EQ(r.status, 0) << display << r.err;
    EXPECT_THAT(r.out, HasSubstr("2 clients merged, 0 skipped, 0 already converted")) << display;
    EXPECT_THAT(r.out, HasSubstr("\n3 clients not converted (--max-clients 2)\n")) << display;
  }
}

// A client stored without a name, one stored with year 0: convert says how many clients
// it stored with warnings, by kind, and where they are listed; --verbose lists them.
TEST_F(CheckTest, ConvertCountsTheClientsItStoredWithWarnings) {
  const std::vector<kxtest::FieldMap> clients = {
      {{1028, "S1"}, {1032, "31-12-2023"}},
      {{1028, "S2"}, {1031, "Year Zero Trust"}},
      {{1028, "S3"}, {1031, "Clean Trust"}, {1032, "31-12-2023"}},
  };
  dir_.Write("warned.xtr", kxtest::ExtractFile(kXferTypeFernwick, clients));
  struct Case {
    const char* options;
    const char* where;
  };
  const Case cases[] = {
      {"--quiet", "--verbose or --report FILE lists them"},
      {"", "--verbose or --report FILE lists them"},
      {"--report r.csv", "see the report r.csv"},
      {"--verbose", "listed above"},
  };
  for (const Case& c : cases) {
    const std::string db = "c" + std::to_string(&c - cases) + ".db";
    const Result r =
        Run("convert warned.xtr --keywords kw.bin --db " + db + " --year 2024 " + c.options);
    EXPECT_EQ(r.status, 0) << c.options << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("3 clients merged, 0 skipped, 0 already converted, "));
    EXPECT_THAT(
        r.out,
        HasSubstr(std::string("\n2 stored with warnings: 1 no name, 1 year 0; ") + c.where + "\n"))
        << c.options;
  }
  const Result verbose =
      Run("convert warned.xtr --keywords kw.bin --db v.db --year 2024 --verbose");
  EXPECT_THAT(verbose.out,
              HasSubstr("client 1, S1: stored as account 1\n"
                        "client 1, S1: warning: no name (field 1031 is empty)\n"
                        "client 2, S2, Year Zero Trust: stored as account 2\n"
                        "client 2, S2, Year Zero Trust: warning: year 0: the taxation-year "
                        "end (field 1032) gives no year\n"
                        "client 3, S3, Clean Trust: stored as account 3\n"));
  // A clean file says nothing of warnings.
  Generated("typical.xtr", kxgen::Kind::Typical, 2, false);
  const Result clean = Run("convert typical.xtr --keywords kw.bin --db t.db --year 2024");
  EXPECT_THAT(clean.out, Not(HasSubstr("with warnings")));
}

}  // namespace
}  // namespace checktest
