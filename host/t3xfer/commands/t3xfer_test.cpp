// The t3xfer command, run as a process on files in a temporary folder.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Generator.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "kxwflat/kxwflat.h"
#include "kxwhost/Formats.h"

namespace {

namespace fs = std::filesystem;
namespace DirRec = kxwhost::DirRec;
namespace FixedRec = kxwhost::FixedRec;

using kxtest::ReadFile;
using Result = kxtest::ProgramResult;

// Each test drives the built t3xfer binary through a shell and checks its exit status, its two
// output streams and the files it leaves. Write, SampleKeywords and StoreClient all work in the
// folder that Run makes the current one, so a test can name a file "kw.bin" or "c.db" on the
// command line and look for the same file under dir_.path().
class T3xferTest : public testing::Test {
 protected:
  // Runs t3xfer with the (shell-quoted) arguments in the temporary folder; env: variable
  // settings for the command ("LC_ALL=C.UTF-8").
  Result Run(const std::string& args, const std::string& env = "") {
    // The settings come first because a shell takes NAME=VALUE words as environment only in front
    // of the program. The program path is quoted, so it may hold spaces; args goes in unquoted so
    // that the shell splits it, which means a caller quotes a path itself and may add
    // redirections. T3XFER_PATH has to be a string literal, since it is joined to its neighbours
    // at compile time.
    return kxtest::RunShell(env + " '" T3XFER_PATH "' " + args, dir_.path());
  }
  // The name is relative to the test's folder and can therefore be used unchanged in the arguments
  // of a later Run.
  std::string Write(const std::string& name, const std::string& text) {
    return dir_.Write(name, text);
  }
  // The sample keyword file, built by the command itself.
  std::string SampleKeywords() {
    // The source table is read from the source tree by its full path, while kw.bin lands in the
    // test's folder. The check is an EXPECT because gtest's ASSERT macros return without a value
    // and do not compile in a function that returns a string; after a failed build the test goes
    // on and its later commands fail too.
    Result r = Run("keywords build '" KXW_SOURCE_DIR "/examples/keywords.tsv' kw.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    return (dir_.path() / "kw.bin").string();
  }

  // Stores client `account` in c.db: its directory record with directoryName as its name,
  // and a member in the family file of year holding perm as permanent record.
  void StoreClient(long account, int year, const std::vector<unsigned char>& perm,
                   const std::string& directoryName) {
    // The record is written through the library in the test's own process, not by the command, so
    // a test can store bytes that no conversion would produce. The objects are destroyed in
    // reverse order, the database last, so c.db is closed again before the next Run reads it. An
    // ASSERT that fails here leaves only this function; the calling test continues.
    CKxDb db((dir_.path() / "c.db").c_str());
    ASSERT_TRUE(db.Ok()) << db.ErrorText();
    CFamFileMgr_DB mgr(&db);
    int error = 0;
    // The literal 7 comes back as "stamp":7 in the JSON listing of clients, so changing it here
    // breaks ClientsListTheFullNameOfTheFixedRecord.
    CKxDbRec* rec = db.orphanMakeNewKxDbRec(account, account, 1, 7, year, "", &error);
    ASSERT_NE(rec, nullptr);
    // The name is patched into a copy of the whole record, which is then set back, so that the
    // other bytes stay as the library made them. Exactly directoryName.size() bytes are copied,
    // without padding or an end mark: an empty name changes nothing, and a caller must pass one
    // that fits the directory's name field.
    KxDbRec_t named = *rec->GetKxDbRec();
    std::memcpy(named.bytes + DirRec::kName, directoryName.data(), directoryName.size());
    rec->SetKxDbRec(&named, -1);
    db.Commit(rec, false, &error);
    std::unique_ptr<CFamFile> file(mgr.OpenFamFile(account, year, 1));
    // The member is a raw pointer because the family file takes it over in
    // AddMemberAndTakeOwnership; it must not be deleted here. It is filled before it is handed
    // over, and handed over before the file's Commit, which is what stores it.
    auto* member = new CFamMemAllData(file.get(), 1);
    member->Init(rec, year);
    // The length written is that of perm, not FixedRec::kSize. Tests use this both ways: a vector
    // of 20 bytes is a record too short to hold the fixed part, and one with items appended
    // carries a client image after it.
    member->GetPermRec()->WriteRec(perm.data(), static_cast<int>(perm.size()), 1);
    file->AddMemberAndTakeOwnership(member);
    ASSERT_TRUE(file->Commit(&error));
  }

  // gtest builds a new fixture object for each test, so every test starts with its own folder and
  // the c.db or kw.bin of one test is not seen by another.
  kxtest::TempDir dir_;
};

// None of the files named in these lines exists. Status 2 therefore also shows that the command
// line is judged before any file is opened: a missing extraction file would give 3 and a missing
// keyword file or database 5.
TEST_F(T3xferTest, BadCommandLinesGiveUsageAndStatusTwo) {
  // The lines take different ways through the program. The empty line stops at "no command given"
  // and "bogus" at the unknown command. "keywords" and "keywords frob" name no command of the
  // table but do start some, so they are answered by the listing of that group. "count a b"
  // parses, but has one positional argument more than the command declares.
  const char* lines[] = {
      "",
      "bogus",
      "convert",
      "convert x.xtr --db c.db",
      "convert x.xtr --keywords kw.bin --db",
      "convert x.xtr --keywords kw.bin --db c.db --year soon",
      "convert x.xtr --keywords kw.bin --db c.db --frobnicate",
      "convert x.xtr --keywords kw.bin --db c.db --quiet=yes",
      "count",
      "count a b",
      "clients",
      "show --db c.db",
      "show --db c.db 1 --colour",
      "show --db c.db one",
      "show --db c.db 1 --year later",
      "keywords",
      "keywords frob",
      "keywords build a.tsv",
      "keywords show",
      "runs",
      "runs --db c.db extra",
      "undo --db c.db",
      "undo 1",
      "undo one --db c.db",
      "undo 0 --db c.db",
  };
  for (const char* line : lines) {
    Result r = Run(line);
    EXPECT_EQ(r.status, 2) << line;
    EXPECT_NE(r.err.find("usage: t3xfer"), std::string::npos) << line << ": " << r.err;
    // Usage printed because of an error belongs on standard error; a script that reads standard
    // output must get nothing from a refused command line.
    EXPECT_TRUE(r.out.empty()) << line;
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "c.db"));
}

// Numbers that cannot be meant are refused, by convert and check alike, with what was
// given and what would be taken.
TEST_F(T3xferTest, NumbersThatCannotBeMeantAreRefused) {
  struct Case {
    const char* options;
    const char* message;
  };
  // The values sit just outside the accepted ranges: 1899 and 2101 around 1900 to 2100, and
  // 2147483648, which is one more than the largest 32-bit signed number. Zero is refused for
  // --first-account, whose range starts at 1, but it is the lowest value --max-clients takes, so
  // there the case is -1.
  const Case cases[] = {
      {"--year -5", "--year needs a whole number from 1900 to 2100, not \"-5\""},
      {"--year 1899", "--year needs a whole number from 1900 to 2100, not \"1899\""},
      {"--year 2101", "--year needs a whole number from 1900 to 2100, not \"2101\""},
      {"--year soon", "--year needs a whole number from 1900 to 2100, not \"soon\""},
      {"--first-account -3",
       "--first-account needs a whole number from 1 to 2147483647, not \"-3\""},
      {"--first-account 0", "--first-account needs a whole number from 1 to 2147483647, not \"0\""},
      {"--first-account 2147483648",
       "--first-account needs a whole number from 1 to 2147483647, not \"2147483648\""},
      {"--max-clients -1", "--max-clients needs a whole number from 0 to 2147483647, not \"-1\""},
      {"--busy-timeout -5", "--busy-timeout needs a whole number from 0 to 2147483647, not \"-5\""},
  };
  for (const Case& c : cases) {
    for (const char* command : {"convert", "check"}) {
      // The options for the client limit and the busy timeout are tried with convert alone. The
      // seven other cases run with both commands, which makes 7 * 2 + 2 = 16 runs. A new case for
      // an option that check does not take must be caught by this condition too.
      const bool convertOnly = std::strstr(c.options, "--max") || std::strstr(c.options, "--busy");
      if (convertOnly && std::string(command) == "check") continue;
      const Result r =
          Run(std::string(command) + " x.xtr --keywords kw.bin --db c.db " + c.options);
      EXPECT_EQ(r.status, 2) << command << " " << c.options;
      // The message is searched with its "t3xfer: " prefix and its line end, so the whole line is
      // fixed and nothing may be added after the quoted value.
      EXPECT_NE(r.err.find(std::string("t3xfer: ") + c.message + "\n"), std::string::npos)
          << command << " " << c.options << ": " << r.err;
    }
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "c.db"));
}

