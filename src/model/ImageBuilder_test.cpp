#include "model/ImageBuilder.h"

#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "CapturedDiagnostics.h"
#include "kxwflat/AccumTestSeam.h"
#include "kxwhost/Formats.h"
#include "model/ColumnAccum.h"
#include "model/KeywordSection.h"
#include "model/TableMgr.h"

using namespace kx;

namespace {

using namespace kxwhost::ImageItem;

using Items = std::vector<std::pair<int, std::string>>;

// The image bytes of a sequence of items.
std::string Bytes(const Items& items) {
  std::vector<unsigned char> bytes;
  for (const auto& [keyword, text] : items) kxwhost::AppendImageItem(&bytes, keyword, text);
  // Built from the range, so the NULs between the items are kept and take part in the comparison.
  return std::string(bytes.begin(), bytes.end());
}

// Copies the bit pattern instead of converting the value: a cast would turn 5.0f into the integer
// 5, while the formatter is given the float's own bits in an int32.
int32_t RealBits(float value) {
  int32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Each row gives keyword, group, value type, data type and class, with trailing fields left out
// where the default will do. Group 0 marks a keyword that stands alone; a row whose group equals
// its keyword describes the header of that group.
std::vector<KeywordSpec> Specs() {
  return {
      {555 - 600, 0, 7},     // a stand-alone keyword below all others
      {30001, 30001, 7, 1},  // header shown as number and text
      {30011, 0, 1},         // stand-alone text
      {30062, 30062, 7},     // group with a limit on its header
      {30063, 30062, 1},
      {30138, 30138, 7},
      {30139, 30138, 1},  // links the name sub-Column
      {30141, 30139, 1},
      {30217, 30139, 1},
      {30268, 30268, 7},
      {30272, 30268, 4},        // amount
      {30273, 30268, 4, 7},     // amount with a data word
      {30300, 30300, 7, 0, 2},  // reaches the image only as a sub-Column
      {30301, 30300, 7},
      {30999, 30999, 7},  // the highest group keyword
  };
}

class ImageTest : public testing::Test {
 protected:
  // Copies the bytes before the accumulator is destroyed. The length comes from Count(), because
  // the NUL after the first item would otherwise end the string. A failed build is reported, but
  // the test goes on with the bytes built so far.
  std::string Image() {
    TableAccum image(table_, keywords_.table(), 1);
    EXPECT_TRUE(image.BuildImage());
    return std::string(reinterpret_cast<const char*>(image.Data()),
                       static_cast<size_t>(image.Count()));
  }

  // Must be declared before table_, whose constructor takes this table: members are constructed in
  // declaration order and destroyed in reverse.
  TestKeywords keywords_{Specs()};
  TableMgr table_{keywords_.table()};
};

// The amount is added before the header, yet the header must come out first. The begin item
// carries the group keyword as text, and 12345 hundredths are shown as "123.45^".
TEST_F(ImageTest, GroupColumnIsFramedWithItsHeaderFirst) {
  Column* c = table_.NewColumn(30268, 1);
  c->AddCellData(30272, 12345, 0);
  c->AddCellData(30268, 1, 0);
  EXPECT_EQ(Image(),
            Bytes({{kColumnBegin, "30268"}, {30268, "1"}, {30272, "123.45^"}, {kColumnEnd, ""}}));
}

// Group 0 means no begin and end items, and two Cells of the same keyword are both kept, in the
// order they were added.
TEST_F(ImageTest, StandAloneKeywordIsWrittenBare) {
  table_.AddCell(30011, 0, "abc");
  table_.AddCell(30011, 0, "second");
  EXPECT_EQ(Image(), Bytes({{30011, "abc"}, {30011, "second"}}));
}

// Everything is added in the reverse of the expected order. The groups come out by ascending
// keyword, and the two Columns of 30268 by the second argument of NewColumn, so 1 precedes 2.
// Keyword 30999 guards the upper end of the walk, where an off-by-one would lose the last group.
TEST_F(ImageTest, ColumnsFollowTheIndexThenTheChainOrderIncludingTheHighestGroup) {
  table_.NewColumn(30999, 0)->AddCellData(30999, 9, 0);
  table_.NewColumn(30268, 2)->AddCellData(30268, 2, 0);
  table_.NewColumn(30268, 1)->AddCellData(30268, 1, 0);
  table_.AddCell(30011, 0, "t");
  EXPECT_EQ(Image(),
            Bytes({{30011, "t"},
                   {kColumnBegin, "30268"},
                   {30268, "1"},
                   {kColumnEnd, ""},
                   {kColumnBegin, "30268"},
                   {30268, "2"},
                   {kColumnEnd, ""},
                   {kColumnBegin, "30999"},
                   {30999, "9"},
                   {kColumnEnd, ""}}));
}

TEST_F(ImageTest, ZeroAmountIsLeftOutUnlessItHasAnAlternativeValue) {
  Column* c = table_.NewColumn(30268, 1);
  c->AddCellData(30268, 1, 0);
  // This zero has no alternative value and vanishes, whereas the next one is kept as "0.00^"
  // because its alternative of 5.00 needs a value to stand beside.
  c->AddCellData(30272, 0, 0);
  c->AddCellData(30272, 0, 0);
  c->AddJCell(2, 500, 0);
  c->AddCellData(30272, 700, 0);
  c->AddJCell(2, 700, 0);  // reads as the same number: no alternative item
  c->AddCellData(30272, 1234, 0);
  c->AddJCell(2, 1299, 0);  // differs only in the fraction
  EXPECT_EQ(Image(),
            Bytes({{kColumnBegin, "30268"},
                   {30268, "1"},
                   {30272, "0.00^"},
                   {kAlternativeBase + 2, "5.00^"},
                   {30272, "7.00^"},
                   {30272, "12.34^"},
                   {kAlternativeBase + 2, "12.99^"},
                   {kColumnEnd, ""}}));
}

// The data word 3 follows the amount after a blank. The alternative value is given the same data
// word but shows its amount alone.
TEST_F(ImageTest, AmountWithDataWordShowsBothTexts) {
  Column* c = table_.NewColumn(30268, 1);
  c->AddCellData(30268, 1, 0);
  c->AddCellData(30273, 2500, 3);
  c->AddJCell(2, 100, 3);
  EXPECT_EQ(Image(),
            Bytes({{kColumnBegin, "30268"},
                   {30268, "1"},
                   {30273, "25.00^ 3"},
                   {kAlternativeBase + 2, "1.00^"},
                   {kColumnEnd, ""}}));
}

// Only the fourth Column survives: its header is '0' like that of the second, but the amount of
// 1.00 gives it content, and the zero header is then written too.
TEST_F(ImageTest, ColumnsWithoutContentAreLeftOut) {
  table_.NewColumn(30268, 1);                            // no Cells at all
  table_.NewColumn(30268, 2)->AddCellData(30268, 0, 0);  // header '0' alone
  table_.NewColumn(30268, 3)->AddCellData(30272, 0, 0);  // only a left-out amount
  Column* kept = table_.NewColumn(30268, 4);             // header '0' with an item
  kept->AddCellData(30268, 0, 0);
  kept->AddCellData(30272, 100, 0);
  EXPECT_EQ(Image(),
            Bytes({{kColumnBegin, "30268"}, {30268, "0"}, {30272, "1.00^"}, {kColumnEnd, ""}}));
}

// The header is itself an amount here. 50 hundredths read as 0.5, which is not zero, so the Column
// stays. A zero header stays only when an alternative value accompanies it; without one the image
// is empty.
TEST(ColumnHeader, HeaderThatReadsAsZeroLeavesTheColumnOutButASmallAmountDoesNot) {
  TestKeywords keywords({{30188, 30188, 4}, {30189, 30188, 4}});
  for (auto [cents, jcell, image] : std::vector<std::tuple<int, bool, std::string>>{
           {50, false, Bytes({{kColumnBegin, "30188"}, {30188, "0.50^"}, {kColumnEnd, ""}})},
           {0,
            true,
            Bytes({{kColumnBegin, "30188"},
                   {30188, "0.00^"},
                   {kAlternativeBase + 2, "3.00^"},
                   {kColumnEnd, ""}})},
           {0, false, ""}}) {
    // A fresh table for each case keeps the Columns of earlier cases out of the image.
    TableMgr table(keywords.table());
    Column* c = table.NewColumn(30188, 0);
    c->AddCellData(30188, cents, 0);
    if (jcell) c->AddJCell(2, 300, 0);
    TableAccum accum(table, keywords.table(), 1);
    accum.BuildImage();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(accum.Data()),
                          static_cast<size_t>(accum.Count())),
              image)
        << cents;
  }
}

