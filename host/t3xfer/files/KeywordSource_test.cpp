/*
 * Checks the keyword table parser on text in memory, then the keyword files built from tables on
 * disk. The parser tests cover recognition, sorting, names and the exact wording of refusals. The
 * file tests build a small table, compare its bytes with the expected layout, and read it back
 * through ReadKeywordFile. The damage tests start from a file built the same way and change or cut
 * its bytes, so they depend on the section layout and on the header and directory sizes they spell
 * out.
 */
#include "files/KeywordSource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "TempDir.h"
#include "kxwhost/Formats.h"
#include "kxwkw/SysFileIn.h"

namespace t3xfer {
namespace {

using testing::HasSubstr;

namespace fs = std::filesystem;

// A table is told from the files that may stand where one is written: an earlier report,
// a listing, text of another kind.
TEST(KeywordSourceTest, TablesAreToldFromOtherTexts) {
  // The second text has no tab in its comment, so its data line decides, CRLF included. The
  // report, the HTML and the JSON fail because their first column is no number; "# notes" has no
  // tab either, so the line after it is tried and fails.
  const std::pair<const char*, bool> texts[] = {
      {"# keyword\tgroup\tvalue_type\tdata_type\tclass\tname\n", true},  // the heading alone
      {"# a table\n\n30138\t30138\t7\t0\t0\tBeneficiary\r\n", true},
      {"30138\t30138\t7\t0\t0\n", true},
      {"block,account,source_account,name,year,status,reason,lines\r\n1,1,A,B,2024,stored,,\r\n",
       false},
      {"<!DOCTYPE html>\n<html>\n", false},
      {"{\"run\":{\"command\":\"check\"}}\n", false},
      {"# notes\nnothing here\n", false},
      {"30138\tx\t7\t0\t0\n", false},
      {"", false},
  };
  for (const auto& [text, table] : texts) {
    std::istringstream in(text);
    EXPECT_EQ(LooksLikeKeywordSource(in), table) << text;
  }
}

// The rows are out of order and mix LF with CRLF, a blank line, both ends of the class range and a
// padded " 5 ". The tab inside a name must survive, while the carriage return after one must not.
TEST(KeywordSourceTest, ParsesSortsAndKeepsNames) {
  std::istringstream in(
      "# keyword\tgroup\tvalue_type\tdata_type\tclass\tname\n"
      "30217\t30139\t1\t0\t0\tBeneficiary name\r\n"
      "\n"
      "30138\t30138\t7\t0\t0\tName\twith tab\n"
      "-32768\t0\t-1\t13\t255\n"
      " 5 \t0\t4\t2\t2\t\n");
  KeywordFile file;
  std::string error;
  ASSERT_TRUE(ParseKeywordSource(in, &file, &error)) << error;
  ASSERT_EQ(file.records.size(), 4u);
  EXPECT_EQ(file.records[0].keyword, -32768);
  EXPECT_EQ(file.records[0].valueType, -1);
  EXPECT_EQ(file.records[0].cls, 255);
  EXPECT_EQ(file.records[1].keyword, 5);
  EXPECT_EQ(file.records[2].keyword, 30138);
  EXPECT_EQ(file.records[3].group, 30139);
  EXPECT_EQ(file.names.at(30217), "Beneficiary name");
  EXPECT_EQ(file.names.at(30138), "Name\twith tab");
  // The row for 5 ends in a tab with nothing after it: an empty name makes no entry, just like a
  // missing column.
  EXPECT_EQ(file.names.count(5), 0u);
}

TEST(KeywordSourceTest, BadLinesAreRefusedWithTheirNumber) {
  struct Case {
    const char* line;
    const char* error;
  };
  // Each error is the start of the expected message, so the data_type case can leave out the range
  // that follows. The number of twenty digits overflows long, while 32768 and 256 fit it and fail
  // on the column's own bounds.
  const Case cases[] = {
      {"30138\t30138\t7\t0", "line 3: missing column class"},
      {"30138", "line 3: missing column group"},
      {"30138\t30138\tseven\t0\t0", "line 3: value_type \"seven\" is not a whole number"},
      {"30138\t30138\t7x\t0\t0", "line 3: value_type \"7x\" is not a whole number"},
      {"32768\t0\t1\t0\t0", "line 3: keyword 32768 is out of range (-32768 to 32767)"},
      {"1\t0\t1\t99999999999999999999\t0",
       "line 3: data_type 99999999999999999999 is out of range"},
      {"1\t0\t1\t0\t256", "line 3: class 256 is out of range (0 to 255)"},
      {"1\t0\t1\t0\t-1", "line 3: class -1 is out of range (0 to 255)"},
      {"10\t0\t1\t0\t0", "line 3: keyword 10 repeats line 2"},
  };
  for (const Case& c : cases) {
    std::istringstream in(std::string("# header\n10\t0\t1\t0\t0\tTen\n") + c.line +
                          "\n20\t0\t1\t0\t0\n");
    KeywordFile file;
    std::string error;
    EXPECT_FALSE(ParseKeywordSource(in, &file, &error)) << c.line;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error;
  }
}

class KeywordFileTest : public testing::Test {
 protected:
  // Each test gets its own fixture and so its own folder, which lets a test count the files left
  // in it.
  kxtest::TempDir dir_;
};

TEST_F(KeywordFileTest, BuiltFileHoldsTheRecordsAtTheirOffsets) {
  std::string src =
      dir_.Write("kw.tsv", "30272\t30268\t4\t0\t0\tAmount\n-2\t-2\t7\t13\t2\tNegative\n");
  std::string out = (dir_.path() / "kw.bin").string();
  std::string error;
  ASSERT_TRUE(BuildKeywordFile(src, out, &error)) << error;

  SysFileIn in;
  ASSERT_TRUE(in.Init(out.c_str(), kxwhost::kKeywordSectionFile, 0, 0, 0));
  ASSERT_TRUE(in.OpenSectionRead(kxwhost::kKeywordRecordSection));
  // Room for exactly 2 + 2 * 14 = 30 bytes, the count and two records.
  unsigned char bytes[kxwhost::kKeywordCountSize + 2 * kxwhost::KeywordRec::kSize];
  ASSERT_TRUE(in.Read(bytes, sizeof bytes));
  // One byte more must fail: the section ends right after its last record.
  EXPECT_FALSE(in.Read(bytes, 1));
  // Little-endian throughout: -2 is 0xFFFE, stored FE FF, and 30272 is 0x7640, stored 40 76.
  // Within a record the keyword is at byte 0, the group at 2, the value type at 6, the data type
  // at 8 and the class at 12; the words at 4 and 10 are 0.
  const unsigned char expected[] = {
      2,    0,                                                // count
      0xFE, 0xFF, 0xFE, 0xFF, 0, 0, 7, 0, 13, 0, 0, 0, 2, 0,  // -2 sorts first
      0x40, 0x76, 0x3C, 0x76, 0, 0, 4, 0, 0,  0, 0, 0, 0, 0,  // 30272, group 30268
  };
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + sizeof bytes),
            std::vector<unsigned char>(expected, expected + sizeof expected));

