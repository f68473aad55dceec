/*
 * Drives a TableMgr through its public calls and checks the order of its chains, which Cell is
 * current, the name table, and what happens once a pool is full or cannot be made. Each fixture
 * test gets a fresh table over the same keywords. Helper functions turn chains into vectors so
 * that a whole order is compared at once; Cells moves the column's current Cell while reading,
 * JCells leaves it alone. Printed messages are captured and compared as exact text.
 */
#include "model/TableMgr.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CapturedDiagnostics.h"
#include "model/KeywordSection.h"
#include "model/PageLimit.h"

using namespace kx;

namespace {

// Groups 100, 200 (stand-alone) and 300; 101 and 301 belong to a group, so they are not
// in the index.
std::vector<KeywordSpec> Specs() {
  return {{100, 100, 7}, {101, 100, 7}, {200, 0, 7}, {300, 300, 7}, {301, 300, 7}};
}

class TableMgrTest : public testing::Test {
 protected:
  // Declared before table_ because members are built in this order and destroyed in reverse, so
  // the keywords exist for the table's whole life.
  TestKeywords keywords_{Specs()};
  TableMgr table_{keywords_.table()};
};

std::vector<int> Instances(Column* column) {
  std::vector<int> instances;
  for (; column != nullptr; column = TableMgr::NextInstance(column))
    instances.push_back(column->Instance());
  return instances;
}

// Keyword and value of every Cell of the column, in order.
std::vector<std::pair<int, int>> Cells(Column& column) {
  std::vector<std::pair<int, int>> cells;
  // The outer loop steps through distinct keywords and the inner one through the repeats of each.
  // The last Cell read stays current, so a test that depends on the current Cell has to set it
  // again afterwards.
  for (int k = column.NextCellKeyword(0); k != 0; k = column.NextCellKeyword(k)) {
    int32_t value = 0;
    for (bool more = column.GetCell(k, &value, nullptr, nullptr); more;
         more = column.GetNextSame(k, &value, nullptr, nullptr))
      cells.emplace_back(k, value);
  }
  return cells;
}

std::vector<std::pair<int, int>> JCells(Column& column) {
  std::vector<std::pair<int, int>> jcells;
  int32_t key = 0;
  int32_t value = 0;
  // NextJCell takes its first argument by value, so key can serve both as the lower limit and as
  // the output.
  for (bool more = column.NextJCell(0, &key, &value, nullptr); more;
       more = column.NextJCell(key, &key, &value, nullptr))
    jcells.emplace_back(key, value);
  return jcells;
}

TEST_F(TableMgrTest, NewColumnKeepsTheChainInInstanceThenCreationOrder) {
  Column* a = table_.NewColumn(100, 2);
  Column* b = table_.NewColumn(100, 2);
  Column* c = table_.NewColumn(100, 1);
  Column* first = table_.FindColumn(100);
  // The later instance 1 goes to the head, while the second 2 stays behind the first, giving c, a,
  // b.
  EXPECT_EQ(Instances(first), (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(first, c);
  EXPECT_EQ(TableMgr::NextInstance(c), a);
  EXPECT_EQ(TableMgr::NextInstance(a), b);
  EXPECT_EQ(TableMgr::NextInstance(nullptr), nullptr);
  EXPECT_EQ(a->GroupKeyword(), 100);
  EXPECT_EQ(a->Owner(), &table_);
}

TEST_F(TableMgrTest, GetColumnFindsOrCreates) {
  // Looking up an indexed keyword with an empty chain gives null and makes nothing; GetColumn
  // below does the making.
  EXPECT_EQ(table_.FindColumn(100), nullptr);
  Column* zero = table_.GetColumn(100, 0);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->Instance(), 0);
  EXPECT_EQ(table_.GetColumn(100, 0), zero);
  Column* three = table_.GetColumn(100, 3);
  EXPECT_NE(three, zero);
  EXPECT_EQ(table_.GetColumn(100, 3), three);
  EXPECT_EQ(Instances(table_.FindColumn(100)), (std::vector<int>{0, 3}));
  table_.NewColumn(300, 7);
  // Both -1 and 0 ask for the head of the chain, so instance 7 comes back and no new Column is
  // made.
  EXPECT_EQ(table_.GetColumn(300, -1)->Instance(), 7);
  EXPECT_EQ(table_.GetColumn(300, 0)->Instance(), 7);
}

TEST_F(TableMgrTest, CellsStandInKeywordOrderWithEqualKeywordsInCreationOrder) {
  // Values count up in creation order, which shows the sorting: the three Cells with keyword 10
  // come out as 2, 4, 5, ahead of 20 and 30, although 30 was added first.
  Column* column = table_.NewColumn(100, 0);
  column->AddCellData(30, 1, 0);
  column->AddCellData(10, 2, 0);
  column->AddCellData(20, 3, 0);
  column->AddCellData(10, 4, 0);
  column->AddCellData(10, 5, 0);
  EXPECT_EQ(Cells(*column),
            (std::vector<std::pair<int, int>>{{10, 2}, {10, 4}, {10, 5}, {20, 3}, {30, 1}}));

  int32_t value = 0;
  ASSERT_TRUE(column->GetCell(10, &value, nullptr, nullptr));
  EXPECT_EQ(value, 2);
  ASSERT_TRUE(column->GetNextSame(10, &value, nullptr, nullptr));
  EXPECT_EQ(value, 4);
  ASSERT_TRUE(column->GetNextSame(10, &value, nullptr, nullptr));
  EXPECT_EQ(value, 5);
  EXPECT_FALSE(column->GetNextSame(10, &value, nullptr, nullptr));
  // The failed step left the output alone, so value still holds the last Cell's 5.
  EXPECT_EQ(value, 5);

  // A missing keyword changes neither the outputs nor the current Cell.
  TextOrData word;
  word.data = 77;
  EXPECT_FALSE(column->GetCell(15, &value, &word, nullptr));
  EXPECT_EQ(value, 5);
  EXPECT_EQ(word.data, 77);
  EXPECT_EQ(column->NextCellKeyword(30), 0);
}

TEST_F(TableMgrTest, TextOrDataWordKnowsWhatItHolds) {
  Column* column = table_.NewColumn(100, 0);
  char text[] = "Smith";
  Column* sub = table_.NewColumn(101, 0);
  column->AddCell(1, 0, text, sub);
  // Changing the source after the add shows that the Cell holds its own copy.
  text[0] = 'X';
  column->AddCell(2, 0, "");
  column->AddCellData(3, 9, 42);
  TextOrData word;
  Column* linked = nullptr;
  ASSERT_TRUE(column->GetCell(1, nullptr, &word, &linked));
  ASSERT_TRUE(word.IsText());
  EXPECT_STREQ(word.text, "Smith");
  EXPECT_EQ(linked, sub);
  ASSERT_TRUE(column->GetCell(2, nullptr, &word, &linked));
  // An empty text still counts as a text, because the word then points to the shared empty string
  // and not to null.
  ASSERT_TRUE(word.IsText());
  EXPECT_STREQ(word.text, "");
  EXPECT_EQ(linked, nullptr);
  ASSERT_TRUE(column->GetCell(3, nullptr, &word, nullptr));
  EXPECT_FALSE(word.IsText());
  EXPECT_EQ(word.data, 42);
}

TEST_F(TableMgrTest, JCellsBelongToTheCellAddedOrFoundLast) {
  Column* column = table_.NewColumn(100, 0);
  EXPECT_FALSE(column->AddJCell(2, 1, 0));  // no current Cell yet: nothing is added
  int32_t key = -1;
  EXPECT_FALSE(column->NextJCell(0, &key, nullptr, nullptr));
  // A miss sets the key to 0, overwriting the -1.
  EXPECT_EQ(key, 0);

  column->AddCellData(50, 0, 0);
  column->AddCellData(10, 0, 0);
  // These go to Cell 10, the one added last, even though it stands before 50 in the list. They are
  // added as 3, 2, 5 and read back in key order.
  EXPECT_TRUE(column->AddJCell(3, 30, 0));
  EXPECT_TRUE(column->AddJCell(2, 20, 0));
  EXPECT_TRUE(column->AddJCell(5, 50, 0));
  EXPECT_EQ(JCells(*column), (std::vector<std::pair<int, int>>{{2, 20}, {3, 30}, {5, 50}}));
  int32_t value = 0;
  ASSERT_TRUE(column->NextJCell(2, &key, &value, nullptr));
  EXPECT_EQ(value, 30);

  // GetCell makes 50 current, so the JCells of 10 are out of view until 10 is looked up again.
  ASSERT_TRUE(column->GetCell(50, nullptr, nullptr, nullptr));
  EXPECT_TRUE(JCells(*column).empty());
  column->AddJCell(2, 500, 0);
  ASSERT_TRUE(column->GetCell(10, nullptr, nullptr, nullptr));
  EXPECT_EQ(JCells(*column).size(), 3u);
  ASSERT_TRUE(column->GetCell(50, nullptr, nullptr, nullptr));
  EXPECT_EQ(JCells(*column), (std::vector<std::pair<int, int>>{{2, 500}}));
}

TEST_F(TableMgrTest, NamesAreMatchedWithoutRegardToCase) {
  EXPECT_EQ(table_.GetName(0), nullptr);
  EXPECT_EQ(table_.GetName(1), nullptr);
  EXPECT_EQ(table_.AddName("Family trust"), 1);
  // Differs from the first name only in case, so the existing index comes back and the next new
  // name gets 2.
  EXPECT_EQ(table_.AddName("FAMILY TRUST"), 1);
  EXPECT_EQ(table_.AddName("Family"), 2);
  EXPECT_STREQ(table_.GetName(1), "Family trust");
  EXPECT_EQ(table_.GetName(3), nullptr);
  // The table grows past its first 20 entries and keeps every name.
  for (int i = 3; i <= 45; ++i) EXPECT_EQ(table_.AddName(("name " + std::to_string(i)).c_str()), i);
  // Forty-five names take the array from 20 to 40 to 60 entries, so this one has been carried over
  // twice.
  EXPECT_STREQ(table_.GetName(2), "Family");
  EXPECT_STREQ(table_.GetName(45), "name 45");
}

TEST_F(TableMgrTest, WalkVisitsEveryUsedEntryIncludingTheLast) {
  EXPECT_EQ(table_.FirstUsedColumn(), nullptr);
  // Made before 100 on purpose: the walk follows the index, not the order of creation, and passes
  // over the empty entry of 200.
  Column* last = table_.NewColumn(300, 0);
  Column* first = table_.NewColumn(100, 0);
  EXPECT_EQ(table_.FirstUsedColumn(), first);
  EXPECT_EQ(table_.NextUsedColumn(), last);
  EXPECT_EQ(table_.NextUsedColumn(), nullptr);
}

TEST_F(TableMgrTest, KeywordOutsideTheIndexGetsAColumnKeptApart) {
  kxtest::CapturedDiagnostics diagnostics;
  Column* sub = table_.NewColumn(101, 4);
  // NewColumn searches the index without a message; the message comes from FindColumn, which
  // GetColumn and the table's AddCell go through.
  EXPECT_EQ(diagnostics.Take(), "");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GroupKeyword(), 101);
  EXPECT_EQ(sub->Instance(), 4);
  EXPECT_TRUE(sub->AddCell(301, 0, "kept"));
  EXPECT_EQ(table_.FirstUsedColumn(), nullptr);

  EXPECT_EQ(table_.FindColumn(101), nullptr);
  Column* got = table_.GetColumn(101, 0);
  Column* top = table_.AddCell(101, 5, "x");
  // One message each from FindColumn, GetColumn and AddCell.
  EXPECT_EQ(diagnostics.Take(), "Failed BSearch 101-Failed BSearch 101-Failed BSearch 101-");
  ASSERT_NE(got, nullptr);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(table_.FirstUsedColumn(), nullptr);
}

TEST_F(TableMgrTest, TopLevelAddCellFillsTheKeywordsFirstColumn) {
  Column* a = table_.AddCell(200, 1, "one");
  Column* b = table_.AddCell(200, 2, "two");
  EXPECT_EQ(a, b);
  EXPECT_EQ(Cells(*a), (std::vector<std::pair<int, int>>{{200, 1}, {200, 2}}));
}

TEST_F(TableMgrTest, PoolBoundFailsTheTableButEveryCallGetsAUsableObject) {
  std::vector<Column*> columns;
  // The bound of 500 is rounded up to 16 pages of 32, so exactly 512 Columns fit and the next one
  // fails the pool.
  for (int i = 0; i < 512; ++i) columns.push_back(table_.NewColumn(100, i));
  EXPECT_FALSE(table_.Failed());
  kxtest::CapturedDiagnostics diagnostics;
  Column* extra = table_.NewColumn(100, 1000);
  Column* another = table_.NewColumn(300, 0);
  // Two calls went past the bound but the message appears once.
  EXPECT_EQ(diagnostics.Take(), "Max pages of 16 exceeded in Columns object\n");
  EXPECT_TRUE(table_.Failed());
  ASSERT_NE(extra, nullptr);
  ASSERT_NE(another, nullptr);
  EXPECT_EQ(another->GroupKeyword(), 300);
  EXPECT_FALSE(another->AddCellData(300, 1, 0));
  EXPECT_FALSE(columns[0]->AddCell(100, 1, "late"));
  // Neither extra nor another was linked: the chain of 100 keeps its 512 Columns and that of 300
  // stays empty.
  EXPECT_EQ(Instances(table_.FindColumn(100)).size(), 512u);
  EXPECT_EQ(table_.FindColumn(300), nullptr);
}

TEST_F(TableMgrTest, CellsBeyondTheirBoundFailTheTable) {
  Column* column = table_.NewColumn(100, 0);
  // A bound of 2000 at 32 a page gives 63 pages, hence 2016 Cells with values 0 to 2015.
  for (int i = 0; i < 2016; ++i) ASSERT_TRUE(column->AddCellData(10, i, 0));
  kxtest::CapturedDiagnostics diagnostics;
  EXPECT_FALSE(column->AddCellData(10, 2016, 0));
  EXPECT_EQ(diagnostics.Take(), "Max pages of 63 exceeded in Cells object\n");
  EXPECT_TRUE(table_.Failed());
  // The refused Cell is not in the list, and the Cells stored earlier can still be read after the
  // failure.
  EXPECT_EQ(Cells(*column).size(), 2016u);
}

TEST(TableMgrConstruction, PoolsThatCannotBeMadeFailTheTableWithTheMessage) {
  TestKeywords keywords(Specs());
  PageLimit limit(2);  // Columns and Cells get their first page, JCells does not
  kxtest::CapturedDiagnostics diagnostics;
  {
    // The inner block ends the table's life while the page limit and the capture are still in
    // place.
    TableMgr table(keywords.table());
    EXPECT_EQ(diagnostics.Take(), "Error in allocing ObjMgr objects in TableMgr::TableMgr\n");
    EXPECT_TRUE(table.Failed());
    // The Columns pool did get its page, yet the table as a whole has failed, so the Column is
    // returned unlinked and the walk below finds nothing.
    Column* column = table.NewColumn(100, 0);
    ASSERT_NE(column, nullptr);
    EXPECT_FALSE(column->AddCell(100, 1, "x"));
    EXPECT_EQ(table.FirstUsedColumn(), nullptr);
  }
}

}  // namespace