TEST_F(T3xferTest, ConvertHelpTellsItsExitStatuses) {
  Result r = Run("convert --help");
  ASSERT_EQ(r.status, 0);
  // Most of the pieces begin with a line feed and two spaces, so the number has to stand at the
  // start of its line in the table. Pieces that do not end in a line feed leave the rest of their
  // sentence free to be reworded.
  for (const char* line : {"Exit status:\n",
                           "\n  0    every client block of the file was stored",
                           "\n  2    bad command line\n",
                           "\n  3    the extraction file is unusable",
                           "\n  5    the database, the keyword file or the report file was refused",
                           "\n  6    some client blocks were not stored",
                           "\n  8    the report could not be written whole",
                           "\n  128+N  stopped by signal N"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  }
}

TEST_F(T3xferTest, EveryCommandHasHelpWithItsExitStatuses) {
  // These are the names as they stand in the command table, two-word names included. A new command
  // has to be added here by hand, and the count of 9 in ManualPageSynopsisIsTheCommandsOwn changes
  // with it.
  for (const char* name : {"convert",
                           "check",
                           "count",
                           "clients",
                           "show",
                           "runs",
                           "undo",
                           "keywords build",
                           "keywords show"}) {
    Result r = Run(std::string(name) + " --help");
    EXPECT_EQ(r.status, 0) << name;
    // rfind with position 0 can match only at the very start, so this tests for a prefix; the same
    // form is used throughout these tests. The space after the name makes sure that the whole name
    // was printed and not a longer word that begins with it.
    EXPECT_EQ(r.out.rfind(std::string("usage: t3xfer ") + name + " ", 0), 0u) << r.out;
    const size_t exits = r.out.find("\nExit status:");
    ASSERT_NE(exits, std::string::npos) << name << ":\n" << r.out;
    // Runs of blanks and line ends become one space, so that neither the column widths nor the
    // line wrapping of the help text matters. The text is cut at the heading first; otherwise a
    // number in the usage above it could pass for a status.
    const std::string statuses = std::regex_replace(r.out.substr(exits), std::regex(R"(\s+)"), " ");
    EXPECT_NE(statuses.find(" 0 "), std::string::npos) << name << ": " << statuses;
    EXPECT_NE(statuses.find(" 2 bad command line"), std::string::npos) << name << ": " << statuses;
  }
  // No command is called "keywords", so main finds the commands under that word and prints the
  // usage of each on standard output. The expected order is the order of the command table.
  Result group = Run("keywords --help");
  EXPECT_EQ(group.status, 0);
  EXPECT_EQ(
      group.out.rfind(
          "usage: t3xfer keywords build SRC.tsv OUT\nusage: t3xfer keywords show KWFILE\n", 0),
      0u)
      << group.out;
  Result all = Run("--help");
  EXPECT_EQ(all.status, 0);
  EXPECT_NE(all.out.find("t3xfer keywords show KWFILE"), std::string::npos);
}

// The line ends are dropped, and a final line feed adds no empty line: "a\nb\n" gives two lines
// and an empty text gives none.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text roff sets for one line of the manual page's synopsis: ".B"/".I" join their
// words with spaces, ".RB"/".IR" and the like join them without.
std::string RoffText(const std::string& line) {
  // What stands before the first space is the macro and is left out of the text. A line without a
  // space yields an empty text; the std::min is needed there, because substr throws when it is
  // given npos. For ".RB a b" the space is at 3 and the result is "ab", while for ".B a b" it is
  // at 2 and the result is "a b".
  const size_t space = std::min(line.find(' '), line.size());
  const bool alternating = space == 3;  // a macro of two fonts: ".RB", ".IR", ...
  std::istringstream words(line.substr(space));
  std::string text, word;
  while (words >> word) {
    if (!text.empty() && !alternating) text += ' ';
    text += word;
  }
  // The manual page writes the hyphens of options as "\-", which roff sets as a minus sign; the
  // usage text has a plain "-".
  return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

// One space between words and none around "|", so that layouts compare by their words.
std::string Words(const std::string& text) {
  // The inner replacement has to come first, because the outer one takes away at most one space on
  // either side of the bar. "a  |  b" first becomes "a | b" and then "a|b".
  return std::regex_replace(
      std::regex_replace(text, std::regex(R"(\s+)"), " "), std::regex(R"( ?\| ?)"), "|");
}

// Every command's synopsis in the manual page has the words of the command's own usage.
TEST_F(T3xferTest, ManualPageSynopsisIsTheCommandsOwn) {
  std::set<std::string> usages;
  std::string usage;
  for (const std::string& line : LinesOf(Run("--help").out + "\n")) {
    // A line of the listing that starts with exactly two spaces and "t3xfer" opens an entry, and
    // other lines continue it. The "t3xfer --version" line at the top is indented further and,
    // like the headings, falls away because no entry is open yet. An entry is stored only when the
    // next one begins, so the last depends on the closing hint, which starts with a quote and also
    // ends the collecting.
    if (line.rfind("  t3xfer ", 0) == 0 || line.rfind("'", 0) == 0) {
      if (!usage.empty()) usages.insert(Words(usage));
      usage = line.rfind("  t3xfer ", 0) == 0 ? line : "";
    } else if (!usage.empty()) {
      usage += " " + line;
    }
  }
  const std::string page = ReadFile(KXW_SOURCE_DIR "/host/t3xfer/t3xfer.1");
  const size_t from = page.find(".SH SYNOPSIS\n"), to = page.find(".SH DESCRIPTION\n");
  // If the synopsis heading is not found, from is npos, the largest size_t, and the comparison
  // fails here, before substr could throw.
  ASSERT_LT(from, to);
  std::set<std::string> manual;
  std::string entry;
  for (const std::string& line : LinesOf(page.substr(from, to - from))) {
    // An entry is stored when a ".br" or a section heading follows it. The slice of the page stops
    // before the DESCRIPTION heading, so text after the last ".br" is not stored; a command's
    // entry placed there would be missing from the set and fail the comparison.
    if (line == ".br" || line.rfind(".SH", 0) == 0) {
      // The entry that begins "t3xfer [" is not the synopsis of one command and is left out. The
      // two spaces put in front match the indent of the --help listing; Words turns both into a
      // single leading space, and without them no entry would compare equal.
      if (entry.rfind("t3xfer [", 0) != 0 && !entry.empty()) manual.insert(Words("  " + entry));
      entry.clear();
    } else {
      entry += (entry.empty() ? "" : " ") + RoffText(line);
    }
  }
  // The sets are also equal when both are empty, for instance after a change of the listing's
  // layout that the loop above no longer recognises. The fixed count rules that out.
  EXPECT_EQ(usages.size(), 9u);  // every command of the listing
  EXPECT_EQ(manual, usages);
}

TEST_F(T3xferTest, VersionAndOutputThatCannotBeWritten) {
  Result version = Run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("t3xfer ", 0), 0u) << version.out;
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1);

  // A listing lost on a full disk is an error, not a success.
  SampleKeywords();
  // A write to /dev/full fails with "No space left on device". Output to something that is not a
  // terminal is buffered, so short texts like these first meet the error when main flushes
  // standard output at the end; there a success is turned into status 1.
  for (const char* args : {"--help", "keywords show kw.bin", "--version"}) {
    const Result lost =
        kxtest::RunShell("'" T3XFER_PATH "' " + std::string(args) + " >/dev/full", dir_.path());
    EXPECT_EQ(lost.status, 1) << args;
    EXPECT_NE(lost.err.find("t3xfer: cannot write standard output: No space left on device"),
              std::string::npos)
        << args;
  }
}

TEST_F(T3xferTest, KeywordFileBuildsShowsAndRebuildsIdentically) {
  std::string kw = SampleKeywords();
  Result shown = Run("keywords show kw.bin");
  ASSERT_EQ(shown.status, 0) << shown.err;
  // The header line starts with "#" and is therefore a comment to "keywords build". That is what
  // lets the listing be built again as it is, and the two built files must agree byte for byte.
  EXPECT_EQ(shown.out.rfind("# keyword\tgroup\tvalue_type\tdata_type\tclass\tname\n", 0), 0u);
  Write("again.tsv", shown.out);
  ASSERT_EQ(Run("keywords build again.tsv again.bin").status, 0);
  EXPECT_EQ(ReadFile(dir_.path() / "again.bin"), ReadFile(kw));

  // A name with a backslash is listed as it is, and builds the same file again; one with
  // a control character is listed in its visible form.
  Write("names.tsv", "1\t1\t1\t0\t0\tLine 1 \\ total\n2\t2\t1\t0\t0\tEsc\x1b[2J\x7f\n");
  ASSERT_EQ(Run("keywords build names.tsv names.bin").status, 0);
  // The two names show the rule for listings: a backslash is printed once, not doubled, while the
  // bytes 0x1b and 0x7f appear as the four characters \x1b and \x7f.
  const Result names = Run("keywords show names.bin");
  EXPECT_NE(names.out.find("\n1\t1\t1\t0\t0\tLine 1 \\ total\n"), std::string::npos) << names.out;
  EXPECT_NE(names.out.find("\n2\t2\t1\t0\t0\tEsc\\x1b[2J\\x7f\n"), std::string::npos) << names.out;
  EXPECT_EQ(names.out.find_first_of("\x1b\x7f"), std::string::npos);

  // The faulty row is the third line of the text although it is only the second row, because
  // comment lines count in the reported number. The failed build must leave no output file.
  Write("bad.tsv", "1\t0\t1\t0\t0\n# comment\n2\t0\tx\t0\t0\n");
  Result bad = Run("keywords build bad.tsv bad.bin");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("bad.tsv: line 3: value_type \"x\" is not a whole number"),
            std::string::npos)
      << bad.err;
  EXPECT_FALSE(fs::exists(dir_.path() / "bad.bin"));
  // Reading a keyword file that is not one gives status 5, while the build that failed above gives
  // 1. The message goes further than a refusal: it recognises the source table and names the
  // command that would build it.
  Result notKw = Run("keywords show bad.tsv");
  EXPECT_EQ(notKw.status, 5);
  EXPECT_NE(
      notKw.err.find(
          "keyword file \"bad.tsv\" is a keyword source table, not a built keyword file: build one "
          "with 't3xfer keywords build bad.tsv KWFILE'"),
      std::string::npos)
      << notKw.err;
  // The length is given because the text holds zero bytes; made from the literal alone, the string
  // would end after two bytes.
  Write("other.bin", std::string("\x01\x02\0\0", 4));
  EXPECT_NE(Run("keywords show other.bin").err.find("is not a keyword file"), std::string::npos);
  Write("empty.bin", "");
  EXPECT_NE(Run("keywords show empty.bin").err.find("keyword file \"empty.bin\" is empty"),
            std::string::npos);
  // An extraction file given where the keyword file belongs is not taken for a table.
  Write("clients.xtr", "#{FW3 T3 extract 2024.2 V2024\nx\n####\n");
  Result swapped = Run("keywords show clients.xtr");
  EXPECT_EQ(swapped.status, 5);
  EXPECT_NE(swapped.err.find(
                "keyword file \"clients.xtr\" is an extraction file (its first line is \"#{...\"), "
                "not a keyword file"),
            std::string::npos)
      << swapped.err;
}