  // Reading the file back also covers section 2, which the byte comparison does not touch.
  KeywordFile file;
  ASSERT_TRUE(ReadKeywordFile(out, &file, &error)) << error;
  ASSERT_EQ(file.records.size(), 2u);
  EXPECT_EQ(file.records[1].keyword, 30272);
  EXPECT_EQ(file.names.at(-2), "Negative");
  EXPECT_EQ(file.names.at(30272), "Amount");
}

TEST_F(KeywordFileTest, BadTableWritesNoOutput) {
  std::string out = (dir_.path() / "kw.bin").string();
  std::string error;
  EXPECT_FALSE(
      BuildKeywordFile(dir_.Write("bad.tsv", "1\t0\t1\t0\t0\n1\t0\t1\t0\t0\n"), out, &error));
  EXPECT_THAT(error, HasSubstr("bad.tsv: line 2: keyword 1 repeats line 1"));
  EXPECT_FALSE(fs::exists(out));
  const std::string missing = (dir_.path() / "missing.tsv").string();
  EXPECT_FALSE(BuildKeywordFile(missing, out, &error));
  EXPECT_EQ(error, "cannot open keyword table \"" + missing + "\": No such file or directory");
  EXPECT_FALSE(fs::exists(out));
  // The folder holds bad.tsv alone, so neither failed build left an output or a temporary file
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
  // A folder that cannot hold the output: the reason is told.
  const std::string nowhere = (dir_.path() / "no-folder" / "kw.bin").string();
  // The table is good this time, so the failure comes from the writer and not from the parser.
  EXPECT_FALSE(BuildKeywordFile(dir_.Write("kw.tsv", "1\t0\t1\t0\t0\n"), nowhere, &error));
  EXPECT_EQ(error, "cannot write keyword file \"" + nowhere + "\": No such file or directory");
}