// Headers and alternative values are compared by the decimal number their texts begin
// with: words and hexadecimal texts read as 0.
TEST(ColumnHeader, TextsAreReadAsDecimalNumbers) {
  TestKeywords keywords({{30500, 30500, 1}, {30501, 30500, 1}});
  struct TextCase {
    const char* header;
    bool jcell;
    std::string image;
  };
  // "0x1F" must read as 0, not 31, and "Nancy" and "inf" must not be taken for the special
  // floating-point values that strtod would find in them. Those two read as 0, equal to their
  // empty alternative, so no alternative item appears. "7 Main" reads as 7, which differs from 0,
  // so its empty alternative is written.
  for (const TextCase& c : std::vector<TextCase>{
           {"0x1F", false, ""},
           {"0", false, ""},
           {"0.5", false, Bytes({{kColumnBegin, "30500"}, {30500, "0.5"}, {kColumnEnd, ""}})},
           {"Nancy", true, Bytes({{kColumnBegin, "30500"}, {30500, "Nancy"}, {kColumnEnd, ""}})},
           {"inf", true, Bytes({{kColumnBegin, "30500"}, {30500, "inf"}, {kColumnEnd, ""}})},
           {"7 Main",
            true,
            Bytes({{kColumnBegin, "30500"},
                   {30500, "7 Main"},
                   {kAlternativeBase + 2, ""},
                   {kColumnEnd, ""}})}}) {
    TableMgr table(keywords.table());
    Column* column = table.NewColumn(30500, 0);
    column->AddCell(30500, 0, c.header);
    if (c.jcell) column->AddJCell(2, 0, 0);  // shows the empty text, which reads as 0
    TableAccum accum(table, keywords.table(), 1);
    accum.BuildImage();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(accum.Data()),
                          static_cast<size_t>(accum.Count())),
              c.image)
        << c.header;
  }
}

