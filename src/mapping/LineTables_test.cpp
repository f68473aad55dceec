// Steps 5 and 6 of the mapping: line tables and donations.
#include <gtest/gtest.h>

#include "MappingFixture.h"
#include "mapping/Schedules.h"

using namespace kx;

namespace kxtest {
namespace {

// Runs LineTables or Donations on clients holding a handful of source fields and reads the
// resulting Columns back through the chain of their group keyword. The cases pin down what makes a
// Column appear, which differs between the two schedules: a second amount alone is enough for a
// line table but not for donations. Amounts are compared in cents, so the text "1" is expected as
// 100.
TEST(LineTables, EmptyFieldsWriteNoColumnAndZeroSecondWritesOnlyTheHeader) {
  MappedClient empty(2, {}, LineTables);
  EXPECT_TRUE(Chain(empty.table(), 30132).empty());

  // Field 881 is the second amount of the first row of instance 6. The text "0.00" counts as data,
  // so the Column is made, but a zero yields no amount Cell.
  MappedClient zero(2, {{881, "0.00"}}, LineTables);
  const std::vector<Column*> tables = Chain(zero.table(), 30132);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0]->Instance(), 6);
  const std::vector<CellView> cells = Cells(tables[0]);
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].keyword, 30132);
  EXPECT_EQ(cells[0].value, 6);
}

TEST(LineTables, InstanceOrderAndRowsAsOneList) {
  MappedClient mapped(2,
                      {{874, "1"},
                       {890, "2"},
                       {1106, "1.00"},
                       {1105, "2.00"},
                       {1066, "3"},
                       {1146, "4"},
                       {1397, "QC"}},
                      LineTables);
  // The schedule creates the instances in the order 6, 2, 1, 8, 3; the chain returns them
  // ascending, which fixes the indexes used below.
  EXPECT_EQ(Instances(mapped.table(), 30132), (std::vector<int32_t>{1, 2, 3, 6, 8}));
  const std::vector<Column*> tables = Chain(mapped.table(), 30132);
  const std::vector<CellView> lines = CellsOf(tables[0], 30134);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].value, 100);
  EXPECT_EQ(lines[0].data, 33);
  EXPECT_EQ(lines[1].value, 200);
  EXPECT_EQ(lines[1].data, 32);
  // The second field has an (empty) line in the block: an explicit zero second amount.
  ASSERT_EQ(lines[0].jcells.size(), 1u);
  EXPECT_EQ(lines[0].jcells[0].value, 0);
  const std::vector<CellView> first = CellsOf(tables[3], 30378);  // instance 6: lines rise
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].value, 100);
  EXPECT_EQ(first[0].data, 1);
  // Instances 8 and 3 share the keyword 30240, so only the Column tells their lines apart.
  EXPECT_EQ(CellsOf(tables[4], 30240).size(), 1u);  // instance 8
  EXPECT_EQ(CellsOf(tables[4], 30240)[0].value, 300);
  EXPECT_EQ(CellsOf(tables[2], 30240)[0].value, 400);  // instance 3
}

TEST(Donations, OnlyFirstAmountsDecide) {
  MappedClient second(2, {{934, "5"}, {938, "6"}}, Donations);
  EXPECT_TRUE(Chain(second.table(), 30268).empty());

  MappedClient mapped(2, {{933, "10"}, {938, "5"}, {929, "7"}, {1397, "QC"}}, Donations);
  const std::vector<Column*> columns = Chain(mapped.table(), 30268);
  ASSERT_EQ(columns.size(), 1u);
  EXPECT_EQ(columns[0]->Instance(), 1);
  EXPECT_EQ(CellsOf(columns[0], 30268)[0].value, 1);
  const std::vector<CellView> amounts = CellsOf(columns[0], 30272);
  ASSERT_EQ(amounts.size(), 2u);
  EXPECT_EQ(amounts[0].value, 1000);
  EXPECT_EQ(amounts[0].data, 1);
  ASSERT_EQ(amounts[0].jcells.size(), 1u);
  EXPECT_EQ(amounts[0].jcells[0].value, 500);
  EXPECT_EQ(amounts[1].value, 700);
  EXPECT_EQ(amounts[1].data, 5);
}

}  // namespace
}  // namespace kxtest
