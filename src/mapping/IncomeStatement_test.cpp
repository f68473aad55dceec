// Step 4 of the mapping: the income statements, their owners, amounts, details, capital
// rows and lines, and the line codes.
#include "mapping/IncomeStatement.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "MappingFixture.h"
#include "converters/MappingProfile.h"
#include "mapping/Primitives.h"
#include "mapping/Schedules.h"

using namespace kx;

namespace kxtest {
namespace {

constexpr int kStatement = 12002;

const IncomeStatement& Statement(const char* name) {
  for (const IncomeStatement& statement : IncomeStatementTables()) {
    if (std::strcmp(statement.name, name) == 0) return statement;
  }
  // An unknown name ends the test with an exception, so a renamed statement shows up at once.
  throw std::runtime_error(name);
}

TEST(LineCode, TextsNumbersAndConverterCodes) {
  // 45 and 50 have codes of their own, 47.1 is read as 47, and 100 gives 100 - 45 = 55. The
  // lower-case cec misses the case-sensitive prefix and counts as the number 0, hence -45. The
  // last row would overflow without saturation and stops at INT_MIN.
  const struct {
    const char* text;
    int xferType;
    int32_t code;
  } cases[] = {
      {"10.1", 2, 52},
      {"45", 2, 52},
      {"2", 2, 2},
      {"50", 2, 68},
      {"1.4", 3, 75},
      {"1.4", 2, 1},
      {"47.1", 2, 47},
      {"", 2, -45},
      {"100", 2, 55},
      {"CEC 12", 2, 49},
      {"10/12", 3, 1012},
      {"88", 3, 48},
      {"cec", 2, -45},
      {"99", 2, 99},
      {"-2147483647", 2, INT_MIN},
  };
  for (const auto& c : cases) {
    // LineCode reads the current profile, so a client of the wanted converter has to be alive
    // during the call: 1.4 gives 75 with converter 3 and 1 with converter 2.
    MappedClient client(c.xferType, {});
    ASSERT_TRUE(client.ok());
    EXPECT_EQ(LineCode(c.text), c.code) << c.text << " " << c.xferType;
  }
}

TEST(NumericAmount, OnlyPurelyNumericTexts) {
  // A minus sign is numeric and gives a negative amount, which an income line later drops;
  // brackets are not, so (120.00) gives 0.
  const std::pair<const char*, int32_t> cases[] = {
      {"500.00", 50000},
      {"1,234.50", 123450},
      {"-3", -300},
      {"(120.00)", 0},
      {"12abc", 0},
      {"", 0},
  };
  for (const auto& [text, cents] : cases) {
    MappedClient client(2, {{926, text}});
    ASSERT_TRUE(client.ok());
    EXPECT_EQ(NumericAmount(926), cents) << text;
  }
  // Field 0 stands for no field and is answered before anything is read, so no client is needed
  // here.
  EXPECT_EQ(NumericAmount(0), 0);
}

TEST(IncomeTables, GeneratedRowsMatchTheirFields) {
  const IncomeStatement& business1 = Statement("Business1");
  ASSERT_EQ(business1.lines.size(), 16u);
  const LineRow first = business1.lines[0];
  const LineRow ninth = business1.lines[8];
  const LineRow last = business1.lines[15];
  // Rows of five fields follow each other: row 0 starts at 563 and row 8 at 563 + 8 * 5 = 603. The
  // last row has no description, so it takes only 632 to 635.
  EXPECT_EQ(
      (std::array{
          first.code, first.description, first.amount, first.secondAmount, first.fallbackCode}),
      (std::array{563, 564, 565, 566, 567}));
  EXPECT_EQ((std::array{ninth.code, ninth.fallbackCode}), (std::array{603, 607}));
  EXPECT_EQ(
      (std::array{last.code, last.description, last.amount, last.secondAmount, last.fallbackCode}),
      (std::array{632, 0, 633, 634, 635}));
  const IncomeStatement& farm = Statement("Farm");
  ASSERT_EQ(farm.lines.size(), 16u);
  EXPECT_EQ((std::array{farm.lines[9].code, farm.lines[9].fallbackCode}), (std::array{982, 985}));
  EXPECT_EQ(
      (std::array{farm.lines[14].code, farm.lines[14].secondAmount, farm.lines[14].fallbackCode}),
      (std::array{998, 1000, 0}));
  EXPECT_EQ((std::array{farm.lines[15].code, farm.lines[15].fallbackCode}),
            (std::array{1001, 1004}));
  const IncomeStatement& rental3 = Statement("Rental3");
  ASSERT_EQ(rental3.lines.size(), 6u);
  EXPECT_EQ((std::array{rental3.lines[5].code, rental3.lines[5].fallbackCode}),
            (std::array{1313, 1317}));
  {
    // The client makes its profile the current one for this block. The descriptions then lie two
    // fields after the class, 1331 + 2 = 1333, with a keyword of their own.
    MappedClient quillanClient(3, {});
    const CapitalRows quillan = CapitalRowsOf(rental3, CurrentProfile());
    ASSERT_EQ(quillan.Rows().size(), 4u);
    const CapitalRow q = quillan.Rows()[3];
    EXPECT_EQ((std::array{q.classField, q.rateField, q.descriptionField}),
              (std::array{1331, 1332, 1333}));
    EXPECT_EQ(quillan.descriptionKeyword, 11038);
  }
  // A package without a profile: no capital rows in the rental statements, the others as ever.
  const MappingProfile none{};
  EXPECT_TRUE(CapitalRowsOf(rental3, none).Rows().empty());
  // The farm statement does not ask the profile, so it keeps four rows with the description just
  // before the class: 1020 - 1 = 1019.
  const CapitalRows farmCapital = CapitalRowsOf(farm, none);
  ASSERT_EQ(farmCapital.Rows().size(), 4u);
  const CapitalRow f = farmCapital.Rows()[3];
  EXPECT_EQ((std::array{f.classField, f.rateField, f.descriptionField}),
            (std::array{1020, 1021, 1019}));
  EXPECT_EQ(farmCapital.descriptionKeyword, 13960);
  for (const IncomeStatement& statement : IncomeStatementTables()) {
    // MapIncome stops at the shorter of the two, so an entry missing on one side would silently
    // lose a detail.
    EXPECT_EQ(statement.detailFields.size(), statement.detailForms.size()) << statement.name;
  }
}

TEST(IncomeStatements, PresenceFieldDecides) {
  // An amount, a line and a further detail have data, but the first detail field 641 does not, and
  // it alone decides.
  MappedClient mapped(
      2, {{640, "Detail"}, {637, "100"}, {565, "500"}, {563, "8"}}, IncomeSchedules);
  EXPECT_TRUE(mapped.Chain(kStatement).empty());
}

TEST(IncomeStatements, WithoutOwnerLinksEmptyOwnerColumn) {
  MappedClient mapped(2, {{641, "Consulting"}}, IncomeSchedules);
  Column* s = mapped.Only(kStatement);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Instance(), 1);
  const std::vector<CellView> owner = CellsOf(s, 16420);
  ASSERT_EQ(owner.size(), 1u);
  EXPECT_EQ(owner[0].value, 2);
  ASSERT_NE(owner[0].sub, nullptr);
  EXPECT_TRUE(Cells(owner[0].sub).empty());
  const std::vector<CellView> detail = CellsOf(s, 13635);
  ASSERT_EQ(detail.size(), 1u);
  EXPECT_EQ(detail[0].text, "Consulting");
  // The detail Column is linked even though there are no further details to put in it.
  ASSERT_NE(detail[0].sub, nullptr);
  EXPECT_EQ(detail[0].sub->GroupKeyword(), 13635);
}

TEST(IncomeStatements, OwnerAmountsAndDetails) {
  MappedClient mapped(2,
                      {{641, "Consulting"},
                       {561, "Owner"},
                       {559, "QC"},
                       {1397, "QC"},
                       {637, "100.00"},
                       {638, "40.00"},
                       {639, "7.00"},
                       {640, "Kind"},
                       {659, "01-02-2020"}},
                      IncomeSchedules);
  Column* s = mapped.Only(kStatement);
  ASSERT_NE(s, nullptr);
  Column* owner = CellsOf(s, 16420)[0].sub;
  EXPECT_EQ(CellsOf(s, 16420)[0].value, 1);
  const std::vector<CellView> ownerCells = Cells(owner);
  // Of the five owner fields only 561 and 559 have data, and fields without data leave no Cell.
  ASSERT_EQ(ownerCells.size(), 2u);
  EXPECT_EQ(ownerCells[0].keyword, 13611);
  EXPECT_EQ(ownerCells[0].text, "Owner");
  EXPECT_EQ(ownerCells[1].keyword, 13613);
  EXPECT_EQ(ownerCells[1].value, 1);  // Quebec in the second code set
  const std::vector<CellView> amount = CellsOf(s, 12294);
  ASSERT_EQ(amount.size(), 1u);
  EXPECT_EQ(amount[0].value, 10000);
  // The second amount is not a Cell of its own but hangs on the first one; the third has its own
  // Cell under 12725.
  ASSERT_EQ(amount[0].jcells.size(), 1u);
  EXPECT_EQ(amount[0].jcells[0].value, 4000);
  ASSERT_EQ(CellsOf(s, 12725).size(), 1u);
  EXPECT_EQ(CellsOf(s, 12725)[0].value, 700);
  Column* details = CellsOf(s, 13635)[0].sub;
  ASSERT_EQ(CellsOf(details, 14580).size(), 1u);
  EXPECT_EQ(CellsOf(details, 14580)[0].text, "Kind");
  ASSERT_EQ(CellsOf(details, 13621).size(), 1u);
  // The date arrives one year on: 2020 gives 2021.
  EXPECT_EQ(CellsOf(details, 13621)[0].text, "01-02-2021");
}

// The third amount is written on its own (without the first two).
TEST(IncomeStatements, ThirdAmountAlone) {
  MappedClient mapped(2, {{745, "Shop"}, {743, "9.00"}}, IncomeSchedules);
  Column* s = mapped.Only(kStatement);
  // With neither of the first two amounts there is no Cell 12294 at all; the third is tested
  // separately.
  EXPECT_TRUE(CellsOf(s, 12294).empty());
  ASSERT_EQ(CellsOf(s, 12725).size(), 1u);
  EXPECT_EQ(CellsOf(s, 12725)[0].value, 900);
}

TEST(IncomeStatements, LinesByCodeAmountAndSecondAmount) {
  // Business 3 lines from field 771: code, description, amount, second, fallback.
  MappedClient mapped(2,
                      {{849, "Shop"},
                       {1397, "QC"},
                       {771, "2"},
                       {772, "Sales"},
                       {773, "500.00"},
                       {774, "500.00"},
                       {776, "3"},
                       {778, "(120.00)"},
                       {785, "8"},
                       {783, "500.00"},  // fallback code only
                       {786, "4"},
                       {788, "500.00"},
                       {789, "300.00"},
                       {793, "500.00"}},
                      IncomeSchedules);  // no code at all
  Column* s = mapped.Only(kStatement);
  ASSERT_NE(s, nullptr);
  const std::vector<CellView> lines = CellsOf(s, 13572);
  std::vector<int32_t> codes;
  for (const CellView& line : lines) codes.push_back(line.value);
  // Rows are five fields apart. 771 gives code 2. 776 has a code, but (120.00) is not numeric and
  // counts as 0, so the line is dropped. 781 has no code and takes the 8 in its fallback field
  // 785. 786 gives 4. 791 has an amount but neither code nor fallback and is skipped.
  EXPECT_EQ(codes, (std::vector<int32_t>{2, 8, 4}));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].sub->Instance(), 2);
  EXPECT_EQ(CellsOf(lines[0].sub, 13599)[0].text, "Sales");
  const std::vector<CellView> same = CellsOf(lines[0].sub, 13575);
  ASSERT_EQ(same.size(), 1u);
  EXPECT_EQ(same[0].value, 50000);
  // Both amounts are 500.00, and an equal second amount is not written.
  EXPECT_TRUE(same[0].jcells.empty());
  EXPECT_TRUE(CellsOf(lines[1].sub, 13599).empty());
  const std::vector<CellView> second = CellsOf(lines[2].sub, 13575);
  ASSERT_EQ(second.size(), 1u);
  ASSERT_EQ(second[0].jcells.size(), 1u);
  EXPECT_EQ(second[0].jcells[0].key, 2);
  EXPECT_EQ(second[0].jcells[0].value, 30000);
  // The line Columns come out by instance, while the Cells of the statement keep the order of the
  // rows, 2, 8, 4.
  EXPECT_EQ(Instances(mapped.table(), 13572), (std::vector<int32_t>{2, 4, 8}));
}