// 4 and 5 are the two sides of the limit. 12 shows that the header is compared as a number: as
// text, "12" would sort before "5" and be let through.
TEST_F(ImageTest, Group30062IsLeftOutFromHeaderFive) {
  for (int header : {5, 4, 12}) {
    Column* c = table_.NewColumn(30062, header);
    c->AddCellData(30062, header, 0);
    c->AddCell(30063, 0, "x");
  }
  EXPECT_EQ(Image(),
            Bytes({{kColumnBegin, "30062"}, {30062, "4"}, {30063, "x"}, {kColumnEnd, ""}}));
}

// The sub-Column's begin item carries the outer group, 30138, not its own 30139. Its Cells are
// written in keyword order although they were added the other way round, and a sub-Column without
// Cells still gets its begin and end items.
TEST_F(ImageTest, SubColumnsAreNestedInsideTheirCell) {
  Column* b = table_.NewColumn(30138, 0);
  b->AddCellData(30138, 1, 0);
  Column* name = table_.NewColumn(30139, 0);  // outside the index
  b->AddCell(30139, 0, "Doe family", name);
  name->AddCell(30217, 0, "Doe");
  name->AddCell(30141, 0, "J");
  Column* empty = table_.NewColumn(30139, 0);
  b->AddCell(30139, 0, "Empty", empty);
  // Installed before the image is built, so that it would catch a report about the nested Cells,
  // whose group differs from that of the outer Column.
  kxtest::CapturedDiagnostics diagnostics;
  std::string image = Image();
  EXPECT_EQ(diagnostics.Take(), "");
  EXPECT_EQ(image,
            Bytes({{kColumnBegin, "30138"},
                   {30138, "1"},
                   {30139, "Doe family"},
                   {kSubColumnBegin, "30138"},
                   {30141, "J"},
                   {30217, "Doe"},
                   {kSubColumnEnd, ""},
                   {30139, "Empty"},
                   {kSubColumnBegin, "30138"},
                   {kSubColumnEnd, ""},
                   {kColumnEnd, ""}}));
}

