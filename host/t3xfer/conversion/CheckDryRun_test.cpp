// check, the dry run of a conversion: what it tells of each client and of the file, that it
// writes nothing but its report and only reads the database, and the files it refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <regex>
#include <thread>
#include <vector>

#include "CheckFixture_test.h"
#include "ExtractFixture.h"
#include "extract/XferProg.h"

namespace checktest {
namespace {

using testing::HasSubstr;

using kx::kXferTypeFernwick;

TEST_F(CheckTest, CleanFileSaysOnlyTheSummary) {
  Generated("typical.xtr", kxgen::Kind::Typical, 4, false);
  const Result r = Run("check typical.xtr --keywords kw.bin --year 2024");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(
      r.out,
      "4 client blocks: 4 would be stored, 0 skipped, 0 failed, 0 already converted; 0 with diagnostics. "
      "Nothing was stored.\n");
  EXPECT_EQ(r.err, "");
}

// Full clients beyond the image limit, odd clients and a cut-short last block: every one
// is told with its place, and nothing is written anywhere but the report.
TEST_F(CheckTest, TellsEveryClientToLookAtAndWritesNothing) {
  Generated("mixed.xtr", kxgen::Kind::Mixed, 12, true);
  const Result r = Run("check mixed.xtr --keywords kw.bin --db new.db --year 2024 --report r.csv");
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("client 5 (lines 4450-5561), source account GEN0000005, "));
  EXPECT_THAT(r.out, HasSubstr(": skipped (image too large)\n  Client image too large ("));
  EXPECT_THAT(
      r.out,
      HasSubstr(
          "client 3 (lines 2226-3337), source account GEN0000003, \"\", year 2024: would be stored as "
          "account 3\n  warning: no name (field 1031 is empty)\n"));
  EXPECT_THAT(r.out, HasSubstr("warning: no end line \"####\""));
  EXPECT_THAT(r.out, HasSubstr("warning: too few lines: "));
  // The last block, cut short, is skipped as convert skips it.
  EXPECT_THAT(r.out,
              HasSubstr("client 12 (lines 12234-12415), source account (none), \"\", year 0: "
                        "skipped (cut short: the file ends without the end line ####)\n"));
  EXPECT_THAT(
      r.out,
      HasSubstr(
          "12 client blocks: 10 would be stored, 2 skipped, 0 failed, 0 already converted; "));
  EXPECT_FALSE(fs::exists(dir_.path() / "new.db"));
  const std::string csv = ReadFile(dir_.path() / "r.csv");
  EXPECT_EQ(
      std::count(csv.begin(), csv.end(), '\n') - std::count(csv.begin(), csv.end(), '\r') + 13, 13)
      << "CR LF line ends only";
  EXPECT_THAT(csv, HasSubstr("\r\n5,,GEN0000005,"));
  EXPECT_THAT(csv, HasSubstr(",skipped,image too large,\"Client image too large ("));
  for (const fs::directory_entry& e : fs::directory_iterator(dir_.path())) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "kw.bin" || name == "mixed.xtr" || name == "r.csv") << name;
  }
}

TEST_F(CheckTest, ExistingDatabaseIsOnlyRead) {
  Generated("typical.xtr", kxgen::Kind::Typical, 3, false);
  ASSERT_EQ(Run("convert typical.xtr --keywords kw.bin --db c.db --year 2024 --quiet").status, 0);
  const std::string before = ReadFile(dir_.path() / "c.db");
  Generated("more.xtr", kxgen::Kind::Odd, 1, false);
  // (Its client has the source account and year of the first: stored again when allowed.)
  const Result r = Run("check more.xtr --keywords kw.bin --db c.db --year 2024 --allow-duplicates");
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("would be stored as account 4\n"));
  EXPECT_EQ(ReadFile(dir_.path() / "c.db"), before);
  EXPECT_FALSE(fs::exists(dir_.path() / "c.db-wal"));
  EXPECT_FALSE(fs::exists(dir_.path() / "c.db-shm"));
  const Result low =
      Run("check more.xtr --keywords kw.bin --db c.db --year 2024 --first-account 3");
  EXPECT_EQ(low.status, 1);
  EXPECT_THAT(
      low.out,
      HasSubstr(
          "warning: --first-account 3 is not above the highest account in use in \"c.db\" (3): convert "
          "would refuse the clients given those accounts\n"));
  const Result other = Run("check more.xtr --keywords kw.bin --db kw.bin");
  EXPECT_EQ(other.status, 5) << other.out << other.err;
}

// The names in the test's folder, sorted.
std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A check killed at any moment leaves the database's folder as it was: the database is
// read without a file beside it, before the run and during it.
TEST_F(CheckTest, KilledCheckLeavesNothingBesideTheDatabase) {
  Generated("typical.xtr", kxgen::Kind::Typical, 3, false);
  ASSERT_EQ(Run("convert typical.xtr --keywords kw.bin --db c.db --year 2024 --quiet").status, 0);
  Generated("big.xtr", kxgen::Kind::Typical, 3000, false);
  const std::vector<std::string> names = FolderNames(dir_.path());
  const std::string database = ReadFile(dir_.path() / "c.db");
  for (int afterMs : {10, 30, 60, 100}) {
    kxtest::Process check(
        T3XFER_PATH,
        {"check", "big.xtr", "--keywords", "kw.bin", "--db", "c.db", "--year", "2024"},
        dir_.path(),
        "/dev/null",
        "/dev/null");
    std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
    check.Signal(SIGKILL);
    check.Wait();
    EXPECT_EQ(FolderNames(dir_.path()), names) << "killed after " << afterMs << " ms";
  }
  EXPECT_EQ(ReadFile(dir_.path() / "c.db"), database);
}