TEST(IncomeStatements, FarmNumberAndSingleAmountKeyword) {
  // Fernwick turns a non-zero field 939 into 8.
  MappedClient mapped(
      2, {{1008, "Dairy"}, {939, "3"}, {1397, "QC"}, {1005, "100"}, {1006, "50"}}, IncomeSchedules);
  Column* s = mapped.Only(kStatement);
  ASSERT_NE(s, nullptr);
  // The number comes from field 939, not from a fixed schedule number, and becomes both the
  // instance and the Cell value.
  EXPECT_EQ(s->Instance(), 8);
  EXPECT_EQ(CellsOf(s, kStatement)[0].value, 8);
  const std::vector<CellView> amount = CellsOf(s, 12294);
  ASSERT_EQ(amount.size(), 1u);
  EXPECT_EQ(amount[0].value, 10000);
  EXPECT_EQ(amount[0].jcells[0].value, 5000);
  EXPECT_TRUE(CellsOf(s, 12725).empty());
}

TEST(IncomeStatements, RentalDetailRealAndCapitalRowsByConverter) {
  MappedClient quillan(3,
                       {{1173, "Duplex"},
                        {1223, "12.50"},
                        {1205, "8"},
                        {1206, "4"},
                        {1207, "123456789"},
                        {1204, "Building"}},
                       IncomeSchedules);
  Column* s = quillan.Only(kStatement);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Instance(), 7);
  Column* details = CellsOf(s, 13635)[0].sub;
  ASSERT_EQ(CellsOf(details, 13626).size(), 1u);
  EXPECT_FLOAT_EQ(CellsOf(details, 13626)[0].Real(), 1250.0f);
  const std::vector<CellView> capital = CellsOf(s, 12302);
  ASSERT_EQ(capital.size(), 1u);
  EXPECT_EQ(capital[0].text, "8");
  EXPECT_FLOAT_EQ(capital[0].Real(), 400.0f);  // 4 % scaled to 400.0000 by the converter
  ASSERT_NE(capital[0].sub, nullptr);
  // The class text 8 also sets the instance of the linked Column.
  EXPECT_EQ(capital[0].sub->Instance(), 8);
  const std::vector<CellView> description = Cells(capital[0].sub);
  ASSERT_EQ(description.size(), 1u);
  EXPECT_EQ(description[0].keyword, 11038);
  // This converter's description field lies two after the class, 1205 + 2 = 1207, so the text in
  // 1204 is not used.
  EXPECT_EQ(description[0].text, "123-456-789");

  // Here the description lies just before the class, in 1204, and goes under the default keyword.
  MappedClient fernwick(
      2, {{1173, "Duplex"}, {1205, "8"}, {1206, "0.5"}, {1204, "Building"}}, IncomeSchedules);
  const std::vector<CellView> fCapital = CellsOf(fernwick.Only(kStatement), 12302);
  ASSERT_EQ(fCapital.size(), 1u);
  const std::vector<CellView> fDescription = Cells(fCapital[0].sub);
  ASSERT_EQ(fDescription.size(), 1u);
  EXPECT_EQ(fDescription[0].keyword, 13960);
  EXPECT_EQ(fDescription[0].text, "Building");
}

}  // namespace
}  // namespace kxtest