TEST_F(T3xferTest, CountPrintsABareNumber) {
  Write("two.xtr", "#{FW3 T3 extract 2024.2 V2024\nx\n####\ny\n#####\n");
  // The second block ends in five "#" characters and still counts, so an end line may be longer
  // than "####". The output is the number and a line end, nothing else, which a script can use
  // directly.
  Result r = Run("count two.xtr");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "2\n");
  // A file the conversion would refuse keeps its count, with a warning that says why.
  Write("old.xtr", "#{FW3 T3 extract 2023.1 V2023\nx\n####\n");
  Write("empty.xtr", "");
  // The file named "old.xtr" has one end line and a version that convert refuses; the empty one
  // has none. The first letter of the name selects the expected count. Status 0 with a warning is
  // deliberate here: the same two kinds of file give status 3 in convert.
  for (const char* file : {"old.xtr", "empty.xtr"}) {
    Result refused = Run(std::string("count ") + file);
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.out, file[0] == 'o' ? "1\n" : "0\n");
    EXPECT_NE(refused.err.find(std::string("t3xfer: warning: extraction file \"") + file + "\""),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("; convert refuses it\n"), std::string::npos) << refused.err;
  }
  // One saved as UTF-16 is told as such, with how to convert it, not as a file without
  // a header.
  Write("utf16.xtr",
        std::string("\xFF\xFE#\0{\0F\0W\0"
                    "3\0\n\0",
                    14));
  // The literal above is split in front of the 3 because "\0" followed by a digit would be read as
  // one longer octal escape. It holds the two bytes of the byte-order mark and six characters of
  // two bytes each, 14 in all, and the length is passed because of the zero bytes.
  Result utf16 = Run("count utf16.xtr");
  EXPECT_EQ(utf16.status, 0);
  // Read byte by byte, the text has no line of "####", so the count is 0. The comparison that
  // follows covers all of standard error, which means no second warning about a missing header may
  // appear beside it.
  EXPECT_EQ(utf16.out, "0\n");
  EXPECT_EQ(utf16.err,
            "t3xfer: warning: \"utf16.xtr\" is UTF-16 (little-endian) with a byte-order mark; the "
            "conversion reads Windows-1252. Give --input-encoding utf-16 to convert it, or "
            "--input-encoding windows-1252 to read it as it is.\n");
  Result missing = Run("count none.xtr");
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.err.find("cannot open extraction file"), std::string::npos);
}

TEST_F(T3xferTest, ConvertOfAMissingExtractionFileCreatesNoDatabase) {
  SampleKeywords();
  // kw.bin is valid here, so the missing extraction file is the only thing wrong. The test would
  // not show that it is checked before the database is made if another cause could stop the run.
  Result r = Run("convert none.xtr --keywords kw.bin --db c.db");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("cannot open extraction file \"none.xtr\""), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_.path() / "c.db"));
}

// Files the library would refuse are refused before a database exists, each with what
// was found and what was expected (status 3, the extraction file is unusable).
TEST_F(T3xferTest, ConvertRefusesABadHeaderWithTheFacts) {
  SampleKeywords();
  struct Case {
    const char* file;
    const char* text;  // nullptr: a directory
    int status;
    const char* message;
  } cases[] = {
      {"empty.xtr",
       "",
       3,
       "extraction file \"empty.xtr\" is empty: expected a first line \"#{TYPE ... VERSION\""},
      {"dir.xtr", nullptr, 3, "extraction file \"dir.xtr\" is not a regular file (a directory)"},
      {"plain.csv",
       "name,account\nA,1\n",
       3,
       "extraction file \"plain.csv\" has no header: found \"name,account\", expected a first line"},
      {"type.xtr",
       "#{ZZ9 T3 extract V2024\n####\n",
       3,
       "extraction file \"type.xtr\": unknown type \"ZZ9 T3 extract V2024\" in the header; known types: "},
      {"old.xtr",
       "#{FW3 T3 extract 2023.1 V2023\n####\n",
       3,
       "extraction file \"old.xtr\": the extraction utility's version is \"V2023\", this conversion expects \"V2024\""},
      {"lower.xtr",
       "#{fw3 t3 extract v2024\n####\n",
       3,
       "version is missing (no upper-case 'V' in the header"},
  };
  for (const Case& c : cases) {
    // A case without text stands for a directory of that name, made in place of a file.
    if (c.text != nullptr)
      Write(c.file, c.text);
    else
      fs::create_directory(dir_.path() / c.file);
    Result r = Run(std::string("convert ") + c.file + " --keywords kw.bin --db c.db");
    EXPECT_EQ(r.status, c.status) << c.file << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.file << ": " << r.err;
    // The first and the last occurrence are at the same place only if the prefix does not occur
    // twice, so a second message for the same cause fails the test.
    EXPECT_EQ(r.err.find("t3xfer: "), r.err.rfind("t3xfer: ")) << "one message: " << r.err;
    EXPECT_FALSE(fs::exists(dir_.path() / "c.db")) << c.file;
  }
}

// A file with skipped and warned clients and a last block cut short (40 blocks, 39 end
// lines): in a log of both streams every line is whole and is a progress line, a library
// line (or the host's naming of the field it cut) named after its block, or the summary;
// the last progress line agrees with it.
TEST_F(T3xferTest, ConvertNamesEveryLibraryLineAfterItsClientInACleanLog) {
  SampleKeywords();
  // Options not named here keep the generator's defaults. The exact texts expected below, such as
  // "2 image too large", follow from this kind, number of clients and seed; changing one of them
  // means working out the expectations again.
  kxgen::Write({.package = kxgen::Package::Fernwick,
                .kind = kxgen::Kind::Mixed,
                .clients = 40,
                .seed = 3,
                .cutLastBlock = true},
               (dir_.path() / "mixed.xtr").string());
  // Both streams go to one file, so a line of one that broke into a line of the other would show
  // up as a line that matches none of the patterns. The order of the redirections matters: "2>&1"
  // must come second to send standard error to the log as well.
  const Result run = kxtest::RunShell(
      "'" T3XFER_PATH "' convert mixed.xtr --keywords kw.bin --db c.db --year 2024 >log.txt 2>&1",
      dir_.path());
  ASSERT_EQ(run.status, 6) << "some blocks not stored";
  // The groups used below are 1 for the clients done, 2 for the total, 4 for the skipped and 6 for
  // those already converted. Group 6 sits inside an optional part that is missing while there are
  // none.
  const std::regex progress(
      R"((\d+) of (\d+) clients \((\d+)%\), (\d+) skipped(, (\d+) already converted)?)");
  const std::regex attributed(
      R"(client \d+(, [^:]+)?: (Client image too large \(\d+ bytes\), client not )"
      R"(stored|Data truncated in RawField|duplicate: already converted as account \d+ \(same )"
      R"(client, run 1\)|warning: source account GEN\d+ is also account \d+ \([^)]*\), stored )"
      R"(by run 1|skipped: cut short: the file ends without the end line ####|)"
      R"(warning: field \d+ \(line \d+\) holds \d+ characters.*))");
  const std::regex summary(
      R"((\d+) clients merged, (\d+) skipped, (\d+) already converted, .* clients per second)");
  const std::regex warned(
      R"(\d+ stored with warnings: \d+ no name, .*; --verbose or --report FILE lists them)");
  std::smatch lastProgress, last;
  int attributedLines = 0;
  bool sawSummary = false;
  bool sawWarned = false;
  for (const std::string& line : LinesOf(ReadFile(dir_.path() / "log.txt"))) {
    // Each line is tried against the kinds in turn and what is left over must be the summary, so
    // an unexpected line fails at that last assertion and is printed there.
    if (std::regex_match(line, last, progress)) {
      EXPECT_LE(std::stoi(last[3]), 100) << line;
      // The match results hold iterators into the line, not copies of its text. They stay usable
      // in later rounds because the vector returned by LinesOf lives until the loop ends; for the
      // same reason the comparison with the summary has to be made inside the loop.
      lastProgress = last;
    } else if (std::regex_match(line, attributed)) {
      ++attributedLines;
    } else if (line.rfind("skipped: ", 0) == 0) {
      // The summary's second line.
      EXPECT_EQ(line,
                "skipped: 2 image too large, 1 cut short: the file ends without the end line ####");
    } else if (std::regex_match(line, warned)) {
      sawWarned = true;  // the summary's third line
    } else {
      ASSERT_TRUE(std::regex_match(line, last, summary)) << "a line of neither kind: " << line;
      ASSERT_FALSE(lastProgress.empty());
      EXPECT_EQ(lastProgress[1], "40");
      EXPECT_EQ(lastProgress[2], "40") << "the denominator counts blocks";
      EXPECT_EQ(lastProgress[4], last[2]);
      // A missing group 6 means none were already converted, while the summary always prints the
      // number, so the missing part is read as 0.
      EXPECT_EQ(lastProgress[6].matched ? std::stoi(lastProgress[6]) : 0, std::stoi(last[3]));
      // Every block ends in exactly one of the three counts. The skipped line above accounts for 2
      // + 1 = 3 of the 40, and the remaining 37 are merged or already converted.
      EXPECT_EQ(std::stoi(last[1]) + std::stoi(last[2]) + std::stoi(last[3]), 40);
      sawSummary = true;
    }
  }
  // The three skipped blocks alone give three such lines. Fewer would mean that skipped clients
  // were not named in the log.
  EXPECT_GT(attributedLines, 2);
  EXPECT_TRUE(sawSummary);
  EXPECT_TRUE(sawWarned);

  // A database of its own is used, since in c.db the clients would now be found as already
  // converted. With --quiet the status stays 6 and only the progress and the client lines go; the
  // three lines left are the counts, the skipped line and the warnings line.
  Result quiet = Run("convert mixed.xtr --keywords kw.bin --db q.db --year 2024 --quiet");
  EXPECT_EQ(quiet.status, 6);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(LinesOf(quiet.out).size(), 3u) << "the summary only: " << quiet.out;

  Result verbose = Run("convert mixed.xtr --keywords kw.bin --db v.db --year 2024 --verbose");
  EXPECT_EQ(verbose.status, 6);
  const std::regex result(
      R"(client \d+(, .*)?: (stored as account \d+|skipped: image too large|skipped: cut short: .*|)"
      R"(duplicate: already converted as .*))");
  int results = 0;
  // The match is a bool that adds 0 or 1. The other lines of the output do not fit the pattern, so
  // the total is 40 only if each block got one result line. The failure message below is cut to
  // 3000 characters to stay readable.
  for (const std::string& line : LinesOf(verbose.out)) results += std::regex_match(line, result);
  EXPECT_EQ(results, 40) << verbose.out.substr(0, 3000);
}