// The dry run keeps none of the clients it builds: with every file limited to 1 MB (a
// disk too small for a database of them), checking 2,000 clients tells what it tells
// without the limit.
TEST_F(CheckTest, DryRunKeepsNoDatabaseOfItsClients) {
  Generated("typical.xtr", kxgen::Kind::Typical, 2000, false);
  const Result unlimited = Run("check typical.xtr --keywords kw.bin --year 2024");
  ASSERT_EQ(unlimited.status, 0) << unlimited.out << unlimited.err;
  const fs::path out = dir_.path() / "limited.out";
  const fs::path err = dir_.path() / "limited.err";
  kxtest::Process limited(T3XFER_PATH,
                          {"check", "typical.xtr", "--keywords", "kw.bin", "--year", "2024"},
                          dir_.path(),
                          out,
                          err,
                          1 << 20);
  EXPECT_EQ(limited.Wait(), (kxtest::Ended{true, 0}));
  EXPECT_EQ(ReadFile(out), unlimited.out);
  EXPECT_EQ(ReadFile(err), "");
}

TEST_F(CheckTest, LostOutputIsNotAWarning) {
  Generated("odd.xtr", kxgen::Kind::Odd, 2, false);
  const Result r =
      kxtest::RunShell("'" T3XFER_PATH "' check odd.xtr --keywords kw.bin >/dev/full", dir_.path());
  EXPECT_EQ(r.status, 9);
  EXPECT_THAT(r.err, HasSubstr("cannot write standard output"));
}

// A report cut short by a full disk (a file-size limit below the page's size) is told
// with why and in the status; the page ends where writing failed.
TEST_F(CheckTest, ReportThatCannotBeWrittenIsNotACleanRun) {
  Generated("typical.xtr", kxgen::Kind::Typical, 20, false);
  constexpr long long kLimit = 8192;  // the page's head alone takes most of it
  kxtest::Process check(
      T3XFER_PATH,
      {"check", "typical.xtr", "--keywords", "kw.bin", "--year", "2024", "--report", "r.html"},
      dir_.path(),
      dir_.path() / "check.out",
      dir_.path() / "check.err",
      kLimit);
  EXPECT_EQ(check.Wait(), (kxtest::Ended{true, 8})) << ReadFile(dir_.path() / "check.err");
  EXPECT_THAT(ReadFile(dir_.path() / "check.err"),
              HasSubstr("t3xfer: the report \"r.html\" could not be written whole: File too "
                        "large; it ends where writing failed\n"));
  EXPECT_EQ(fs::file_size(dir_.path() / "r.html"), static_cast<uintmax_t>(kLimit));
  // The listing on standard output is whole all the same.
  EXPECT_THAT(ReadFile(dir_.path() / "check.out"),
              HasSubstr("20 client blocks: 20 would be stored"));
}

TEST_F(CheckTest, FileWithoutClientsIsToBeLookedAt) {
  dir_.Write("header.xtr", kxtest::ExtractHeader(kXferTypeFernwick));
  const Result r = Run("check header.xtr --keywords kw.bin");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(
      r.out,
      "warning: the file holds no client block\n0 client blocks: 0 would be stored, 0 skipped, 0 failed, 0 "
      "already converted; 0 with diagnostics. Nothing was stored.\n");
}

TEST_F(CheckTest, RefusesWhatCannotBeConvertedAsItIs) {
  const std::string typical =
      kxgen::Generate({kxgen::Package::Fernwick, kxgen::Kind::Typical, 2, 3, false});
  dir_.Write("empty.xtr", "");
  dir_.Write("old.xtr",
             std::regex_replace(
                 typical, std::regex("V2024"), "V2023", std::regex_constants::format_first_only));
  dir_.Write("bom.xtr", "\xEF\xBB\xBF" + typical);
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"empty.xtr", "extraction file \"empty.xtr\" is empty"},
      {"missing.xtr", "cannot open extraction file \"missing.xtr\""},
      {".", "is not a regular file"},
      {"old.xtr",
       "the extraction utility's version is \"V2023\", this conversion expects \"V2024\""},
      {"bom.xtr",
       "\"bom.xtr\" is UTF-8 with a byte-order mark; the conversion reads Windows-1252. Give "
       "--input-encoding utf-8 to convert it, or --input-encoding windows-1252 to read it as it is."},
  };
  for (const Case& c : cases) {
    const Result r = Run(std::string("check ") + c.args + " --keywords kw.bin");
    EXPECT_EQ(r.status, 3) << c.args << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
  EXPECT_EQ(Run("check bom.xtr --keywords kw.bin --input-encoding latin-9").status, 2);
  // The generated names hold Windows-1252 letters, which are not UTF-8: kept and told.
  const Result converted =
      Run("check bom.xtr --keywords kw.bin --year 2024 --input-encoding utf-8");
  EXPECT_EQ(converted.status, 1) << converted.out << converted.err;
  EXPECT_THAT(converted.out, HasSubstr(": byte 0xE9 is not part of a character, kept as it is\n"));
  const Result asItIs = Run("check bom.xtr --keywords kw.bin --input-encoding windows-1252");
  EXPECT_EQ(asItIs.status, 3) << asItIs.err;
  EXPECT_THAT(asItIs.err, HasSubstr("has no header: found \"\xEF\xBB\xBF#{FW3"));
}

}  // namespace
}  // namespace checktest