TEST_F(ImageTest, EveryFailedAllocationFailsTheImageNoneCutsIt) {
  // Columns with sub-Columns and alternative values, large enough for every accumulator
  // to grow. Allocations are made to fail from the first on, one more allowed each time:
  // the image is either whole or refused.
  Column* b = table_.NewColumn(30138, 0);
  b->AddCellData(30138, 1, 0);
  Column* name = table_.NewColumn(30139, 0);
  b->AddCell(30139, 0, "Doe family", name);
  const std::string longText(50, 'x');
  for (int i = 0; i < 6; ++i) name->AddCell(30217, 0, (longText + std::to_string(i)).c_str());
  Column* c = table_.NewColumn(30268, 1);
  c->AddCellData(30268, 1, 0);
  Column* sub = table_.NewColumn(30139, 0);
  for (int i = 0; i < 4; ++i) sub->AddCell(30141, 0, (longText + std::to_string(i)).c_str());
  c->AddCellData(30272, 100, 0, sub);
  c->AddJCell(2, 200, 0);
  for (int i = 0; i < 30; ++i) table_.AddCell(30011, 0, (longText + std::to_string(i)).c_str());
  // The reference is built while no allocation is made to fail.
  const std::string whole = Image();
  // The ten longest texts of one digit take 54 bytes each, and so do the ten in the sub-Columns,
  // while the twenty with two digits take 55: 2180 bytes in all. From a start of 500 with steps of
  // 500, the image has to grow several times.
  ASSERT_GT(whole.size(), 2000u);

  int refused = 0;
  // Has no upper bound: it ends at the first build that reports success, which must then equal the
  // reference byte for byte. A build that swallowed a failed append would stop here with a shorter
  // image.
  for (int allowed = 0;; ++allowed) {
    AccumFailAllocationsAfter(allowed);
    TableAccum image(table_, keywords_.table(), 1);
    const bool built = image.BuildImage();
    // Lifted before anything is compared, so the limit does not reach into the next round or later
    // tests.
    AccumFailAllocationsAfter(-1);
    if (!built) {
      ++refused;
      continue;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.Data()),
                          static_cast<size_t>(image.Count())),
              whole)
        << "a cut image after " << allowed << " allocations";
    break;
  }
  // Shows that failures were really met at more than five different points, not just at the first
  // allocation.
  EXPECT_GT(refused, 5);
}

// Fixes the order within one Cell: its value, then its alternative values, then its sub-Column.
TEST_F(ImageTest, SubColumnIsWrittenEvenWhenItsCellHasAlternativeValues) {
  Column* c = table_.NewColumn(30268, 1);
  c->AddCellData(30268, 1, 0);
  Column* sub = table_.NewColumn(30139, 0);
  sub->AddCell(30217, 0, "n");
  c->AddCellData(30272, 100, 0, sub);
  c->AddJCell(2, 200, 0);
  EXPECT_EQ(Image(),
            Bytes({{kColumnBegin, "30268"},
                   {30268, "1"},
                   {30272, "1.00^"},
                   {kAlternativeBase + 2, "2.00^"},
                   {kSubColumnBegin, "30268"},
                   {30217, "n"},
                   {kSubColumnEnd, ""},
                   {kColumnEnd, ""}}));
}

// Both Columns of group 30300 are skipped at the top level. The linked one appears inside the Cell
// of 30268, while the unlinked one appears nowhere, even though it has a header and would
// otherwise count as content.
TEST_F(ImageTest, ClassTwoColumnsReachTheImageOnlyAsSubColumns) {
  Column* hidden = table_.NewColumn(30300, 0);
  hidden->AddCellData(30301, 5, 0);
  Column* top = table_.NewColumn(30300, 1);
  top->AddCellData(30300, 1, 0);
  Column* c = table_.NewColumn(30268, 1);
  c->AddCellData(30268, 1, 0, hidden);
  EXPECT_EQ(Image(),
            Bytes({{kColumnBegin, "30268"},
                   {30268, "1"},
                   {kSubColumnBegin, "30268"},
                   {30301, "5"},
                   {kSubColumnEnd, ""},
                   {kColumnEnd, ""}}));
}