// More clients than the account table once held: every one is stored, no table-size line.
TEST_F(T3xferTest, ConvertOfMoreThan1999ClientsKeepsEveryEntry) {
  SampleKeywords();
  kxgen::Write({.package = kxgen::Package::Fernwick, .clients = 2100},
               (dir_.path() / "big.xtr").string());
  Result r = Run("convert big.xtr --keywords kw.bin --db c.db --year 2024");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("2100 clients merged, 0 skipped", 0), 0u) << r.out.substr(0, 500);
  EXPECT_EQ(r.out.find("ACCOUNTTABLESIZE"), std::string::npos);
}

TEST_F(T3xferTest, ConvertStoresEveryClientAndContinuesTheNumbering) {
  SampleKeywords();
  const std::string sample = "'" KXW_SOURCE_DIR "/examples/fernwick.xtr'";
  // The number of clients is taken from the command and not written here, so the example file may
  // grow without a change to the test. atoi gives 0 for a text that is no number, which the
  // assertion after it refuses.
  Result count = Run("count " + sample);
  ASSERT_EQ(count.status, 0);
  int clients = std::atoi(count.out.c_str());
  ASSERT_GT(clients, 0);

  Result first = Run("convert " + sample + " --keywords kw.bin --db c.db --year 2024");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find(std::to_string(clients) + " clients merged, 0 skipped, "),
            std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("clients per second"), std::string::npos);
  EXPECT_NE(first.err.find(" of " + std::to_string(clients) + " clients"), std::string::npos)
      << first.err;

  // This is the same file into the same database. Without --allow-duplicates its clients would be
  // recognised as already converted and not stored a second time, and the checks of the numbering
  // below need them stored.
  Result quiet = Run("convert " + sample +
                     " --keywords kw.bin --db c.db --year 2024 --quiet --allow-duplicates");
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_TRUE(quiet.err.empty()) << quiet.err;

  Result list = Run("clients --db c.db");
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out.rfind("account", 0), 0u);
  // Header plus one line per client of both runs, the second run numbered after the first.
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 1 + 2 * clients);
  // Accounts right-aligned under the header "account".
  EXPECT_NE(list.out.find("\n      1  "), std::string::npos) << list.out;
  std::string last = std::to_string(2 * clients);
  // Account numbers are padded on the left to seven characters, the width of the word "account",
  // and followed by two spaces. With 12 clients the last account would be 24, printed after five
  // spaces.
  EXPECT_NE(list.out.find("\n" + std::string(7 - last.size(), ' ') + last + "  "),
            std::string::npos)
      << list.out;
  // A client can have family files of more than one year; they are listed in one cell, separated
  // by a comma.
  EXPECT_NE(list.out.find("2024,2025"), std::string::npos);

  Result json = Run("show --db c.db 1 --keywords kw.bin --json");
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out.rfind("{\"account\":1,\"year\":2024,\"fixed_record\":{\"account\":1,", 0), 0u)
      << json.out;
  EXPECT_NE(json.out.find("\"record_tag\":3535"), std::string::npos);
  EXPECT_NE(json.out.find("\"column\":"), std::string::npos);
  EXPECT_NE(json.out.find("\"name\":"), std::string::npos);

  // A new database shows that numbering starts where --first-account says and that --max-clients 1
  // stops after one block. The listing then has 500 after four spaces, seven characters in all.
  Result from = Run("convert " + sample +
                    " --keywords kw.bin --db d.db --first-account 500 --max-clients 1 --quiet");
  ASSERT_EQ(from.status, 0) << from.err;
  EXPECT_EQ(from.out.rfind("1 clients merged", 0), 0u) << from.out;
  EXPECT_NE(Run("clients --db d.db").out.find("\n    500  "), std::string::npos);
}

