/*
 * Exercises the account table through a real check-point file, a settable clock and a raw client
 * record buffer. The fixture supplies all three, and each test builds its own table from them,
 * writing the check-point file first because the table reads it while being constructed. The tests
 * then follow account numbers and stamps to the ends of the int32 range, look up seeded and
 * appended source texts, and read the fixed record back byte by byte from the buffer that the
 * table writes into.
 */
#include "storage/AccountTable.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "CapturedDiagnostics.h"
#include "ExtractFixture.h"
#include "GoldenBytes.h"
#include "kxwhost/Formats.h"

using namespace kx;
namespace FixedRec = kxwhost::FixedRec;
using kxwhost::GetLE32;

namespace {

// Every table reads its check-point file from a fresh folder and its time from the
// test's clock.
class AccountTableTest : public testing::Test {
 protected:
  void WriteCheckPoint(const std::string& content) { dir_.Write("CHKPT", content); }

  // Must stay declared before checkPoint_, whose initializer calls dir_.path(): members are
  // initialised in declaration order.
  kxtest::TempDir dir_;
  const std::string checkPoint_ = (dir_.path() / "CHKPT").string();
  int32_t now_ = 1700000000;
  // Captures this, not the value, so a test that assigns now_ moves the time of a table it has
  // already built.
  const Clock clock_ = [this] { return now_; };
  // The 0xAA filler makes untouched bytes differ from the zeros of a reset record.
  std::vector<unsigned char> record_ = std::vector<unsigned char>(kClientRecordSize, 0xAA);
};

TEST_F(AccountTableTest, AccountNumbersStartAtFirstAccountOrOne) {
  struct Case {
    long first;
    int32_t expected;
  };
  // A first account below 1 becomes 1, and one above the int32 range becomes INT32_MAX. Where long
  // has 32 bits, LONG_MAX is already that value.
  for (const Case& c : {Case{0, 1},
                        Case{-7, 1},
                        Case{1, 1},
                        Case{5000, 5000},
                        Case{LONG_MAX, INT32_MAX},
                        Case{LONG_MIN, 1}}) {
    AccountTable table(record_.data(), c.first, checkPoint_, clock_);
    EXPECT_EQ(table.NextAccountNumber(), c.expected) << c.first;
    // At INT32_MAX the expression c.expected + 1 would overflow a signed int, so the follow-up
    // number is checked only below it.
    if (c.expected < INT32_MAX) {
      EXPECT_EQ(table.NextAccountNumber(), c.expected + 1);
    }
  }
}

TEST_F(AccountTableTest, AccountNumberSaturatesAtTheTopOfTheRange) {
  AccountTable table(record_.data(), INT32_MAX - 1, checkPoint_, clock_);
  EXPECT_EQ(table.NextAccountNumber(), INT32_MAX - 1);
  EXPECT_EQ(table.NextAccountNumber(), INT32_MAX);
  // The top number is handed out again instead of wrapping to a negative one, so numbers are
  // unique only up to this point.
  EXPECT_EQ(table.NextAccountNumber(), INT32_MAX);
}

// A stamp is the clock's time, or one more than the last stamp when the clock has not
// moved past it (several clients in a second, a clock set back); it stops at the top of
// the range.
TEST_F(AccountTableTest, StampsFollowTheClockAndGrowStrictly) {
  AccountTable table(record_.data(), 1, checkPoint_, clock_);
  EXPECT_EQ(table.CurrentStamp(), 0);
  struct Case {
    int32_t clock;
    int32_t stamp;
  };
  // The cases share one table and depend on their order. With the clock set back to 1600000000
  // after stamp 1700000500, the larger of the time and last stamp + 1 is 1700000501. The second
  // INT32_MAX repeats the stamp, the one place where growth ends.
  for (const Case& c : {Case{1700000000, 1700000000},
                        Case{1700000000, 1700000001},
                        Case{1700000000, 1700000002},
                        Case{1700000500, 1700000500},
                        Case{1600000000, 1700000501},
                        Case{INT32_MAX, INT32_MAX},
                        Case{INT32_MAX, INT32_MAX}}) {
    now_ = c.clock;
    EXPECT_EQ(table.NewStamp(), c.stamp) << c.clock;
    EXPECT_EQ(table.CurrentStamp(), c.stamp);
    // Now gives the plain clock reading even when the stamp has run ahead of it: 1600000000 beside
    // stamp 1700000501.
    EXPECT_EQ(table.Now(), c.clock);
  }
}

TEST_F(AccountTableTest, InitFixedRecTakesANewStamp) {
  AccountTable table(record_.data(), 1, checkPoint_, clock_);
  ASSERT_TRUE(table.InitFixedRec());
  EXPECT_EQ(table.CurrentStamp(), now_);
  // The clock has not moved, so the second reset takes 1700000001; every call uses up a stamp.
  ASSERT_TRUE(table.InitFixedRec());
  EXPECT_EQ(table.CurrentStamp(), now_ + 1);
}

// A path of no file, and an empty path even where a file of that name would be read.
TEST_F(AccountTableTest, WithoutCheckPointTheTableIsEmptyAndSilent) {
  WriteCheckPoint("1 2 ANY\n");
  for (const std::string& path : {(dir_.path() / "missing").string(), std::string()}) {
    // Capturing starts before the table is built, because the constructor is what reports the
    // check-point file.
    kxtest::CapturedDiagnostics diagnostics;
    AccountTable table(record_.data(), 1, path, clock_);
    EXPECT_EQ(diagnostics.Take(), "") << path;
    // Starting from -1 shows that a failed Lookup writes zeros itself and does not leave the
    // caller's values.
    int32_t account = -1, stamp = -1;
    EXPECT_FALSE(table.Lookup("ANY", &account, &stamp)) << path;
    EXPECT_EQ(account, 0);
    EXPECT_EQ(stamp, 0);
  }
}

TEST_F(AccountTableTest, CheckPointSeedsEntriesAndSkipsMalformedLines) {
  // Four lines count: 0007, 12, 0 and -3. Leading zeros are read as decimal, words after the text
  // are ignored, and the line with account 0 is kept. "8 9" has no text and is skipped. The \x1a
  // line does not stop the reading, since the line after it is still found.
  WriteCheckPoint(
      "0007 000123 AbCd\n"
      "not a line of numbers\n"
      "8 9\n"
      "\n"
      "12 34 ABCDEFGHIJKLMNOP trailing words\n"
      "0 55 ZeroAcct\r\n"
      "\x1a end of a text file to some runtimes, not here\n"
      "-3 99999999999 Clamped\n");
  kxtest::CapturedDiagnostics diagnostics;
  AccountTable table(record_.data(), 1, checkPoint_, clock_);
  EXPECT_EQ(diagnostics.Take(), "Read 4 account numbers from old check point file\n");

  struct Case {
    const char* text;
    bool found;
    int32_t account;
    int32_t stamp;
  };
  // The zeroacct case returns false and yet gives stamp 55, so false alone does not mean that no
  // entry matched. It also shows that the carriage return is not kept in the text.
  for (const Case& c : {Case{"abcd", true, 7, 123},
                        Case{"ABCD", true, 7, 123},
                        Case{"ABCDEFGHIJ", true, 12, 34},       // cut to 10 characters
                        Case{"ABCDEFGHIJKLMNOP", false, 0, 0},  // the whole text was not kept
                        Case{"zeroacct", false, 0, 55},         // account 0 is not found
                        Case{"clamped", true, -3, INT32_MAX},
                        Case{"", false, 0, 0},  // entry 0
                        Case{"8", false, 0, 0}}) {
    int32_t account = -1, stamp = -1;
    EXPECT_EQ(table.Lookup(c.text, &account, &stamp), c.found) << c.text;
    EXPECT_EQ(account, c.account) << c.text;
    EXPECT_EQ(stamp, c.stamp) << c.text;
  }
}

TEST_F(AccountTableTest, LookupComparesWholeTextsOfAnyLengthAndFindsTheFirst) {
  AccountTable table(record_.data(), 1, checkPoint_, clock_);
  const std::string longText = "TRUST-ACCOUNT-0000000000000001-ONTARIO";
  table.Append(longText.c_str(), 40, 400);
  // Appended texts are not cut as check-point texts are: at 10 characters all three would be
  // TRUST-ACCO, and the last lookup below would give 40 instead of 41.
  table.Append("TRUST-ACCOUNT-0000000000000001-ONTARIO-2", 41, 410);
  table.Append(longText.c_str(), 42, 420);

  int32_t account = 0, stamp = 0;
  EXPECT_TRUE(table.Lookup("trust-account-0000000000000001-ontario", &account, &stamp));
  EXPECT_EQ(account, 40);
  EXPECT_EQ(stamp, 400);
  EXPECT_FALSE(table.Lookup("TRUST-ACCOUNT", &account, &stamp));
  EXPECT_EQ(account, 0);
  EXPECT_TRUE(table.Lookup("TRUST-ACCOUNT-0000000000000001-ONTARIO-2", &account, &stamp));
  EXPECT_EQ(account, 41);
}

// The table has no fixed size: a check-point file and a run of more than 1999 clients
// keep every entry, and nothing but the count of lines read is printed.
TEST_F(AccountTableTest, KeepsEveryEntryHoweverManyThereAre) {
  constexpr int kLines = 2500;
  std::string lines;
  for (int i = 1; i <= kLines; ++i)
    lines += std::to_string(i) + " " + std::to_string(1000 + i) + " SRC" + std::to_string(i) + "\n";
  WriteCheckPoint(lines);
  kxtest::CapturedDiagnostics diagnostics;
  AccountTable table(record_.data(), 1, checkPoint_, clock_);
  for (int i = 1; i <= kLines; ++i) table.Append(("NEW" + std::to_string(i)).c_str(), 5000 + i, i);
  EXPECT_EQ(diagnostics.Take(), "Read 2500 account numbers from old check point file\n");

  int32_t account = 0, stamp = 0;
  EXPECT_TRUE(table.Lookup("src2500", &account, &stamp));
  EXPECT_EQ(account, 2500);
  EXPECT_EQ(stamp, 3500);
  EXPECT_TRUE(table.Lookup("new2500", &account, &stamp));
  EXPECT_EQ(account, 7500);
  EXPECT_EQ(stamp, 2500);
}

TEST_F(AccountTableTest, InitFixedRecResetsTheFixedRecordOnly) {
  AccountTable table(record_.data(), 1, checkPoint_, clock_);
  // The expected bytes add up to 150, the whole fixed record, so the byte checked after them is
  // the first of the image area.
  ASSERT_TRUE(table.InitFixedRec());
  // Zeros but the tag 3535 at 80, byte 93 = 3, the code '1' and '1' at 107 and 108, and
  // the word 1 at 120.
  const std::vector<unsigned char> fresh = kxtest::GoldenBytes()
                                               .Zeros(80)
                                               .Le16(3535)
                                               .Zeros(11)
                                               .Byte(3)
                                               .Zeros(13)
                                               .Byte('1')
                                               .Byte('1')
                                               .Zeros(11)
                                               .Le32(1)
                                               .Zeros(26)
                                               .Bytes();
  EXPECT_EQ(kxtest::HexLines(record_.data(), fresh.size()), kxtest::HexLines(fresh));
  EXPECT_EQ(record_[fresh.size()], 0xAA);  // the image area is left alone
}

TEST_F(AccountTableTest, WithoutClientRecordInitFixedRecFailsWithItsMessage) {
  AccountTable table(nullptr, 1, checkPoint_, clock_);
  kxtest::CapturedDiagnostics diagnostics;
  EXPECT_FALSE(table.InitFixedRec());
  EXPECT_EQ(diagnostics.Take(), "m_pM_rec NULL in InitFixedRec\n");
  table.Fixed().SetName("Name");  // no record: nothing to write, no crash
  table.Fixed().SetMonthDay("31-12-2024");
  table.Fixed().SetCode("F");
}

TEST_F(AccountTableTest, SetFixedNamePadsOrCutsToSixtyCharacters) {
  AccountTable table(record_.data(), 1, checkPoint_, clock_);
  ASSERT_TRUE(table.InitFixedRec());
  const std::string seventy(70, 'N');
  // The name field covers bytes 8 to 67. The ten X characters begin exactly at the cut, so one
  // character too many would show at byte 68.
  table.Fixed().SetName((seventy.substr(0, 60) + std::string(10, 'X')).c_str());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&record_[8]), 60), std::string(60, 'N'));
  EXPECT_EQ(record_[68], 0);  // the month-day word is untouched

  // A shorter name must overwrite the 57 leftover N characters with spaces; a null name blanks the
  // field in the same way.
  table.Fixed().SetName("Abe");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&record_[8]), 60), "Abe" + std::string(57, ' '));
  table.Fixed().SetName(nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&record_[8]), 60), std::string(60, ' '));
}

