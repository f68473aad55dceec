// check, and what convert shares with it (reports, input encodings), run as a process on
// generated and hand-made extraction files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ExtractFixture.h"
#include "Generator.h"
#include "RunProgram.h"
#include "extract/XferProg.h"

using namespace kx;

namespace {

namespace fs = std::filesystem;

using kxtest::ReadFile;
using Result = kxtest::ProgramResult;

class CheckTest : public testing::Test {
 protected:
  // Runs t3xfer with the (shell-quoted) arguments in the temporary folder.
  // Temporary files go to the folder too (TMPDIR), so that a test sees what is left; the
  // locale is UTF-8 whatever the caller's, so that texts are shown converted.
  Result Run(const std::string& args) {
    return kxtest::RunShell("LC_ALL=C.UTF-8 TMPDIR=" + kxtest::ShellQuoted(dir_.path().string()) +
                                " '" T3XFER_PATH "' " + args,
                            dir_.path());
  }
  void SetUp() override {
    Result r = Run("keywords build '" KXW_SOURCE_DIR "/examples/keywords.tsv' kw.bin");
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::string Generated(const std::string& name, kxgen::Kind kind, int clients, bool cut) {
    kxgen::Options options{kxgen::Package::Fernwick, kind, clients, 3, cut};
    return dir_.Write(name, kxgen::Generate(options));
  }

  kxtest::TempDir dir_;
};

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
  EXPECT_NE(r.out.find("client 5 (lines 4450-5561), source account GEN0000005, "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(": skipped (image too large)\n  Client image too large ("),
            std::string::npos)
      << r.out;
  EXPECT_NE(
      r.out.find(
          "client 3 (lines 2226-3337), source account GEN0000003, \"\", year 2024: would be stored as "
          "account 3\n  warning: no name (field 1031 is empty)\n"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("warning: no end line \"####\""), std::string::npos);
  EXPECT_NE(r.out.find("warning: too few lines: "), std::string::npos);
  // The last block, cut short, is skipped as convert skips it.
  EXPECT_NE(r.out.find("client 12 (lines 12234-12415), source account (none), \"\", year 0: "
                       "skipped (cut short: the file ends without the end line ####)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(
                "12 client blocks: 10 would be stored, 2 skipped, 0 failed, 0 already converted; "),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(dir_.path() / "new.db"));
  const std::string csv = ReadFile(dir_.path() / "r.csv");
  EXPECT_EQ(
      std::count(csv.begin(), csv.end(), '\n') - std::count(csv.begin(), csv.end(), '\r') + 13, 13)
      << "CR LF line ends only";
  EXPECT_NE(csv.find("\r\n5,,GEN0000005,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",skipped,image too large,\"Client image too large ("), std::string::npos)
      << csv;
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
  EXPECT_NE(r.out.find("would be stored as account 4\n"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(dir_.path() / "c.db"), before);
  EXPECT_FALSE(fs::exists(dir_.path() / "c.db-wal"));
  EXPECT_FALSE(fs::exists(dir_.path() / "c.db-shm"));
  const Result low =
      Run("check more.xtr --keywords kw.bin --db c.db --year 2024 --first-account 3");
  EXPECT_EQ(low.status, 1);
  EXPECT_NE(
      low.out.find(
          "warning: --first-account 3 is not above the highest account in use in \"c.db\" (3): convert "
          "would refuse the clients given those accounts\n"),
      std::string::npos)
      << low.out;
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

// Converting the same file again: check foretells the duplicates the second convert finds.
TEST_F(CheckTest, ClientsConvertedBeforeAreForetoldAsDuplicates) {
  Generated("typical.xtr", kxgen::Kind::Typical, 3, false);
  ASSERT_EQ(Run("convert typical.xtr --keywords kw.bin --db c.db --year 2024 --quiet").status, 0);
  const Result check =
      Run("check typical.xtr --keywords kw.bin --db c.db --year 2024 --report check.csv");
  EXPECT_EQ(check.status, 1) << check.err;
  EXPECT_NE(check.out.find("year 2024: duplicate (already converted as account 2 (same block of "
                           "the same file, run 1))\n"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find(
                "3 client blocks: 0 would be stored, 0 skipped, 0 failed, 3 already converted; "),
            std::string::npos)
      << check.out;
  const Result again =
      Run("convert typical.xtr --keywords kw.bin --db c.db --year 2024 --quiet --report again.csv");
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(ReadFile(dir_.path() / "again.csv"), ReadFile(dir_.path() / "check.csv"));
  // Allowed duplicates are stored again, after the accounts in use.
  const Result allowed =
      Run("check typical.xtr --keywords kw.bin --db c.db --year 2024 --allow-duplicates");
  EXPECT_NE(
      allowed.out.find(
          "would be stored as account 4\n  warning: already converted as account 1 (same block "
          "of the same file, run 1): stored again because duplicates are allowed\n"),
      std::string::npos)
      << allowed.out;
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
  EXPECT_NE(
      r.out.find(
          "client 2 (lines 1114-2225), source account WILSON404, \"Estate of Wilson\", year 2023: "
          "duplicate (already converted as account 1 (same client, block 1 of this file))\n"
          "  warning: source account WILSON404 also in block 1\n"
          "client 3 (lines 2226-3337), source account WILSON404, \"Wilson Spousal Trust\", year "
          "2023: would be stored as account 3\n"
          "  warning: source account WILSON404 is also account 1 (Estate of Wilson), stored by "
          "block 1 of this file\n"
          "  warning: source account WILSON404 also in block 1\n"),
      std::string::npos)
      << r.out;
  const std::string json = ReadFile(dir_.path() / "r.json");
  EXPECT_NE(
      json.find(
          "\"status\": \"duplicate\", \"reason\": \"already converted as account 1 (same client, "
          "block 1 of this file)\""),
      std::string::npos)
      << json;
  r = Run("check twice.xtr --keywords kw.bin --year 2024 --allow-duplicates");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.out.find(
          "would be stored as account 2\n"
          "  warning: already converted as account 1 (same client, block 1 of this file): stored "
          "again because duplicates are allowed\n"
          "  warning: source account WILSON404 also in block 1\n"),
      std::string::npos)
      << r.out;
}

TEST_F(CheckTest, LostOutputIsNotAWarning) {
  Generated("odd.xtr", kxgen::Kind::Odd, 2, false);
  const Result r =
      kxtest::RunShell("'" T3XFER_PATH "' check odd.xtr --keywords kw.bin >/dev/full", dir_.path());
  EXPECT_EQ(r.status, 9);
  EXPECT_NE(r.err.find("cannot write standard output"), std::string::npos);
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
  EXPECT_NE(ReadFile(dir_.path() / "check.err")
                .find("t3xfer: the report \"r.html\" could not be written whole: File too "
                      "large; it ends where writing failed\n"),
            std::string::npos)
      << ReadFile(dir_.path() / "check.err");
  EXPECT_EQ(fs::file_size(dir_.path() / "r.html"), static_cast<uintmax_t>(kLimit));
  // The listing on standard output is whole all the same.
  EXPECT_NE(ReadFile(dir_.path() / "check.out").find("20 client blocks: 20 would be stored"),
            std::string::npos)
      << ReadFile(dir_.path() / "check.out");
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
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(Run("check bom.xtr --keywords kw.bin --input-encoding latin-9").status, 2);
  // The generated names hold Windows-1252 letters, which are not UTF-8: kept and told.
  const Result converted =
      Run("check bom.xtr --keywords kw.bin --year 2024 --input-encoding utf-8");
  EXPECT_EQ(converted.status, 1) << converted.out << converted.err;
  EXPECT_NE(converted.out.find(": byte 0xE9 is not part of a character, kept as it is\n"),
            std::string::npos)
      << converted.out;
  const Result asItIs = Run("check bom.xtr --keywords kw.bin --input-encoding windows-1252");
  EXPECT_EQ(asItIs.status, 3) << asItIs.err;
  EXPECT_NE(asItIs.err.find("has no header: found \"\xEF\xBB\xBF#{FW3"), std::string::npos)
      << asItIs.err;
}

TEST_F(CheckTest, Utf8NamesAreConvertedOrWarnedOf) {
  const kxtest::FieldMap client = {
      {1028, "A1"}, {1031, "D\xC3\xA9penses \xE4\xB8\xAD"}, {1032, "31-12-2023"}};
  dir_.Write("utf8.xtr", kxtest::ExtractFile(kXferTypeFernwick, {client}));
  Result r = Run("check utf8.xtr --keywords kw.bin --year 2024");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("is UTF-8 (2 multi-byte characters, the first on line "), std::string::npos)
      << r.err;
  r = Run("check utf8.xtr --keywords kw.bin --year 2024 --input-encoding utf-8");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find(
                "\"D\xC3\xA9penses ?\", year 2023: would be stored as account 1\n  warning: line "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(": U+4E2D has no Windows-1252 form, written as '?'\n"), std::string::npos)
      << r.out;
  r = Run("check utf8.xtr --keywords kw.bin --year 2024 --input-encoding windows-1252");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("warning: text looks like UTF-8 (2 multi-byte characters)"),
            std::string::npos)
      << r.out;
}

// File names are the command line's text (UTF-8 here), not host text: reports and
// messages give them as they were typed.
TEST_F(CheckTest, FileNamesAreShownAsGiven) {
  Generated("typical.xtr", kxgen::Kind::Typical, 1, false);
  ASSERT_EQ(
      Run("convert typical.xtr --keywords kw.bin --db 'b\xC3\xA2se.db' --year 2024 --quiet").status,
      0);
  fs::rename(dir_.path() / "typical.xtr",
             dir_.path() /
                 "Donn\xC3\xA9"
                 "es.xtr");
  const Result r =
      Run("check 'Donn\xC3\xA9"
          "es.xtr' --keywords kw.bin --db 'b\xC3\xA2se.db' --year 2024 "
          "--first-account 1 --report r.json");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("in use in \"b\xC3\xA2se.db\" (1)"), std::string::npos) << r.out;
  const std::string json = ReadFile(dir_.path() / "r.json");
  EXPECT_NE(json.find("\"extract_file\": \"Donn\xC3\xA9"
                      "es.xtr\", \"database\": \"b\xC3\xA2se.db\""),
            std::string::npos)
      << json;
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
  EXPECT_NE(rows.find("\r\n5,,GEN0000005,Fiducie familiale Petrov"), std::string::npos) << rows;
  EXPECT_NE(rows.find(",2024,skipped,image too large,\"Client image too large ("),
            std::string::npos)
      << rows;
  EXPECT_NE(
      rows.find("\r\n3,3,GEN0000003,,2024,stored,,warning: no name (field 1031 is empty),0\r\n"),
      std::string::npos)
      << rows;
  // The HTML report of a run that failed before its first client still ends.
  const Result refused =
      Run("convert mixed.xtr --keywords kw.bin --db kw.bin --report refused.html");
  EXPECT_EQ(refused.status, 5) << refused.err;
  EXPECT_NE(ReadFile(dir_.path() / "refused.html").find("data-result=\"ended early\""),
            std::string::npos);
  EXPECT_EQ(Run("convert mixed.xtr --keywords kw.bin --db new.db --report no/such/dir.csv").status,
            5);
  EXPECT_FALSE(fs::exists(dir_.path() / "new.db"));
}

// The library says "Data truncated in RawField" without naming the field: check and
// convert name it beside that line, with its length and what was kept, in their output
// and in the reports.
TEST_F(CheckTest, TruncatedFieldsAreNamed) {
  const std::string name = "Estate of " + std::string(80, 'W') + " Tail";  // 95 characters
  dir_.Write("long.xtr",
             kxtest::ExtractFile(kXferTypeFernwick,
                                 {{{1028, "LONG1"}, {1031, name}, {1032, "31-12-2023"}}}));
  const std::vector<int>& sequence = kxtest::FieldsInLineOrder(kXferTypeFernwick);
  // After the header and the block's start line.
  const long line = 3 + (std::find(sequence.begin(), sequence.end(), 1031) - sequence.begin());
  const std::string told = "Data truncated in RawField\n  warning: field 1031 (line " +
                           std::to_string(line) +
                           ") holds 95 characters: the conversion keeps the first 80 (\"" +
                           name.substr(0, 80) + "\"), and loses \"" + name.substr(80) + "\"\n";
  const Result check = Run("check long.xtr --keywords kw.bin --year 2024 --report r.json");
  EXPECT_EQ(check.status, 1) << check.err;
  EXPECT_NE(check.out.find("\n  " + told), std::string::npos) << check.out;
  const std::string json = ReadFile(dir_.path() / "r.json");
  EXPECT_NE(json.find("\"Data truncated in RawField\", \"warning: field 1031 (line "),
            std::string::npos)
      << json;
  const Result convert = Run("convert long.xtr --keywords kw.bin --db c.db --year 2024");
  EXPECT_EQ(convert.status, 0) << convert.err;
  const std::string label = "client 1, LONG1, Estate of " + std::string(29, 'W') + "\xE2\x80\xA6: ";
  EXPECT_NE(convert.out.find(label + "Data truncated in RawField\n" + label +
                             told.substr(told.find("warning"))),
            std::string::npos)
      << convert.out;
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
  EXPECT_NE(check.out.find("client 2500 (lines "), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("  " + told + "\n"), std::string::npos) << check.out;
  EXPECT_EQ(check.out.find("also in block", check.out.find(told) + told.size()), std::string::npos)
      << "told once";
  const Result convert =
      Run("convert far.xtr --keywords kw.bin --db c.db --year 2024 --quiet --report convert.csv");
  EXPECT_EQ(convert.status, 0) << convert.out << convert.err;
  const std::string rows = ReadFile(dir_.path() / "convert.csv");
  const size_t row = rows.find("\r\n2500,");
  ASSERT_NE(row, std::string::npos);
  // The row's lines are one field, its lines apart by CR LF too: up to the next row.
  EXPECT_NE(rows.substr(row, rows.find("\r\n2501,", row) - row).find(told), std::string::npos)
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
    EXPECT_NE(r.out.find("2 clients merged, 0 skipped, 0 already converted"), std::string::npos)
        << display << r.out;
    EXPECT_NE(r.out.find("\n3 clients not converted (--max-clients 2)\n"), std::string::npos)
        << display << r.out;
  }
}

TEST_F(CheckTest, ConvertTakesUtf8OnlyWhenTold) {
  const kxtest::FieldMap client = {
      {1028, "A1"}, {1031, "D\xC3\xA9penses \xE4\xB8\xAD"}, {1032, "31-12-2023"}};
  dir_.Write("utf8.xtr", kxtest::ExtractFile(kXferTypeFernwick, {client}));
  Result r = Run("convert utf8.xtr --keywords kw.bin --db c.db --year 2024 --quiet");
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("--input-encoding utf-8"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_.path() / "c.db"));
  r = Run(
      "convert utf8.xtr --keywords kw.bin --db c.db --year 2024 --quiet --input-encoding utf-8 --report r.json");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(
      r.err.find(
          "t3xfer: \"utf8.xtr\" converted to Windows-1252: 1 characters without a Windows-1252 form "
          "written as '?', 0 bytes of no character kept as they are\nt3xfer: line "),
      std::string::npos)
      << r.err;
  const std::string json = ReadFile(dir_.path() / "r.json");
  EXPECT_NE(json.find("\"name\": \"D\xC3\xA9penses ?\""), std::string::npos) << json;
  EXPECT_NE(json.find("U+4E2D has no Windows-1252 form, written as '?'"), std::string::npos)
      << json;
  r = Run("clients --db c.db --json");
  EXPECT_NE(r.out.find("D\xC3\xA9penses ?"), std::string::npos) << r.out;
  for (const fs::directory_entry& e : fs::directory_iterator(dir_.path())) {
    EXPECT_EQ(e.path().filename().string().rfind("t3xfer-input-", 0), std::string::npos)
        << "left behind";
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
    EXPECT_NE(r.out.find("3 clients merged, 0 skipped, 0 already converted, "), std::string::npos)
        << r.out;
    EXPECT_NE(
        r.out.find(std::string("\n2 stored with warnings: 1 no name, 1 year 0; ") + c.where + "\n"),
        std::string::npos)
        << c.options << ": " << r.out;
  }
  const Result verbose =
      Run("convert warned.xtr --keywords kw.bin --db v.db --year 2024 --verbose");
  EXPECT_NE(verbose.out.find("client 1, S1: stored as account 1\n"
                             "client 1, S1: warning: no name (field 1031 is empty)\n"
                             "client 2, S2, Year Zero Trust: stored as account 2\n"
                             "client 2, S2, Year Zero Trust: warning: year 0: the taxation-year "
                             "end (field 1032) gives no year\n"
                             "client 3, S3, Clean Trust: stored as account 3\n"),
            std::string::npos)
      << verbose.out;
  // A clean file says nothing of warnings.
  Generated("typical.xtr", kxgen::Kind::Typical, 2, false);
  const Result clean = Run("convert typical.xtr --keywords kw.bin --db t.db --year 2024");
  EXPECT_EQ(clean.out.find("with warnings"), std::string::npos) << clean.out;
}