// 30270 has no record at all, while 30301 has one that belongs to another group. Neither fails the
// image: each keeps its item with an empty text. The reports come in keyword order, not in the
// order the Cells were added.
TEST_F(ImageTest, UnknownKeywordAndWrongGroupAreReportedAndWrittenEmpty) {
  Column* c = table_.NewColumn(30268, 1);
  c->AddCellData(30268, 1, 0);
  c->AddCellData(30301, 4, 0);
  c->AddCellData(30270, 3, 0);
  kxtest::CapturedDiagnostics diagnostics;
  std::string image = Image();
  EXPECT_EQ(diagnostics.Take(),
            "\nERROR Invalid cf id 30270 \n\r \n"
            "\nERROR Cf kw 30301 does not belong in group 30300 \n\r \n");
  EXPECT_EQ(
      image,
      Bytes({{kColumnBegin, "30268"}, {30268, "1"}, {30270, ""}, {30301, ""}, {kColumnEnd, ""}}));
}

// The Column was created for 30268, but framing depends on the group learnt from a formatted Cell.
// No record matches 29999, so no group is learnt and the begin and end items are missing.
TEST_F(ImageTest, ColumnWhoseCellsMatchNoRecordIsWrittenBare) {
  Column* c = table_.NewColumn(30268, 1);
  c->AddCellData(29999, 3, 0);
  kxtest::CapturedDiagnostics diagnostics;
  std::string image = Image();
  EXPECT_EQ(image, Bytes({{29999, ""}}));
}

TEST_F(ImageTest, HeaderKeepsTextTwoAndIsCutToEightyBytes) {
  std::string long2(60, 'b');
  Column* c = table_.NewColumn(30001, 0);
  c->AddCell(30001, 1, "Trust name");
  EXPECT_EQ(Image(), Bytes({{kColumnBegin, "30001"}, {30001, "1 Trust name"}, {kColumnEnd, ""}}));

  // A second table keeps the first Column out of this image.
  TableMgr table(keywords_.table());
  Column* d = table.NewColumn(30001, 0);
  d->AddCell(30001, 1234567890, long2.c_str());
  TableAccum image(table, keywords_.table(), 1);
  image.BuildImage();
  std::string bytes(reinterpret_cast<const char*>(image.Data()),
                    static_cast<size_t>(image.Count()));
  // 2 keyword bytes, "1234567890", a blank, the 60 characters of text 2 and the NUL: 74 bytes.
  EXPECT_EQ(bytes,
            Bytes({{kColumnBegin, "30001"},
                   {30001, "1234567890 " + long2.substr(0, 66)},
                   {kColumnEnd, ""}}));
}

// The header item is at most 80 bytes: text 1 cut to 77 characters, then a blank and text
// 2 only when at least one of its characters fits before the NUL.
TEST(ColumnHeader, HeaderIsCutToEightyBytes) {
  struct HeaderCase {
    size_t length1;
    size_t length2;
    std::string header;
  };
  const std::string a(80, 'a');
  const std::string b(80, 'b');
  const std::vector<HeaderCase> cases = {
      {80, 0, a.substr(0, 77)},
      {80, 2, a.substr(0, 77)},
      {76, 2, a.substr(0, 76)},
      {75, 2, a.substr(0, 75) + " b"},
      {60, 16, a.substr(0, 60) + " " + b.substr(0, 16)},
      {60, 17, a.substr(0, 60) + " " + b.substr(0, 16)},
      {70, 60, a.substr(0, 70) + " " + b.substr(0, 6)},
  };
  TestKeywords keywords({{30001, 30001, 1, 1}});
  for (const HeaderCase& c : cases) {
    TableMgr table(keywords.table());
    ColumnAccum accum(table, keywords.table());
    char text1[ColumnAccum::kTextSize];
    char text2[ColumnAccum::kTextSize];
    accum.FormatCell(30001, 0, TextOrData{}, 0, text1, text2);  // learns the group
    ASSERT_TRUE(accum.AddItem(
        30001, a.substr(0, c.length1).c_str(), b.substr(0, c.length2).c_str(), false));
    TableAccum image(table, keywords.table(), 1);
    ASSERT_TRUE(accum.FlushColumn(image));
    std::string bytes(reinterpret_cast<const char*>(image.Data()),
                      static_cast<size_t>(image.Count()));
    EXPECT_EQ(bytes, Bytes({{kColumnBegin, "30001"}, {30001, c.header}, {kColumnEnd, ""}}))
        << c.length1 << " " << c.length2;
    EXPECT_LE(c.header.size() + 3, 80u);
  }
}

