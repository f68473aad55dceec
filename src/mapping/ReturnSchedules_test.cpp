// Steps 7 to 12 of the mapping: the short schedules of the trust's return.
#include <gtest/gtest.h>

#include <cmath>

#include "MappingFixture.h"
#include "mapping/Schedules.h"

using namespace kx;

namespace kxtest {
namespace {

// Checks the six short schedules in isolation: a test hands MappedClient a few source fields and
// one schedule function, then reads back the Columns and Cells left in its table. Chain and
// Instances look up the Columns of a group, First takes one of them, and Cells or CellsOf list its
// contents. Amounts given in dollars are expected in cents, so "3" reads back as 300. Cases within
// a test use separate MappedClient objects, so the Columns of one cannot satisfy the checks of
// another.
TEST(Instalments, AlwaysWrittenThirdAmountOnlyForQuebec) {
  MappedClient empty(2, {{928, "3"}}, Instalments);
  const std::vector<CellView> cells = Cells(empty.First(30188));
  // Stops the test on a wrong count, since the indexing below would otherwise run past the
  // vector's end.
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].keyword, 30188);
  EXPECT_EQ(cells[1].keyword, 30189);

  MappedClient quebec(2, {{928, "3"}, {1397, "QC"}}, Instalments);
  const std::vector<CellView> third = CellsOf(quebec.First(30188), 13718);
  ASSERT_EQ(third.size(), 1u);
  EXPECT_EQ(third[0].value, 300);
}

TEST(ForeignTaxCredits, SecondListAloneMakesTheSharedColumn) {
  MappedClient mapped(2, {{1046, "5"}, {1040, "7"}}, ForeignTaxCredits);
  const std::vector<Column*> shared = Chain(mapped.table(), 30513);
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_EQ(shared[0]->Instance(), 2);
  EXPECT_EQ(CellsOf(shared[0], 30513)[0].value, 2);
  const std::vector<CellView> lists = CellsOf(shared[0], 30521);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].value, 2);
  ASSERT_NE(lists[0].sub, nullptr);
  EXPECT_EQ(lists[0].sub->Instance(), 2);
  // The 500 of field 1046 comes before the 700 of field 1040, so the order does not follow the
  // field numbers.
  const std::vector<CellView> amounts = CellsOf(lists[0].sub, 30525);
  ASSERT_EQ(amounts.size(), 2u);
  EXPECT_EQ(amounts[0].value, 500);
  EXPECT_EQ(amounts[0].data, 1);
  EXPECT_EQ(amounts[1].value, 700);
  EXPECT_EQ(amounts[1].data, 7);

  // One field from each list: the Column of group 30513 stays single and gains a second Cell
  // 30521.
  MappedClient both(2, {{1039, "1"}, {1046, "5"}}, ForeignTaxCredits);
  EXPECT_EQ(Chain(both.table(), 30513).size(), 1u);
  EXPECT_EQ(CellsOf(both.First(30513), 30521).size(), 2u);
}

TEST(CapitalGains, OnlyFieldsWithDataAndAnEmptyLinkedColumn) {
  MappedClient mapped(3, {{1338, "12.00"}}, CapitalGains);  // Fernwick blocks lack 1338-1340
  EXPECT_EQ(Instances(mapped.table(), 12522), (std::vector<int32_t>{2}));
  const std::vector<CellView> amount = CellsOf(mapped.First(12522), 30618);
  ASSERT_EQ(amount.size(), 1u);
  EXPECT_EQ(amount[0].value, 1200);
  // The link must exist even though the Column behind it holds no Cells.
  ASSERT_NE(amount[0].sub, nullptr);
  EXPECT_TRUE(Cells(amount[0].sub).empty());
}

