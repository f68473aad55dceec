// The texts check and convert tell: UTF-8 names and input, file names as given, truncated
// fields named, and control sequences shown as text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "CheckFixture_test.h"
#include "ExtractFixture.h"
#include "extract/XferProg.h"

namespace checktest {
namespace {

using testing::HasSubstr;

using kx::kXferTypeFernwick;

TEST_F(CheckTest, Utf8NamesAreConvertedOrWarnedOf) {
  const kxtest::FieldMap client = {
      {1028, "A1"}, {1031, "D\xC3\xA9penses \xE4\xB8\xAD"}, {1032, "31-12-2023"}};
  dir_.Write("utf8.xtr", kxtest::ExtractFile(kXferTypeFernwick, {client}));
  Result r = Run("check utf8.xtr --keywords kw.bin --year 2024");
  EXPECT_EQ(r.status, 3);
  EXPECT_THAT(r.err, HasSubstr("is UTF-8 (2 multi-byte characters, the first on line "));
  r = Run("check utf8.xtr --keywords kw.bin --year 2024 --input-encoding utf-8");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(
      r.out,
      HasSubstr(
          "\"D\xC3\xA9penses ?\", year 2023: would be stored as account 1\n  warning: line "));
  EXPECT_THAT(r.out, HasSubstr(": U+4E2D has no Windows-1252 form, written as '?'\n"));
  r = Run("check utf8.xtr --keywords kw.bin --year 2024 --input-encoding windows-1252");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.out, HasSubstr("warning: text looks like UTF-8 (2 multi-byte characters)"));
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
  EXPECT_THAT(r.out, HasSubstr("in use in \"b\xC3\xA2se.db\" (1)"));
  const std::string json = ReadFile(dir_.path() / "r.json");
  EXPECT_THAT(json,
              HasSubstr("\"extract_file\": \"Donn\xC3\xA9"
                        "es.xtr\", \"database\": \"b\xC3\xA2se.db\""));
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
  EXPECT_THAT(check.out, HasSubstr("\n  " + told));
  const std::string json = ReadFile(dir_.path() / "r.json");
  EXPECT_THAT(json, HasSubstr("\"Data truncated in RawField\", \"warning: field 1031 (line "));
  const Result convert = Run("convert long.xtr --keywords kw.bin --db c.db --year 2024");
  EXPECT_EQ(convert.status, 0) << convert.err;
  const std::string label = "client 1, LONG1, Estate of " + std::string(29, 'W') + "\xE2\x80\xA6: ";
  EXPECT_THAT(convert.out,
              HasSubstr(label + "Data truncated in RawField\n" + label +
                        told.substr(told.find("warning"))));
}

TEST_F(CheckTest, ConvertTakesUtf8OnlyWhenTold) {
  const kxtest::FieldMap client = {
      {1028, "A1"}, {1031, "D\xC3\xA9penses \xE4\xB8\xAD"}, {1032, "31-12-2023"}};
  dir_.Write("utf8.xtr", kxtest::ExtractFile(kXferTypeFernwick, {client}));
  Result r = Run("convert utf8.xtr --keywords kw.bin --db c.db --year 2024 --quiet");
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_THAT(r.err, HasSubstr("--input-encoding utf-8"));
  EXPECT_FALSE(fs::exists(dir_.path() / "c.db"));
  r = Run(
      "convert utf8.xtr --keywords kw.bin --db c.db --year 2024 --quiet --input-encoding utf-8 --report r.json");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_THAT(
      r.err,
      HasSubstr(
          "t3xfer: \"utf8.xtr\" converted to Windows-1252: 1 characters without a Windows-1252 form "
          "written as '?', 0 bytes of no character kept as they are\nt3xfer: line "));
  const std::string json = ReadFile(dir_.path() / "r.json");
  EXPECT_THAT(json, HasSubstr("\"name\": \"D\xC3\xA9penses ?\""));
  EXPECT_THAT(json, HasSubstr("U+4E2D has no Windows-1252 form, written as '?'"));
  r = Run("clients --db c.db --json");
  EXPECT_THAT(r.out, HasSubstr("D\xC3\xA9penses ?"));
  for (const fs::directory_entry& e : fs::directory_iterator(dir_.path())) {
    EXPECT_EQ(e.path().filename().string().rfind("t3xfer-input-", 0), std::string::npos)
        << "left behind";
  }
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
      EXPECT_THAT(said, HasSubstr(text)) << step.args << ": " << text;
  }
  for (const char* report : {"r.html", "r.csv", "r.json"}) {
    const std::string text = ReadFile(dir_.path() / report);
    EXPECT_EQ(text.find_first_of("\x1b\x07\x7f"), std::string::npos) << report;
    const std::string expected =
        std::string(report) == "r.json" ? "\"Evil\\u001b[2J\\u001b]0;t\\u0007Trust\\u007f\"" : name;
    EXPECT_THAT(text, HasSubstr(expected)) << report << ": " << text.substr(0, 3000);
  }
}

}  // namespace
}  // namespace checktest