TEST_F(AccountTableTest, SetFixedMonthDayReadsDayAndMonth) {
  AccountTable table(record_.data(), 1, checkPoint_, clock_);
  struct Case {
    const char* text;
    int32_t expected;
  };
  // The value is month * 100 + day, and the year is ignored: 05/03/2024 gives 3 * 100 + 5 = 305. A
  // missing month counts as 0, so "15-" gives 15. In the last case the second dash is read as a
  // minus sign, and the result saturates at the lower end.
  for (const Case& c : {Case{"31-12-2023", 1231},
                        Case{"05/03/2024", 305},
                        Case{"15-06", 615},
                        Case{"15-", 15},
                        Case{"7", 7},
                        Case{"", 0},
                        Case{"ab-cd-2024", 0},
                        Case{"01-99999999999", INT32_MAX},
                        Case{"01--99999999999", INT32_MIN}}) {
    // Resetting zeroes the word before each case, so an expected 0 cannot be confused with the 7
    // of the case before.
    ASSERT_TRUE(table.InitFixedRec());
    table.Fixed().SetMonthDay(c.text);
    EXPECT_EQ(GetLE32(record_.data(), FixedRec::kMonthDay), c.expected) << c.text;
  }
}

TEST_F(AccountTableTest, SetFixedCodeWritesTwoForFrenchOrTwo) {
  AccountTable table(record_.data(), 1, checkPoint_, clock_);
  ASSERT_TRUE(table.InitFixedRec());
  const char byteTwo[] = {2, 0};
  struct Case {
    const char* text;
    char expected;
  };
  // The '2' cases come first, so the later ones prove that '1' is written back and not merely left
  // over from the reset. A leading f counts in either letter case, as does a byte of value 2.
  for (const Case& c : {Case{"F", '2'},
                        Case{"francais", '2'},
                        Case{"2", '2'},
                        Case{byteTwo, '2'},
                        Case{"E", '1'},
                        Case{"", '1'},
                        Case{"1", '1'},
                        Case{nullptr, '1'}}) {
    table.Fixed().SetCode(c.text);
    EXPECT_EQ(record_[FixedRec::kCode], c.expected) << (c.text ? c.text : "(null)");
  }
}

}  // namespace