// Runs sql on the database file at path.
void ExecSql(const fs::path& path, const char* sql) {
  // This changes a database without the command knowing, as another program would. It returns
  // nothing so that ASSERT can be used in it, and it closes the connection before it returns so
  // that the next command finds the file free.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// An undo that cannot take the run back names the clients changed since, what became of
// each and what to do, for one client and for many; an undo that can names what it
// removed. show of an account that holds no client tells what the log knows of it.
TEST_F(T3xferTest, UndoAndShowTellWhatBecameOfTheRunsClients) {
  SampleKeywords();
  // Of these 12 blocks, block 5 has an image that is too large and the last is cut short, so run 1
  // stores 10 clients. The message about "2 of the 10 clients" further down depends on that.
  kxgen::Write({.package = kxgen::Package::Fernwick,
                .kind = kxgen::Kind::Mixed,
                .clients = 12,
                .seed = 3,
                .cutLastBlock = true},
               (dir_.path() / "mixed.xtr").string());
  ASSERT_EQ(Run("convert mixed.xtr --keywords kw.bin --db c.db --year 2024 --quiet").status, 6);
  // A block that is not stored still uses up its account number, so account 5 stays empty and the
  // run's log can tell why.
  const Result skipped = Run("show --db c.db 5");
  EXPECT_EQ(skipped.status, 1);
  EXPECT_TRUE(std::regex_search(
      skipped.err,
      std::regex("no client 5 with a family file in the database \"c.db\": account 5 went to "
                 "client block 5 of run 1 \\(GEN0000005, [^)]+\\), which was not stored: image "
                 "too large\n")))
      << skipped.err;

  // Only the stored record is changed, and the run's log is left alone. Undo has to notice this by
  // comparing what the database holds now with what the run stored.
  ExecSql(dir_.path() / "c.db", "UPDATE member SET perm_record = X'09' WHERE account = 1");
  const Result one = Run("undo 1 --db c.db");
  EXPECT_EQ(one.status, 1);
  EXPECT_TRUE(std::regex_search(
      one.err,
      std::regex("^t3xfer: run 1 not undone: account 1 \\(GEN0000001, [^)]+\\) was changed after "
                 "the run\\. Nothing was removed: undo takes a run back only while its clients "
                 "are as it stored them\\. Keep the run, or put that client back as the run "
                 "stored it and undo again \\('t3xfer show --db c\\.db 1' shows it\\)\\.\n$")))
      << one.err;
  // Account 2 is removed from each table that holds a part of it, so it counts as removed and not
  // as damaged. Account 1 keeps its earlier change, because the refused undo took nothing away,
  // and the message must now name both.
  ExecSql(dir_.path() / "c.db",
          "DELETE FROM member_record WHERE account = 2; DELETE FROM member WHERE account = 2; "
          "DELETE FROM family_file WHERE account = 2; DELETE FROM client_directory WHERE "
          "account = 2");
  const Result many = Run("undo 1 --db c.db");
  EXPECT_EQ(many.status, 1);
  EXPECT_TRUE(std::regex_search(
      many.err,
      std::regex("^t3xfer: run 1 not undone: 2 of the 10 clients it stored were changed or "
                 "removed after the run: account 1 \\(GEN0000001, [^)]+\\) changed, account 2 "
                 "\\(GEN0000002, [^)]+\\) removed\\. Nothing was removed: .* put those clients "
                 "back as the run stored them and undo again \\('t3xfer show --db c\\.db "
                 "ACCOUNT' shows one\\)\\.\n$")))
      << many.err;

  const std::string sample = "'" KXW_SOURCE_DIR "/examples/fernwick.xtr'";
  ASSERT_EQ(
      Run("convert " + sample + " --keywords kw.bin --db d.db --quiet --max-clients 1").status, 0);
  const Result single = Run("undo 1 --db d.db");
  EXPECT_EQ(single.status, 0) << single.err;
  EXPECT_TRUE(std::regex_match(
      single.out, std::regex("run 1 undone: 1 client removed, account 1 \\([^)]+\\)\n")))
      << single.out;
  // Run numbers are not used again: after run 1 was undone this conversion is run 2. Account
  // numbers are, since undoing the only client left the database empty, and so this run's accounts
  // begin at 1 once more.
  ASSERT_EQ(Run("convert " + sample + " --keywords kw.bin --db d.db --quiet").status, 0);
  const Result all = Run("undo 2 --db d.db");
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_TRUE(std::regex_match(
      all.out, std::regex("run 2 undone: \\d+ clients removed \\(accounts 1-\\d+\\)\n")))
      << all.out;
  // Account 1 was held in turn by run 1 and run 2, both undone. The message names the later one.
  const Result undone = Run("show --db d.db 1");
  EXPECT_EQ(undone.status, 1);
  EXPECT_TRUE(std::regex_search(
      undone.err,
      std::regex(": account 1 held client block 1 of run 2 \\([^)]+\\), removed when the run was "
                 "undone on \\d{4}-\\d\\d-\\d\\d\n")))
      << undone.err;
}

TEST_F(T3xferTest, ClientsTheDatabaseCannotBeReadForAreStoreFailuresNotTooLargeImages) {
  // A database whose index of family files is damaged: every new client fails on its
  // first read (is the account in use?) before anything is written or counted.
  SampleKeywords();
  const std::string sample = "'" KXW_SOURCE_DIR "/examples/fernwick.xtr'";
  ASSERT_EQ(Run("convert " + sample + " --keywords kw.bin --db c.db --year 2024 --quiet").status,
            0);
  long root = 0;
  long pageSize = 0;
  {
    // The page is looked up through a read-only connection, which cannot change the file before it
    // is damaged. The name is the one SQLite gives the index it makes by itself for the first such
    // constraint of the table family_file.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((dir_.path() / "c.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(
        db,
        "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master "
        "WHERE name = 'sqlite_autoindex_family_file_1'",
        -1,
        &stmt,
        nullptr);
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      root = sqlite3_column_int(stmt, 0);
      pageSize = sqlite3_column_int(stmt, 1);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
  }
  // root stays 0 if the index is not found, and the offset computed below would then lie before
  // the start of the file.
  ASSERT_GT(root, 0);
  // A page in the write-ahead log takes the place of the same page in the main file. If the log
  // still held pages, the damage written below might never be read.
  ASSERT_FALSE(fs::exists(dir_.path() / "c.db-wal") && fs::file_size(dir_.path() / "c.db-wal") > 0);
  {
    // Opening for both reading and writing keeps the contents; a stream opened for writing alone
    // would empty the file first.
    std::fstream file(dir_.path() / "c.db", std::ios::in | std::ios::out | std::ios::binary);
    // SQLite numbers its pages from 1, so page 5 of 4096 bytes begins at 4 * 4096 = 16384. The
    // first byte of a b-tree page, other than page 1, gives its type, so one wrong byte makes the
    // whole index unreadable.
    file.seekp((root - 1) * pageSize);
    file.put('\xff');  // no b-tree page type
  }
  // --allow-duplicates keeps the blocks from being set aside as already converted, and the new
  // first account is one the database does not hold yet. Each block thus goes on to the lookup
  // that fails.
  Result r = Run("convert " + sample +
                 " --keywords kw.bin --db c.db --year 2024 --first-account 100 "
                 "--allow-duplicates --quiet");
  EXPECT_EQ(r.status, 6) << r.out << r.err;
  EXPECT_NE(r.out.find(" store failure"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("image too large"), std::string::npos) << r.out;
  // This is a word of SQLite's own text for a damaged file. The cause has to reach the user beside
  // the count of store failures.
  EXPECT_NE(r.err.find("malformed"), std::string::npos) << r.err;
}

TEST_F(T3xferTest, ConvertRefusesUnusableDatabasesAndLeavesThemUnchanged) {
  SampleKeywords();
  Write("one.xtr", "#{FW3 T3 extract 2024.2 V2024\n####\n");
  struct Case {
    const char* what;
    const char* message;
  };
  const Case cases[] = {
      {"text", "is not a database"},
      {"other", "another schema"},
      {"readonly", "is read-only"},
      {"locked", "is locked by another program"},
  };
  for (const Case& c : cases) {
    fs::path db = dir_.path() / (std::string(c.what) + ".db");
    sqlite3* holder = nullptr;
    if (std::string(c.what) == "text") {
      Write(db.filename(), "not a database\n");
    } else {
      // Every case but "text" starts from an SQLite file opened here. For "other" a table with a
      // foreign layout is created, and for the rest the statement is empty and the connection is
      // closed again.
      sqlite3_open(db.c_str(), &holder);
      const char* sql = std::string(c.what) == "other" ? "CREATE TABLE clients(id)" : "";
      sqlite3_exec(holder, sql, nullptr, nullptr, nullptr);
      if (std::string(c.what) != "other") {
        sqlite3_close(holder);
        holder = nullptr;
        // The library makes its own tables in the file. The object goes at the end of this block,
        // so that the database is closed before its mode is changed or another connection locks
        // it.
        std::unique_ptr<CKxDb> made(new CKxDb(db.c_str()));
        ASSERT_TRUE(made->Ok()) << made->ErrorText();
      }
    }
    if (std::string(c.what) == "readonly") fs::permissions(db, fs::perms::owner_read);
    if (std::string(c.what) == "locked") {
      sqlite3_open(db.c_str(), &holder);
      // BEGIN IMMEDIATE takes the write lock at once and not at the first change. holder keeps it
      // while the command runs and gives it up only after the run.
      ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // The bytes are read after all preparation, just before the run, so any difference afterwards
    // comes from the command.
    std::string before = ReadFile(db);
    Result r = Run("convert one.xtr --keywords kw.bin --db '" + db.string() + "'");
    if (holder != nullptr) {
      sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(holder);
    }
    EXPECT_EQ(r.status, 5) << c.what;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(ReadFile(db), before) << c.what;
  }
  Result list = Run("clients --db text.db");
  EXPECT_EQ(list.status, 5);
  EXPECT_NE(list.err.find("is not a database"), std::string::npos);
  // A read-only database is still read.
  EXPECT_EQ(Run("clients --db readonly.db").status, 0);
}

TEST_F(T3xferTest, ExtractionPathsThatAreNotRegularFilesAreRefusedBeforeAnyRead) {
  SampleKeywords();
  fs::create_directory(dir_.path() / "folder");
  // The FIFO has no writer, so a command that opened it for reading would not return. /dev/zero in
  // the table is the opposite case: it can be opened, but reading it never comes to an end.
  ASSERT_EQ(mkfifo((dir_.path() / "fifo").c_str(), 0600), 0);  // reading it would wait for a writer
  struct Case {
    const char* path;
    const char* kind;
  };
  const Case cases[] = {
      {"folder", "a directory"}, {"fifo", "a FIFO"}, {"/dev/zero", "a character device"}};
  for (const Case& c : cases) {
    const std::string message =
        "extraction file \"" + std::string(c.path) + "\" is not a regular file (" + c.kind + ")";
    Result count = Run(std::string("count ") + c.path);
    // The same message and the same status are expected from count, convert and check, each of
    // which takes the path as its extraction file.
    EXPECT_EQ(count.status, 3) << c.path;
    EXPECT_NE(count.err.find(message), std::string::npos) << count.err;
    EXPECT_TRUE(count.out.empty()) << c.path;
    Result convert = Run(std::string("convert ") + c.path + " --keywords kw.bin --db c.db");
    EXPECT_EQ(convert.status, 3) << c.path;
    EXPECT_NE(convert.err.find(message), std::string::npos) << convert.err;
    EXPECT_FALSE(fs::exists(dir_.path() / "c.db")) << c.path;
    Result check = Run(std::string("check ") + c.path + " --keywords kw.bin");
    EXPECT_EQ(check.status, 3) << c.path;
    EXPECT_NE(check.err.find(message), std::string::npos) << check.err;
  }
}

// One cause, one status, whichever command meets it: an extraction file that is a
// directory 3, a database that is not one 5, a keyword file that is not one 5.
TEST_F(T3xferTest, OneCauseGivesOneStatusOnEveryCommand) {
  SampleKeywords();
  fs::create_directory(dir_.path() / "folder.xtr");
  Write("one.xtr", "#{FW3 T3 extract 2024.2 V2024\n####\n");
  Write("text.db", "not a database\n");
  Write("text.kw", "not a keyword file\n");
  struct Case {
    const char* args;
    int status;
  };
  // In each case one file is wrong and the others named beside it are usable, except where the
  // database is expected to be missing. The status can thus be put down to that one cause.
  const Case cases[] = {
      {"count folder.xtr", 3},
      {"convert folder.xtr --keywords kw.bin --db c.db", 3},
      {"check folder.xtr --keywords kw.bin", 3},
      {"convert one.xtr --keywords kw.bin --db text.db", 5},
      {"check one.xtr --keywords kw.bin --db text.db", 5},
      {"clients --db text.db", 5},
      {"show --db text.db 1", 5},
      {"runs --db text.db", 5},
      {"undo 1 --db text.db", 5},
      {"undo 1 --db none.db", 5},
      {"convert one.xtr --keywords text.kw --db c.db", 5},
      {"check one.xtr --keywords text.kw", 5},
      {"keywords show text.kw", 5},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
  }
  // A client has to exist for this last case. Without c.db the command would give status 5 for the
  // missing database and tell nothing about the keyword file.
  StoreClient(1, 2024, std::vector<unsigned char>(FixedRec::kSize, 0), "ONE");
  EXPECT_EQ(Run("show --db c.db 1 --keywords text.kw").status, 5);
  // undo was given this name above and must not have created the database while looking for the
  // run.
  EXPECT_FALSE(fs::exists(dir_.path() / "none.db"));
}

TEST_F(T3xferTest, RunThatFailsBeforeItsFirstClientLeavesNoNewDatabase) {
  // A keyword file without keyword records: the library refuses it before any client.
  Write("empty.tsv", "# keyword\tgroup\tvalue_type\tdata_type\tclass\tname\n");
  // A table of comments alone builds without an error, so the result is a well-formed keyword
  // file. It passes the check made before the run and is refused only by the library, after the
  // run has begun, which is the moment this test needs.
  ASSERT_EQ(Run("keywords build empty.tsv empty.kw").status, 0);
  const std::string sample = "'" KXW_SOURCE_DIR "/examples/quillan.xtr'";
  Result r = Run("convert " + sample + " --keywords empty.kw --db c.db");
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.out.find("Keyword file empty.kw cannot be opened or holds no keyword records"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("the keyword file cannot be used"), std::string::npos) << r.err;
  // Both the database and its write-ahead log are looked for, since a log left alone in the folder
  // would also be a trace of the failed run.
  EXPECT_FALSE(fs::exists(dir_.path() / "c.db"));
  EXPECT_FALSE(fs::exists(dir_.path() / "c.db-wal"));
  Write("noheader.xtr", "not a header\nx\n####\n");
  SampleKeywords();
  EXPECT_EQ(Run("convert noheader.xtr --keywords kw.bin --db c.db").status, 3);
  EXPECT_FALSE(fs::exists(dir_.path() / "c.db"));
  // An existing database stays, untouched by the failed run.
  ASSERT_EQ(Run("convert " + sample + " --keywords kw.bin --db c.db --quiet").status, 0);
  // The clean-up after a failed start applies only to a database the run itself created. This one
  // was there before and has to be kept, and readable too.
  EXPECT_EQ(Run("convert " + sample + " --keywords empty.kw --db c.db").status, 5);
  EXPECT_TRUE(fs::exists(dir_.path() / "c.db"));
  EXPECT_EQ(Run("clients --db c.db").status, 0);
}

TEST_F(T3xferTest, ATemporaryFolderThatTakesNoFileIsToldBeforeAnythingIsWritten) {
  SampleKeywords();
  const std::string missing = (dir_.path() / "none").string();
  const std::string sample = "'" KXW_SOURCE_DIR "/examples/quillan.xtr' --keywords kw.bin";
  // The same cause gives 1 in convert and 9 in check. Each status belongs to its command, so the
  // two are kept side by side here.
  const struct {
    std::string args;
    int status;
  } cases[] = {{"convert " + sample + " --db c.db", 1}, {"check " + sample, 9}};
  for (const auto& c : cases) {
    // TMPDIR names a folder that does not exist. It is set for this one command only, and quoted
    // because the folder's path may hold characters that the shell treats specially.
    Result r = Run(c.args, "TMPDIR=" + kxtest::ShellQuoted(missing));
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_NE(
        r.err.find("cannot write temporary files in " + missing + ": No such file or directory"),
        std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir_.path() / "c.db"));
  }
}

TEST_F(T3xferTest, DatabaseOnAReadOnlyFileSystemIsReadAndNamedAsSuch) {
  // A private mount namespace with a small file system that is made read-only after a
  // conversion into it; not every machine lets a test do that.
  SampleKeywords();
  // Status 77 is the script's own sign that a mount was not allowed. The "&& echo name=0 || echo
  // name=$?" form prints each command's status and also keeps "set -e" from ending the script when
  // a command fails, which the last one is meant to do.
  const std::string script =
      "set -e; mkdir ro; mount -t tmpfs none ro || exit 77; "
      "'" T3XFER_PATH "' convert '" KXW_SOURCE_DIR
      "/examples/fernwick.xtr' --keywords kw.bin --db ro/c.db "
      "--year 2024 --quiet >/dev/null; "
      "mount -o remount,ro ro || exit 77; "
      "'" T3XFER_PATH
      "' clients --db ro/c.db >clients.txt 2>clients.err && echo clients=0 || echo clients=$?; "
      "'" T3XFER_PATH
      "' show --db ro/c.db 1 >show.txt 2>&1 && echo show=0 || echo show=$?; "
      "'" T3XFER_PATH "' convert '" KXW_SOURCE_DIR
      "/examples/fernwick.xtr' --keywords kw.bin --db ro/c.db "
      ">convert.txt 2>convert.err && echo convert=0 || echo convert=$?";
  Write("ro.sh", script);
  // unshare -m gives the shell a mount namespace of its own, so the small file system is not seen
  // outside it and goes away when the shell ends. The text files are written to the test's folder,
  // which stays writable.
  const Result ro = kxtest::RunShell("unshare -m sh ro.sh", dir_.path());
  if (ro.status == -1 || ro.status == 77 || ro.status == 1) {
    GTEST_SKIP() << "no private read-only mount here: " << ro.err;
  }
  const std::string& results = ro.out;
  EXPECT_NE(results.find("clients=0"), std::string::npos)
      << results << ReadFile(dir_.path() / "clients.err");
  EXPECT_NE(ReadFile(dir_.path() / "clients.txt").find("Harrowgate Family Trust"),
            std::string::npos);
  EXPECT_NE(results.find("show=0"), std::string::npos)
      << results << ReadFile(dir_.path() / "show.txt");
  EXPECT_NE(results.find("convert=5"), std::string::npos) << results;
  EXPECT_NE(ReadFile(dir_.path() / "convert.err").find("is on a read-only file system"),
            std::string::npos)
      << ReadFile(dir_.path() / "convert.err");
}

// Every entry of a folder with what it holds: a file's size and a hash of its bytes, where
// a link points.
std::map<std::string, std::string> FolderContents(const fs::path& folder) {
  // Only the folder's direct entries are recorded, keyed by name. A map does not depend on the
  // order in which the folder is read, and comparing two of them finds a file that was added,
  // removed or changed.
  std::map<std::string, std::string> contents;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::string& held = contents[entry.path().filename().string()];
    // Links have to be asked for first, because is_regular_file follows them and would describe
    // the target. Entries that are neither are not opened, so a FIFO in the folder does not block.
    if (entry.is_symlink()) {
      held = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      const std::string bytes = ReadFile(entry.path());
      held = std::to_string(bytes.size()) + " bytes, " +
             std::to_string(std::hash<std::string>{}(bytes));
    } else {
      held = "not a file";
    }
  }
  return contents;
}