// FormatCell of stand-alone keywords, one per value type and data type.
struct FormatCase {
  int16_t valueType;
  int16_t dataType;
  // For value types 5 and 6 this holds the bits of a float, and for codes the code plus 128 times
  // the number of a name.
  int32_t value;
  const char* text;  // null: the word holds the number `data`
  int32_t data;
  const char* text1;
  const char* text2;
};

class FormatCellTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatCellTest, ShowsTheWordsAsTheRecordSays) {
  const FormatCase& f = GetParam();
  TestKeywords keywords({{1000, 0, f.valueType, f.dataType}});
  TableMgr table(keywords.table());
  ASSERT_EQ(table.AddName("Family"), 1);
  ColumnAccum accum(table, keywords.table());
  TextOrData word;
  word.text = f.text;
  word.data = f.data;
  char text1[ColumnAccum::kTextSize];
  char text2[ColumnAccum::kTextSize];
  EXPECT_FALSE(accum.FormatCell(1000, f.value, word, 0, text1, text2));
  EXPECT_STREQ(text1, f.text1);
  EXPECT_STREQ(text2, f.text2);
}

const char kLong[] = "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL";
const char kSixty[] = "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL";

// With 3 + 128 * 9 there is no ninth name, and the code is shown alone. The decimals of a real
// depend on its value: 1234.5 gets two, 0.25 gets six, and 1e9 gives an empty text. When text 1
// comes from the word, as with "Smith", data type 2 takes its code from the value; when text 1 is
// the value, the code comes from the word.
INSTANTIATE_TEST_SUITE_P(
    Types, FormatCellTest,
    testing::Values(
        FormatCase{1, 0, 0, "Smith", 0, "Smith", ""}, FormatCase{11, 0, 0, kLong, 0, kSixty, ""},
        FormatCase{1, 0, 5, nullptr, 5, "", ""},  // text type given a number
        FormatCase{2, 0, 3 + 128, nullptr, 0, "3\xF1  Family", ""},
        FormatCase{2, 0, 3 + 128 * 9, nullptr, 0, "3", ""},
        FormatCase{4, 0, -5, nullptr, 0, "-0.05^", ""},
        FormatCase{5, 0, RealBits(1234.5f), nullptr, 0, "1234.50", ""},
        FormatCase{6, 0, RealBits(5.0f), nullptr, 0, "5.0", ""},
        FormatCase{5, 0, RealBits(0.25f), nullptr, 0, "0.250000", ""},
        FormatCase{5, 0, RealBits(1e9f), nullptr, 0, "", ""},
        FormatCase{7, 0, -12, nullptr, 0, "-12", ""}, FormatCase{13, 0, 30, nullptr, 0, "30", ""},
        FormatCase{3, 0, 30, nullptr, 0, "", ""}, FormatCase{7, 1, 2, "Name", 0, "2", "Name"},
        FormatCase{7, 7, 2, nullptr, 9, "2", "9"},
        FormatCase{7, 7, 2, "text", 0, "2", "0"},  // number type given a text
        FormatCase{1, 2, 3 + 128, "Smith", 0, "Smith", "3\xF1  Family"},
        FormatCase{7, 2, 1, nullptr, 3 + 128, "1", "3\xF1  Family"},
        FormatCase{7, 3, 1, nullptr, 3, "1", ""}));

TEST(FormatCell, ZeroAmountIsLeftOutOnlyWithoutAlternativeValues) {
  TestKeywords keywords({{1000, 0, 4}});
  TableMgr table(keywords.table());
  ColumnAccum accum(table, keywords.table());
  char text1[ColumnAccum::kTextSize];
  char text2[ColumnAccum::kTextSize];
  EXPECT_TRUE(accum.FormatCell(1000, 0, TextOrData{}, 0, text1, text2));
  EXPECT_FALSE(accum.FormatCell(1000, 0, TextOrData{}, 2, text1, text2));
  EXPECT_STREQ(text1, "0.00^");
}

}  // namespace