TEST(Deductions, EachFieldTestedForData) {
  // Fernwick writes field 903 as the whole dollars of fields 902 and 903.
  MappedClient mapped(2, {{903, "100.50"}}, Deductions);
  EXPECT_EQ(Instances(mapped.table(), 30232), (std::vector<int32_t>{30}));
  const std::vector<CellView> amount = CellsOf(mapped.First(30232), 30233);
  ASSERT_EQ(amount.size(), 1u);
  // 100.50 keeps its 100 whole dollars, hence 10000 cents and not 10050.
  EXPECT_EQ(amount[0].value, 10000);
  EXPECT_NE(amount[0].sub, nullptr);

  MappedClient empty(2, {}, Deductions);
  EXPECT_TRUE(Chain(empty.table(), 30232).empty());
}

TEST(TrustResidence, OnlyWithField1406) {
  // Field 1399 supplies the number of the trust-type Column but does not trigger it; without 1406
  // nothing is written.
  MappedClient none(2, {{1399, "1"}}, TrustResidence);
  EXPECT_TRUE(Chain(none.table(), kTrustTypeKeyword).empty());

  MappedClient mapped(2, {{1399, "1"}, {1406, "4"}}, TrustResidence);
  const std::vector<Column*> types = Chain(mapped.table(), kTrustTypeKeyword);
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0]->Instance(), 1);
  const std::vector<CellView> typeCells = Cells(types[0]);
  ASSERT_EQ(typeCells.size(), 1u);
  EXPECT_EQ(typeCells[0].keyword, kTrustKindKeyword);
  EXPECT_EQ(typeCells[0].value, 18);
  // The code 4 of field 1406 serves both as the Column's number and as its Cell's value.
  EXPECT_EQ(Instances(mapped.table(), 30567), (std::vector<int32_t>{4}));
  EXPECT_EQ(CellsOf(mapped.First(30567), 30567)[0].value, 4);
}

TEST(SharesHeld, HoldingsWithKindAndFreeTextName) {
  MappedClient mapped(2,
                      {{1341, "Shares"},
                       {1342, "Class A common"},
                       {1343, "12.5"},
                       {1344, "10"},
                       {1346, "Other"},
                       {1347, "Voting units"},
                       {1351, ""},
                       {1352, "Class B common"}},
                      SharesHeld);
  const std::vector<Column*> holdings = Chain(mapped.table(), 31455);
  // The block starting at 1351 adds no holding: its first field is empty, although 1352 has text.
  ASSERT_EQ(holdings.size(), 2u);
  EXPECT_EQ(holdings[0]->Instance(), 1);
  EXPECT_EQ(holdings[1]->Instance(), 1);
  EXPECT_EQ(CellsOf(holdings[0], 31458)[0].text, "Shares");
  EXPECT_FLOAT_EQ(CellsOf(holdings[0], 31459)[0].Real(), 12.5f);
  EXPECT_EQ(CellsOf(holdings[0], 31459)[0].text, "12.5");
  EXPECT_EQ(CellsOf(holdings[0], 31545)[0].value, 1000);
  EXPECT_EQ(CellsOf(holdings[0], 31546)[0].value, 0);
  EXPECT_EQ(CellsOf(holdings[0], 31460)[0].value, 1);
  // A free-text kind packs two numbers: the low part, below 128, is the code 6, and the quotient
  // by 128 is the name's number in the table.
  const int32_t kind = CellsOf(holdings[1], 31460)[0].value;
  EXPECT_EQ(kind % 128, 6);
  EXPECT_STREQ(mapped.table().GetName(kind / 128), "Voting units");
}

TEST(SharesHeld, RateBeyondSinglePrecisionIsInfinite) {
  MappedClient mapped(2, {{1356, "Big"}, {1358, "1e300"}}, SharesHeld);
  const std::vector<CellView> rate = CellsOf(mapped.First(31455), 31459);
  ASSERT_EQ(rate.size(), 1u);
  // 1e300 exceeds the largest float, about 3.4e38; the Cell's text still keeps the figure as
  // written.
  EXPECT_TRUE(std::isinf(rate[0].Real()));
  EXPECT_EQ(rate[0].text, "1e300");
}

}  // namespace
}  // namespace kxtest