// Terminal control sequences in a name and a source account (clear the screen, set the
// window title), and ESC and a line feed in a file name: every command and every report
// shows them as text that says what they were, never as the bytes a terminal obeys.
TEST_F(CheckTest, ControlSequencesFromFilesAndTheDatabaseAreShownAsText) {
  const kxtest::FieldMap client = {{1028, "SRC\x1b]0;pwned\x07"},
                                   {1031, "Evil\x1b[2J\x1b]0;t\x07Trust\x7f"},
                                   {1032, "31-12-2023"}};
  // Twice, so that check and convert have the second block to tell of (a duplicate).
  dir_.Write("evil\x1b[2J\n.xtr", kxtest::ExtractFile(kXferTypeFernwick, {client, client}));
  fs::create_directory(dir_.path() / "evil\x1b[2J\n.dir");
  const std::string name = "Evil\\x1b[2J\\x1b]0;t\\x07Trust\\x7f";
  const std::string source = "SRC\\x1b]0;pwned\\x07";
  const std::string file = "evil\\x1b[2J\\n";
  struct Step {
    const char* args;  // the shell expands evil*.xtr to the file's name
    std::vector<std::string> shown;
  };
  const Step steps[] = {
      {"check evil*.xtr --keywords kw.bin --year 2024 --report r.html", {source, name}},
      {"convert evil*.xtr --keywords kw.bin --db c.db --year 2024 --verbose --report r.csv",
       {"client 1, " + source + ", " + name + ": stored as account 1"}},
      {"convert evil*.xtr --keywords kw.bin --db c.db --year 2024 --report r.json",
       {"client 1, " + source + ", " + name + ": duplicate: already converted"}},
      {"runs --db c.db", {file + ".xtr"}},
      {"clients --db c.db", {"      1  " + name + "  "}},
      {"show --db c.db 1", {"  name         " + name + "\n"}},
      {"count evil*.dir", {"extraction file \"" + file + ".dir\" is not a regular file"}},
      {"undo 1 --db c.db", {"1 client removed, account 1 (" + source + ", " + name + ")"}},
      {"show --db c.db 1", {"client block 1 of run 1 (" + source + ", " + name + "), removed"}},
  };
  for (const Step& step : steps) {
    const Result r = Run(step.args);
    const std::string said = r.out + r.err;
    EXPECT_EQ(said.find_first_of("\x1b\x07\x7f"), std::string::npos) << step.args << ": " << said;
    for (const std::string& text : step.shown)
      EXPECT_NE(said.find(text), std::string::npos) << step.args << ": " << text << "\nin " << said;
  }
  for (const char* report : {"r.html", "r.csv", "r.json"}) {
    const std::string text = ReadFile(dir_.path() / report);
    EXPECT_EQ(text.find_first_of("\x1b\x07\x7f"), std::string::npos) << report;
    const std::string expected =
        std::string(report) == "r.json" ? "\"Evil\\u001b[2J\\u001b]0;t\\u0007Trust\\u007f\"" : name;
    EXPECT_NE(text.find(expected), std::string::npos) << report << ": " << text.substr(0, 3000);
  }
}

}  // namespace