// An output (a report, a built keyword file) that is, after links, one of the command's
// inputs or its database, or an existing file that holds a database, an extraction file
// or a keyword source table, is refused before anything is read or written, naming what
// it is: no file of the folder changes and none is made.
TEST_F(T3xferTest, OutputsNeverOverwriteInputsOrFilesOfTheUsers) {
  SampleKeywords();
  const fs::path dir = dir_.path();
  fs::copy_file(KXW_SOURCE_DIR "/examples/fernwick.xtr", dir / "a.xtr");
  ASSERT_EQ(Run("convert a.xtr --keywords kw.bin --db c.db --year 2024 --quiet").status, 0);
  fs::copy_file(dir / "c.db", dir / "clients.html");  // a database under a report's name
  fs::copy_file(dir / "a.xtr", dir / "old.csv");      // an extraction file likewise
  fs::copy_file(KXW_SOURCE_DIR "/examples/keywords.tsv", dir / "k.tsv");
  fs::copy_file(dir / "k.tsv", dir / "other.tsv");
  // The start of the write-ahead log of a database, with its latest changes.
  Write("gone.db-wal", std::string("\x37\x7f\x06\x82\0\x2d\xe2\x18", 8) + std::string(24, '\0'));
  // The text is "#{FW3 T3" and a line feed in UTF-16 after a byte-order mark, 2 + 9 * 2 = 20
  // bytes. The literal is broken before each 3, which would otherwise be taken into the octal
  // escape "\0" before it.
  Write("u16.csv",
        std::string("\xFF\xFE#\0{\0F\0W\0"
                    "3\0 \0T\0"
                    "3\0\n\0",
                    20));
  // This database is SQLite but has none of the tables t3xfer uses. The message for it says "an
  // SQLite database", not "a client database".
  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "plain.db").c_str(), &plain), SQLITE_OK);
  sqlite3_exec(plain, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
  sqlite3_close(plain);
  fs::create_symlink("a.xtr", dir / "to-extract.html");
  fs::create_symlink("c.db", dir / "to-db.json");
  // A hard link has no target to follow: kw-again.csv and kw.bin are two equal names of one file.
  // They can be recognised as the same only by the identity of the file, not by comparing paths.
  fs::create_hard_link(dir / "kw.bin", dir / "kw-again.csv");
  // The link points to a file that does not exist yet, so here there is no file identity to
  // compare and the resolved paths must decide. The case that uses it also spells the database as
  // sub/../new.db, for which the folder sub has to exist.
  fs::create_symlink("new.db", dir / "to-new.html");  // the database convert would create
  fs::create_directory(dir / "sub");
  struct Case {
    const char* args;
    int status;
    const char* message;
  };
  // The wording separates two rules. "it is the ..." means that the output is another file of the
  // same command line; "it holds ..." means that an existing file was recognised by its contents
  // although the command does not otherwise use it. A refused report gives status 5, a refused
  // keyword file 1.
  const Case cases[] = {
      {"check a.xtr --keywords kw.bin --db clients.html --report clients.html",
       5,
       "cannot write the report \"clients.html\": it is the database \"clients.html\""},
      {"convert a.xtr --keywords kw.bin --db c.db --report to-extract.html",
       5,
       "cannot write the report \"to-extract.html\": it is the extraction file \"a.xtr\""},
      {"convert a.xtr --keywords kw.bin --db c.db --report kw-again.csv",
       5,
       "cannot write the report \"kw-again.csv\": it is the keyword file \"kw.bin\""},
      {"convert a.xtr --keywords kw.bin --db sub/../new.db --report to-new.html",
       5,
       "cannot write the report \"to-new.html\": it is the database \"sub/../new.db\""},
      {"check a.xtr --keywords kw.bin --report to-db.json",
       5,
       "cannot write the report \"to-db.json\": it holds a client database, which no output "
       "overwrites"},
      {"convert a.xtr --keywords kw.bin --db c.db --report old.csv",
       5,
       "cannot write the report \"old.csv\": it holds an extraction file"},
      {"check a.xtr --keywords kw.bin --report u16.csv", 5, "it holds an extraction file"},
      {"keywords build k.tsv k.tsv",
       1,
       "cannot write the keyword file \"k.tsv\": it is the keyword source table \"k.tsv\""},
      {"keywords build k.tsv c.db", 1, "\"c.db\": it holds a client database"},
      {"keywords build k.tsv plain.db", 1, "\"plain.db\": it holds an SQLite database"},
      {"keywords build k.tsv other.tsv", 1, "\"other.tsv\": it holds a keyword source table"},
      {"keywords build k.tsv gone.db-wal",
       1,
       "\"gone.db-wal\": it holds a database's write-ahead log"},
  };
  // One snapshot serves all cases, so a change made by one of them also shows in those after it.
  const auto before = FolderContents(dir);
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one message: " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << c.args << ": " << r.out;
    EXPECT_EQ(FolderContents(dir), before) << c.args;
  }
  // An earlier report and an earlier keyword file are written over, as running again asks.
  for (int run = 0; run < 2; ++run) {
    // The clients of a.xtr are in c.db since the beginning of the test, so both rounds find them
    // already converted, which is status 0. The second round writes over the report and the
    // keyword file of the first and shows that contents of these kinds are not protected.
    const Result r = Run("convert a.xtr --keywords kw.bin --db c.db --year 2024 --report r.csv");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadFile(dir / "r.csv").find("already converted"), std::string::npos);
    EXPECT_EQ(Run("keywords build k.tsv rebuilt.kw").status, 0);
  }
}