TEST_F(KeywordFileTest, DamagedKeywordFilesAreRefused) {
  std::string error;
  KeywordFile file;
  // An absent path passes the regular file check and is refused when it is opened, which gives
  // this wording.
  EXPECT_FALSE(ReadKeywordFile((dir_.path() / "none").string(), &file, &error));
  EXPECT_THAT(error, HasSubstr("cannot open"));
  // The text has no tab and no leading '#', so it is not taken for a source table and gets the
  // general message.
  EXPECT_FALSE(ReadKeywordFile(dir_.Write("text", "not a keyword file at all"), &file, &error));
  EXPECT_THAT(error, HasSubstr("is not a keyword file"));

  std::string out = (dir_.path() / "kw.bin").string();
  ASSERT_TRUE(BuildKeywordFile(dir_.Write("kw.tsv", "1\t0\t1\t0\t0\tOne\n"), out, &error));
  const std::string bytes = kxtest::ReadFile(out);
  std::string more = bytes;
  // The count follows a 16-byte header and two 20-byte directory entries, at byte 56. Nine records
  // need 126 bytes where the section has 14. The file's length is unchanged, so it does not count
  // as cut short and the record reader has to notice.
  more[16 + 2 * 20] = 9;  // record count 9 in a section holding one record
  EXPECT_FALSE(ReadKeywordFile(dir_.Write("count", more), &file, &error));
  EXPECT_THAT(error, HasSubstr("shorter than its record count"));
  std::string unterminated = bytes;
  // Section 2 is written last, so the file's last byte is the NUL that ends "One".
  unterminated.back() = 'x';  // the last display name loses its NUL
  EXPECT_FALSE(ReadKeywordFile(dir_.Write("names", unterminated), &file, &error));
  EXPECT_THAT(error, HasSubstr("not terminated"));
}

// A keyword file cut short is refused with the records it holds against those it
// announces, wherever it was cut; the library's reader would take one cut in its display
// names as whole (it reads only section 1).
TEST_F(KeywordFileTest, KeywordFileCutShortIsRefusedWithItsRecords) {
  std::string error;
  const std::string out = (dir_.path() / "kw.bin").string();
  ASSERT_TRUE(BuildKeywordFile(
      dir_.Write("kw.tsv", "1\t0\t1\t0\t0\tOne\n2\t0\t1\t0\t0\tTwo\n"), out, &error));
  const std::string bytes = kxtest::ReadFile(out);
  // Offset 58, where the first 14-byte record begins.
  constexpr size_t kRecords = 16 + 2 * 20 + 2;  // header, directory, count
  const std::string names = "keyword records it announces, but their display names are cut";
  struct Case {
    size_t kept;  // bytes of the file
    std::string why;
  };
  // Section 2 takes 12 bytes here, two names of 2 + 4 each, so cutting at the end of the records
  // loses the names alone. One byte less leaves 27 bytes of records, which is one whole record; 13
  // bytes is none. At 30 bytes the header is whole but only 14 of the 40 directory bytes remain,
  // and 9 bytes do not fill the header.
  const Case cases[] = {
      {bytes.size() - 1, "is cut short (it ends 1 byte early): it holds all 2 " + names},
      {kRecords + 2 * 14,
       "is cut short (it ends " + std::to_string(bytes.size() - kRecords - 28) +
           " bytes early): it holds all 2 " + names},
      {kRecords + 2 * 14 - 1, "it holds 1 of the 2 keyword records it announces"},
      {kRecords + 13, "it holds 0 of the 2 keyword records it announces"},
      {30, "is cut short: the file ends within its directory of 2 sections"},
      {9, "is cut short: the file ends within its header"},
  };
  for (const Case& c : cases) {
    KeywordFile file;
    EXPECT_FALSE(ReadKeywordFile(dir_.Write("cut.kw", bytes.substr(0, c.kept)), &file, &error))
        << c.kept;
    EXPECT_THAT(error, HasSubstr("keyword file \"" + (dir_.path() / "cut.kw").string() + "\" "));
    EXPECT_THAT(error, HasSubstr(c.why)) << c.kept;
  }
  // The uncut file must still be read, which shows that the refusals above come from the cuts.
  KeywordFile whole;
  EXPECT_TRUE(ReadKeywordFile(out, &whole, &error)) << error;
}

}  // namespace
}  // namespace t3xfer
