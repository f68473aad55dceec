// t3xfer's command line: usage errors, the numbers options take, every command's help
// with its exit statuses, the manual page's synopsis, and listings that cannot be
// written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <set>
#include <sstream>

#include "CommandFixture_test.h"

namespace t3xfertest {
namespace {

using testing::HasSubstr;

// Neither x.xtr nor kw.bin is made here, so status 2 rather than a file's refusal shows that the
// arguments are judged before any file is opened. Usage goes to standard error and standard output
// stays empty, so a script that reads the listing gets no stray text.
TEST_F(T3xferTest, BadCommandLinesGiveUsageAndStatusTwo) {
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
    EXPECT_THAT(r.err, HasSubstr("usage: t3xfer")) << line;
    EXPECT_TRUE(r.out.empty()) << line;
  }
  // Many of the lines name c.db; a refused command line must not leave a new database behind.
  EXPECT_FALSE(fs::exists(dir_.path() / "c.db"));
}

// Numbers that cannot be meant are refused, by convert and check alike, with what was
// given and what would be taken.
TEST_F(T3xferTest, NumbersThatCannotBeMeantAreRefused) {
  // Options are appended to an otherwise complete command line, so the number is the one thing to
  // refuse.
  struct Case {
    const char* options;
    const char* message;
  };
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
      // The check command reads neither --max-clients nor --busy-timeout, so those two rows run
      // with convert alone: nine rows give nine runs of convert and seven of check.
      const bool convertOnly = std::strstr(c.options, "--max") || std::strstr(c.options, "--busy");
      if (convertOnly && std::string(command) == "check") continue;
      const Result r =
          Run(std::string(command) + " x.xtr --keywords kw.bin --db c.db " + c.options);
      EXPECT_EQ(r.status, 2) << command << " " << c.options;
      // The prefix and the closing newline are part of the match, so words added after the refused
      // value would fail it too.
      EXPECT_THAT(r.err, HasSubstr(std::string("t3xfer: ") + c.message + "\n"))
          << command << " " << c.options;
    }
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "c.db"));
}

TEST_F(T3xferTest, ConvertHelpTellsItsExitStatuses) {
  Result r = Run("convert --help");
  ASSERT_EQ(r.status, 0);
  // The leading newline and two spaces tie each status to the start of its own line, so a number
  // inside another sentence cannot match.
  for (const char* line : {"Exit status:\n",
                           "\n  0    every client block of the file was stored",
                           "\n  2    bad command line\n",
                           "\n  3    the extraction file is unusable",
                           "\n  5    the database, the keyword file or the report file was refused",
                           "\n  6    some client blocks were not stored",
                           "\n  8    the report could not be written whole",
                           "\n  128+N  stopped by signal N"}) {
    EXPECT_THAT(r.out, HasSubstr(line)) << line;
  }
}

TEST_F(T3xferTest, EveryCommandHasHelpWithItsExitStatuses) {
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
    // With 0 as its last position, rfind looks at the start of the text alone, which makes this a
    // prefix test.
    EXPECT_EQ(r.out.rfind(std::string("usage: t3xfer ") + name + " ", 0), 0u) << r.out;
    const size_t exits = r.out.find("\nExit status:");
    // Must stop the test here: substr below throws when given npos.
    ASSERT_NE(exits, std::string::npos) << name << ":\n" << r.out;
    // Folding each run of white space into one space frees the check from columns and line breaks:
    // "\n  2    bad command line" becomes " 2 bad command line". Cutting at the heading first
    // keeps numbers in the options' text from matching.
    const std::string statuses = std::regex_replace(r.out.substr(exits), std::regex(R"(\s+)"), " ");
    EXPECT_THAT(statuses, HasSubstr(" 0 ")) << name;
    EXPECT_THAT(statuses, HasSubstr(" 2 bad command line")) << name;
  }
  // The bare group name is a usage error, but with --help it succeeds and gives the usage of both
  // its commands.
  Result group = Run("keywords --help");
  EXPECT_EQ(group.status, 0);
  EXPECT_EQ(
      group.out.rfind(
          "usage: t3xfer keywords build SRC.tsv OUT\nusage: t3xfer keywords show KWFILE\n", 0),
      0u)
      << group.out;
  Result all = Run("--help");
  EXPECT_EQ(all.status, 0);
  EXPECT_THAT(all.out, HasSubstr("t3xfer keywords show KWFILE"));
}