// A directory, a FIFO or a device given for a file is refused by what it is before
// anything opens it, by every command that takes the file: a FIFO would wait for a
// writer without end, a device be read or written without end, a directory read as an
// empty file. Nothing is made beside it.
TEST_F(T3xferTest, PathsThatAreNotRegularFilesAreRefusedByWhatTheyAre) {
  SampleKeywords();
  const fs::path dir = dir_.path();
  fs::copy_file(KXW_SOURCE_DIR "/examples/fernwick.xtr", dir / "a.xtr");
  fs::copy_file(KXW_SOURCE_DIR "/examples/keywords.tsv", dir / "k.tsv");
  ASSERT_EQ(Run("convert a.xtr --keywords kw.bin --db c.db --year 2024 --quiet").status, 0);
  fs::create_directory(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Role {
    const char* args;  // @ stands for the path
    const char* role;
    int status;
  };
  // Each line has a single @, which is replaced by each of the three kinds of path, giving 14 * 3
  // = 42 runs. The role is the name by which the message must call the file. The same path is
  // refused with 5 as a keyword file that is read and with 1 in "keywords build".
  const Role roles[] = {
      {"convert a.xtr --keywords @ --db c.db", "keyword file", 5},
      {"check a.xtr --keywords @", "keyword file", 5},
      {"show --db c.db 1 --keywords @", "keyword file", 5},
      {"keywords show @", "keyword file", 5},
      {"convert a.xtr --keywords kw.bin --db @", "database", 5},
      {"check a.xtr --keywords kw.bin --db @", "database", 5},
      {"clients --db @", "database", 5},
      {"show --db @ 1", "database", 5},
      {"runs --db @", "database", 5},
      {"undo 1 --db @", "database", 5},
      {"convert a.xtr --keywords kw.bin --db c.db --report @", "report", 5},
      {"check a.xtr --keywords kw.bin --report @", "report", 5},
      {"keywords build @ out.kw", "keyword source table", 1},
      {"keywords build k.tsv @", "keyword file", 1},
  };
  const std::pair<const char*, const char*> kinds[] = {
      {"folder", "a directory"}, {"fifo", "a FIFO"}, {"/dev/null", "a character device"}};
  const auto before = FolderContents(dir);
  for (const Role& role : roles) {
    for (const auto& [path, kind] : kinds) {
      std::string args = role.args;
      args.replace(args.find('@'), 1, path);
      // Bounded, so that a command waiting on the FIFO fails instead of hanging the test.
      const Result r = kxtest::RunShell("timeout 30 '" T3XFER_PATH "' " + args, dir);
      EXPECT_EQ(r.status, role.status) << args << ": " << r.err;
      EXPECT_NE(r.err.find(std::string("t3xfer: ") + role.role + " \"" + path +
                           "\" is not a regular file (" + kind + ")\n"),
                std::string::npos)
          << args << ": " << r.err;
      // These are the endings SQLite adds to a database's name for its side files. For /dev/null
      // the names must be looked for in /dev and not in the test's folder, hence the question
      // whether the path is absolute.
      for (const char* beside : {"-journal", "-wal", "-shm"}) {
        const std::string made = path + std::string(beside);
        EXPECT_FALSE(fs::exists(fs::path(path).is_absolute() ? fs::path(made) : dir / made))
            << args;
      }
      EXPECT_EQ(FolderContents(dir), before) << args;
    }
  }
}

// A report that cannot be opened says why; one cut short by a full disk is told on
// standard error and in the exit status, also when clients were not stored either.
TEST_F(T3xferTest, ReportThatCannotBeWrittenWholeIsTold) {
  SampleKeywords();
  kxgen::Write({.package = kxgen::Package::Fernwick, .kind = kxgen::Kind::Mixed, .clients = 100},
               (dir_.path() / "mixed.xtr").string());
  for (const char* command : {"convert", "check"}) {
    // Convert and check both have to open the report before they do anything else that lasts: the
    // status is 5 and no database may have been made.
    const Result r = Run(std::string(command) +
                         " mixed.xtr --keywords kw.bin --db c.db --report /nonexistent/r.html");
    EXPECT_EQ(r.status, 5) << command;
    EXPECT_NE(
        r.err.find(
            "t3xfer: cannot write the report \"/nonexistent/r.html\": No such file or directory\n"),
        std::string::npos)
        << command << ": " << r.err;
    EXPECT_FALSE(fs::exists(dir_.path() / "c.db")) << command;
  }
  // The report on a small file system of its own that fills up, in a private mount
  // namespace (not every machine lets a test make one); the database has room.
  Write("full.sh",
        "set -e; mkdir small; mount -t tmpfs -o size=16k none small || exit 77; "
        "'" T3XFER_PATH
        "' convert mixed.xtr --keywords kw.bin --db c.db --year 2025 --quiet "
        "--report small/r.html >convert.out 2>convert.err && echo status=0 || echo status=$?; "
        "ls -l small/r.html >>convert.out");
  const Result full = kxtest::RunShell("unshare -m sh full.sh", dir_.path());
  if (full.status == -1 || full.status == 77 || full.status == 1)
    GTEST_SKIP() << "no private mount here: " << full.err;
  const std::string err = ReadFile(dir_.path() / "convert.err");
  // Status 8 is expected although blocks that were not stored would by themselves give 6: the
  // incomplete report takes precedence.
  EXPECT_NE(full.out.find("status=8"), std::string::npos) << full.out << err;
  EXPECT_NE(err.find("t3xfer: the report \"small/r.html\" could not be written whole: No space "
                     "left on device; it ends where writing failed\n"),
            std::string::npos)
      << err;
  // The summary still tells what became of the clients.
  EXPECT_NE(ReadFile(dir_.path() / "convert.out").find(" clients merged, "), std::string::npos);
}

// A database in a folder the user may not write (mode 555, or another owner's) is read by
// the commands that only read it; SQLite cannot make its -wal and -shm files there. Root
// may write any folder, so a test run as root runs the commands as the user nobody.
TEST_F(T3xferTest, DatabaseInAFolderTheUserCannotWriteIsRead) {
  SampleKeywords();
  const fs::path dir = dir_.path();
  fs::create_directory(dir / "closed");
  ASSERT_EQ(Run("convert '" KXW_SOURCE_DIR
                "/examples/fernwick.xtr' --keywords kw.bin --db closed/c.db --year 2024 --quiet")
                .status,
            0);
  // 65534 is the usual number of the user nobody. The groups are cleared as well, since rights
  // that come from root's groups could still open the folder.
  const std::string asUser =
      geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  // These add up to mode 0744, and searchable below to 0755. Without the owner's execute bit the
  // files get 0644, and without the owner's write bit the folder gets 0555. On a folder the
  // execute bit is the right to reach what is in it, which is why the test's folder needs it for
  // nobody too.
  const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;
  const auto searchable = readable | fs::perms::group_exec | fs::perms::others_exec;
  fs::permissions(dir, searchable);
  fs::permissions(dir / "kw.bin", readable & ~fs::perms::owner_exec);
  fs::permissions(dir / "closed" / "c.db", readable & ~fs::perms::owner_exec);
  // The program itself may lie where nobody cannot reach it. This trial run tells that apart from
  // a failure of the commands under test.
  if (!asUser.empty() && kxtest::RunShell(asUser + "'" T3XFER_PATH "' --version", dir).status != 0)
    GTEST_SKIP() << "cannot run t3xfer as the user nobody here";
  // The folder is closed only after the database is in it and has its mode; converting into it
  // would not be possible any more.
  fs::permissions(dir / "closed", searchable & ~fs::perms::owner_write);
  struct Case {
    const char* args;
    int status;
    const char* shows;
  };
  // Check ends with 1 here because the clients of the file are already in the database, and it
  // shows that by reading it. That status is the expected result and no sign of trouble with the
  // folder.
  const Case cases[] = {
      {"clients --db closed/c.db", 0, "Harrowgate Family Trust"},
      {"show --db closed/c.db 1", 0, "client 1, year 2024"},
      {"runs --db closed/c.db", 0, "finished"},
      {"check '" KXW_SOURCE_DIR
       "/examples/fernwick.xtr' --keywords kw.bin --db closed/c.db --year 2024",
       1,
       "already converted"},
  };
  auto runAll = [&](const char* when) {
    for (const Case& c : cases) {
      const Result r = kxtest::RunShell(asUser + "'" T3XFER_PATH "' " + c.args, dir);
      EXPECT_EQ(r.status, c.status) << when << ": " << c.args << ": " << r.err;
      EXPECT_NE(r.out.find(c.shows), std::string::npos) << when << ": " << c.args << ": " << r.out;
    }
  };
  runAll("no other program has it open");
  // The folder holds one entry, the database. No side file was left behind, neither by the
  // conversion nor by the commands just run.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "closed"), fs::directory_iterator()), 1);
  // While a writer has it open, its -wal and -shm files beside it (made before the folder
  // was closed), they are read as they are.
  fs::permissions(dir / "closed", searchable);
  sqlite3* writer = nullptr;
  // The connection is opened in the test's own process and kept until the commands have run a
  // second time.
  ASSERT_EQ(sqlite3_open((dir / "closed" / "c.db").c_str(), &writer), SQLITE_OK);
  // BEGIN alone does not touch the file; the SELECT after it does, and it leaves a read
  // transaction open. The assertion on c.db-shm below confirms that the side files exist, without
  // which the second round would repeat the first.
  ASSERT_EQ(sqlite3_exec(
                writer, "BEGIN; SELECT count(*) FROM client_directory", nullptr, nullptr, nullptr),
            SQLITE_OK);
  fs::permissions(dir / "closed", searchable & ~fs::perms::owner_write);
  ASSERT_TRUE(fs::exists(dir / "closed" / "c.db-shm"));
  runAll("a writer has it open");
  sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
  // The folder is made writable before the connection closes, because SQLite removes the -wal and
  // -shm files when the last connection goes.
  fs::permissions(dir / "closed", searchable);
  sqlite3_close(writer);
}

TEST_F(T3xferTest, MissingKeywordFileIsReportedBeforeTheRun) {
  Write("one.xtr", "#{FW3 T3 extract 2024.2 V2024\n####\n");
  // The extraction file has a header that convert accepts, so the missing keyword file is the only
  // cause. Standard output stays empty, which shows that no run was started or summed up.
  Result r = Run("convert one.xtr --keywords none.bin --db c.db");
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.err.find("cannot open keyword file \"none.bin\""), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
  EXPECT_FALSE(fs::exists(dir_.path() / "c.db"));
}

TEST_F(T3xferTest, ShowDecodesAStoredClient) {
  // The vector is the fixed record, all zero, into which single fields are set; the items of the
  // client image are appended behind it. The fixed part must keep its full size, as the image
  // begins where it ends.
  std::vector<unsigned char> perm(FixedRec::kSize, 0);
  // Setting one byte is enough for 42, since the rest of the vector is zero. An account above 255
  // would need more bytes set.
  perm[FixedRec::kAccount] = 42;
  // The name is filled up with spaces over its whole width, and show is expected to print it
  // without them. "SMITH TRUST" has the 11 characters that are copied.
  std::memset(perm.data() + FixedRec::kName, ' ', FixedRec::kNameWidth);
  std::memcpy(perm.data() + FixedRec::kName, "SMITH TRUST", 11);
  kxwhost::PutLE16(perm.data(), FixedRec::kTag, kxwhost::kRecordTag);
  perm[FixedRec::kCode] = '2';
  // The four items are the begin of a Column, two values in it and its end. Their texts have 5 + 1
  // + 2 + 0 = 8 characters, and show is expected to report 20 bytes, so the items take 12 bytes
  // besides their texts.
  for (const auto& [keyword, text] :
       std::vector<std::pair<int, std::string>>{{kxwhost::ImageItem::kColumnBegin, "30268"},
                                                {30268, "1"},
                                                {30272, "5^"},
                                                {kxwhost::ImageItem::kColumnEnd, ""}})
    kxwhost::AppendImageItem(&perm, keyword, text);
  // The directory gets an empty name, so the name that show prints can only come from the fixed
  // record.
  StoreClient(42, 2023, perm, "");
  Write("kw.tsv", "30268\t30268\t7\t0\t0\tBeneficiary\n30272\t30268\t4\t0\t0\tAmount\n");
  ASSERT_EQ(Run("keywords build kw.tsv kw.bin").status, 0);

  Result text = Run("show --db c.db 42 --keywords kw.bin");
  ASSERT_EQ(text.status, 0) << text.err;
  for (const char* line : {"client 42, year 2023\n",
                           "  account      42\n",
                           "  name         SMITH TRUST\n",
                           "  record_tag   3535\n",
                           "  code         2\n",
                           "client image, 20 bytes, 4 items\n",
                           "  Column 30268 Beneficiary\n",
                           "    30272 Amount: \"5^\"\n",
                           "  end of Column\n"}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "in\n" << text.out;
  }
  // Without --keywords the items have their numbers and texts but no names. "closed":true reports
  // that the item ending the Column was found.
  Result json = Run("show --db c.db 42 --year 2023 --json");
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(
      json.out.find(
          "\"image\":[{\"column\":\"30268\",\"closed\":true,\"items\":[{\"keyword\":30268,\"text\":\"1\"},"
          "{\"keyword\":30272,\"text\":\"5^\"}]}]}"),
      std::string::npos)
      << json.out;

  // The three refusals differ: an unknown client and a client without that year give 1, with the
  // years it does have, while a database that is missing gives 5 and is not created by the attempt
  // to read it.
  EXPECT_EQ(Run("show --db c.db 43").status, 1);
  Result otherYear = Run("show --db c.db 42 --year 2024");
  EXPECT_EQ(otherYear.status, 1);
  EXPECT_NE(
      otherYear.err.find("client 42 has no family file of 2024 in \"c.db\" (its years: 2023)"),
      std::string::npos)
      << otherYear.err;
  EXPECT_EQ(Run("show --db missing.db 42").status, 5);
  EXPECT_FALSE(fs::exists(dir_.path() / "missing.db"));
}

// A name and an image text holding a line feed and terminal control sequences, as a
// damaged or hostile database may: clients and show print them as text.
TEST_F(T3xferTest, TextsOfTheDatabaseAreShownWithTheirControlCharactersVisible) {
  // No padding is added after the name, so the zero bytes that follow it mark its end. The
  // directory name is empty again and the text shown comes from this record.
  std::vector<unsigned char> perm(FixedRec::kSize, 0);
  const std::string name = "Two\nLines\x1b[2J\x7f";
  std::memcpy(perm.data() + FixedRec::kName, name.data(), name.size());
  kxwhost::AppendImageItem(&perm, 30272, "5\x1b]0;t\x07^");
  StoreClient(7, 2024, perm, "");
  // The two settings choose different output encodings, UTF-8 and the stored bytes. Control
  // characters must be made visible in both, so neither way of writing the text may pass them
  // through.
  for (const char* env : {"LC_ALL=C.UTF-8", "LC_ALL=fr_CA.ISO-8859-1"}) {
    const Result list = Run("clients --db c.db", env);
    const Result show = Run("show --db c.db 7", env);
    ASSERT_EQ(list.status, 0) << list.err;
    ASSERT_EQ(show.status, 0) << show.err;
    // The line feed in the name has to come out as a backslash and an n. A real one would split
    // the row, and the part after it could be taken for another client.
    EXPECT_NE(list.out.find("      7  Two\\nLines\\x1b[2J\\x7f  "), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find_first_of("\x1b\x7f"), std::string::npos) << list.out;
    EXPECT_NE(show.out.find("  name         Two\\nLines\\x1b[2J\\x7f\n"), std::string::npos)
        << show.out;
    EXPECT_NE(show.out.find("  30272: \"5\\x1b]0;t\\x07^\"\n"), std::string::npos) << show.out;
    EXPECT_EQ(show.out.find_first_of("\x1b\x07\x7f"), std::string::npos) << show.out;
  }
}

// A damaged stored image of 18,000 Columns nested one in the other: show prints it as
// far as the nesting bound, says where it stopped, and its output stays small.
TEST_F(T3xferTest, ShowOfADeeplyNestedImageStopsWithANote) {
  std::vector<unsigned char> perm(FixedRec::kSize, 0);
  // Only begin items are written and no end item, so each Column lies inside the one before it.
  // That is 18,000 levels against a bound of 32.
  for (int i = 0; i < 18000; ++i)
    kxwhost::AppendImageItem(&perm, kxwhost::ImageItem::kColumnBegin, "1");
  StoreClient(5, 2024, perm, "DEEP");
  for (const char* json : {"", " --json"}) {
    Result r = Run(std::string("show --db c.db 5") + json);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("would be nested deeper than 32 levels"), std::string::npos) << r.out;
    // With an indent that grows by level, printing all of it would take far more room than the
    // stored record. Staying below the record's own size shows that the output ends at the bound,
    // in text and in JSON.
    EXPECT_LT(r.out.size(), perm.size());
  }
}