// The text roff sets for one line of the manual page's synopsis: ".B"/".I" join their
// words with spaces, ".RB"/".IR" and the like join them without.
std::string RoffText(const std::string& line) {
  // A line without a space gives npos, which min turns into the line's length, so substr yields an
  // empty text instead of throwing.
  const size_t space = std::min(line.find(' '), line.size());
  // The first word is dropped as the macro's name, so every line passed in must start with one.
  // ".B t3xfer count" has its space at 2 and gives "t3xfer count"; ".RB [ x ]" has it at 3 and
  // gives "[x]".
  const bool alternating = space == 3;  // a macro of two fonts: ".RB", ".IR", ...
  std::istringstream words(line.substr(space));
  std::string text, word;
  while (words >> word) {
    if (!text.empty() && !alternating) text += ' ';
    text += word;
  }
  return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

// One space between words and none around "|", so that layouts compare by their words.
std::string Words(const std::string& text) {
  // The inner replacement runs first and leaves at most one space on either side of a bar, which
  // is all the outer pattern removes: "a  |  b" becomes "a | b", then "a|b".
  return std::regex_replace(
      std::regex_replace(text, std::regex(R"(\s+)"), " "), std::regex(R"( ?\| ?)"), "|");
}

// Every command's synopsis in the manual page has the words of the command's own usage.
TEST_F(T3xferTest, ManualPageSynopsisIsTheCommandsOwn) {
  std::set<std::string> usages;
  std::string usage;
  for (const std::string& line : LinesOf(Run("--help").out + "\n")) {
    // A usage is stored once the next one starts or a line beginning with a quote ends the
    // listing; lines between are its continuation.
    if (line.rfind("  t3xfer ", 0) == 0 || line.rfind("'", 0) == 0) {
      if (!usage.empty()) usages.insert(Words(usage));
      usage = line.rfind("  t3xfer ", 0) == 0 ? line : "";
    } else if (!usage.empty()) {
      usage += " " + line;
    }
  }
  const std::string page = ReadFile(KXW_SOURCE_DIR "/host/t3xfer/t3xfer.1");
  const size_t from = page.find(".SH SYNOPSIS\n"), to = page.find(".SH DESCRIPTION\n");
  // A page without the SYNOPSIS heading makes from npos, which is less than nothing, so the test
  // ends before substr could throw.
  ASSERT_LT(from, to);
  std::set<std::string> manual;
  std::string entry;
  for (const std::string& line : LinesOf(page.substr(from, to - from))) {
    // The text stops before the DESCRIPTION heading, so a command's entry is taken only if a .br
    // follows it.
    if (line == ".br" || line.rfind(".SH", 0) == 0) {
      // An entry with a bracket right after the program's name has no command and is left out. The
      // two spaces added match the indent of the help listing, which Words folds to one.
      if (entry.rfind("t3xfer [", 0) != 0 && !entry.empty()) manual.insert(Words("  " + entry));
      entry.clear();
    } else {
      entry += (entry.empty() ? "" : " ") + RoffText(line);
    }
  }
  // Without this count, two empty sets would compare equal and the test would pass with nothing
  // read.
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
  // Each write to /dev/full fails as on a full disk. The keywords listing needs the kw.bin built
  // just above, or it would fail for another reason.
  for (const char* args : {"--help", "keywords show kw.bin", "--version"}) {
    const Result lost =
        kxtest::RunShell("'" T3XFER_PATH "' " + std::string(args) + " >/dev/full", dir_.path());
    EXPECT_EQ(lost.status, 1) << args;
    EXPECT_THAT(lost.err,
                HasSubstr("t3xfer: cannot write standard output: No space left on device"))
        << args;
  }
}

}  // namespace
}  // namespace t3xfertest