TEST_F(T3xferTest, ClientsListTheFullNameOfTheFixedRecord) {
  const std::string full =
      "THE ESTATE OF MARIE-\xC9"
      "LISE TREMBLAY TRUST";  // longer than the directory keeps
  std::vector<unsigned char> perm(FixedRec::kSize, 0);
  std::memset(perm.data() + FixedRec::kName, ' ', FixedRec::kNameWidth);
  std::memcpy(perm.data() + FixedRec::kName, full.data(), full.size());
  // The first 20 bytes are "THE ESTATE OF MARIE-", which is what the directory keeps. If the
  // listing showed this it would have used the directory, where the fixed record has the full 40
  // characters.
  StoreClient(1, 2024, perm, full.substr(0, 20));
  // Clients 2 and 3 cover the two ways in which the fixed record gives no name: a record too short
  // to have one, and one whose name is blank. In both the directory's name is shown.
  StoreClient(2, 2024, std::vector<unsigned char>(20, 0), "SHORT RECORD TRUST");  // no fixed record
  StoreClient(3,
              2024,
              std::vector<unsigned char>(FixedRec::kSize, 0),
              "NO FIXED NAME");  // blank fixed name

  // Stored as Windows-1252; shown as UTF-8 in a UTF-8 (or unset) locale, with the
  // columns aligned by characters, and as stored in any other.
  const std::string utf8 =
      "THE ESTATE OF MARIE-\xC3\x89"
      "LISE TREMBLAY TRUST";
  // Settings present but empty count as unset, which is the second entry; it expects UTF-8 like
  // the first.
  for (const char* env : {"LC_ALL=C.UTF-8", "LC_ALL= LC_CTYPE= LANG=", "LC_ALL=fr_CA.ISO-8859-1"}) {
    Result list = Run("clients --db c.db", env);
    ASSERT_EQ(list.status, 0) << list.err;
    const std::string& name = std::string(env).find("ISO") != std::string::npos ? full : utf8;
    EXPECT_NE(list.out.find("      1  " + name + "  "), std::string::npos) << env << "\n"
                                                                           << list.out;
    // The column is as wide as the longest name, 40 characters, so the 18 of "SHORT RECORD TRUST"
    // are followed by 22 spaces. The padding is the same in each locale although the long name
    // takes 41 bytes in UTF-8; a width counted in bytes would be one too many there.
    EXPECT_NE(
        list.out.find("      2  SHORT RECORD TRUST" + std::string(full.size() - 18, ' ') + "  "),
        std::string::npos)
        << env << "\n"
        << list.out;
    EXPECT_NE(list.out.find("      3  NO FIXED NAME "), std::string::npos) << list.out;
  }
  // JSON is written as UTF-8 whatever the locale, so it is asked for under LC_ALL=C, where the
  // plain listing would give the stored bytes.
  Result clientsJson = Run("clients --db c.db --json", "LC_ALL=C");
  ASSERT_EQ(clientsJson.status, 0) << clientsJson.err;
  EXPECT_EQ(clientsJson.out.rfind(
                "[{\"account\":1,\"name\":\"" + utf8 + "\",\"stamp\":7,\"years\":[2024]},", 0),
            0u)
      << clientsJson.out;
  EXPECT_NE(clientsJson.out.find(
                "{\"account\":3,\"name\":\"NO FIXED NAME\",\"stamp\":7,\"years\":[2024]}]\n"),
            std::string::npos)
      << clientsJson.out;

  EXPECT_NE(Run("show --db c.db 1", "LC_ALL=en_CA.UTF-8").out.find("  name         " + utf8 + "\n"),
            std::string::npos);
  // The JSON of show carries the name as UTF-8.
  Result json = Run("show --db c.db 1 --json");
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"name\":\"THE ESTATE OF MARIE-\xC3\x89"
                          "LISE TREMBLAY TRUST\""),
            std::string::npos)
      << json.out;
}

}  // namespace
