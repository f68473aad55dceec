// The mapping primitives on small client blocks: second amounts, explicit zeros, the yes
// test, text pairs and address maps.
#include "mapping/Primitives.h"

#include <gtest/gtest.h>

#include <bit>
#include <optional>

#include "MappingFixture.h"
#include "base/Numbers.h"
#include "mapping/AddressMap.h"

using namespace kx;

namespace kxtest {
namespace {

constexpr int kAnyKeyword = 30188;  // any keyword of the table
// These two are flags for ProvinceText, not province codes: the code of Quebec is kQuebecProvince,
// which is 2.
constexpr int kQuebec = 1;
constexpr int kOntario = 0;

// Gives the text as the client's block holds it. The converter hook turns "QC" into the code that
// TrustProvince compares.
const char* ProvinceText(int quebec) { return quebec ? "QC" : "ON"; }

// One call and its expected result. A case without a Cell must leave jcell empty too, since the
// loop stops before checking it.
struct AmountsCase {
  bool keepZero;
  int32_t first;
  int32_t second;
  int quebec;
  std::optional<int32_t> cell;   // none: no Cell
  std::optional<int32_t> jcell;  // none: no JCell
};

// The pair 1000 and 0 for Quebec separates the two functions: PutAmounts drops the zero,
// PutAmountsKeepZero records it. Equal amounts give no JCell in either, and two zeros give no
// Cell.
TEST(PutAmounts, SecondAmountBecomesJCellKey2OnlyForQuebec) {
  const AmountsCase cases[] = {
      {false, 0, 0, kQuebec, std::nullopt, std::nullopt},
      {false, 0, 500, kQuebec, 0, 500},
      {false, 0, 500, kOntario, 0, std::nullopt},
      {false, 700, 700, kQuebec, 700, std::nullopt},
      {false, 1000, 0, kQuebec, 1000, std::nullopt},
      {true, 1000, 0, kQuebec, 1000, 0},
      {true, 1000, 0, kOntario, 1000, std::nullopt},
      {true, 0, 0, kQuebec, std::nullopt, std::nullopt},
      {true, 700, 700, kQuebec, 700, std::nullopt},
  };
  for (const AmountsCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.keepZero << " " << c.first << " " << c.second << " " << c.quebec);
    // Each case loads a client of its own, because the province is read from the client's fields
    // and the Column must start empty.
    MappedClient client(2, {{kTrustProvinceField, ProvinceText(c.quebec)}});
    ASSERT_TRUE(client.ok());
    Column* column = client.table().NewColumn(kAnyKeyword, 0);
    if (c.keepZero) {
      // The data word 4 is arbitrary but not 0, so the checks below can tell that it reaches both
      // the Cell and its JCell.
      PutAmountsKeepZero(*column, kAnyKeyword, c.first, c.second, 4);
    } else {
      PutAmounts(*column, kAnyKeyword, c.first, c.second, 4);
    }
    const std::vector<CellView> cells = Cells(column);
    // ASSERT ends the test on a wrong count, before cells[0] is read from an empty vector.
    ASSERT_EQ(cells.size(), c.cell ? 1u : 0u);
    if (!c.cell) continue;
    EXPECT_EQ(cells[0].value, *c.cell);
    EXPECT_EQ(cells[0].data, 4);
    ASSERT_EQ(cells[0].jcells.size(), c.jcell ? 1u : 0u);
    if (c.jcell) {
      EXPECT_EQ(cells[0].jcells[0].key, kSecondAmountKey);
      EXPECT_EQ(cells[0].jcells[0].value, *c.jcell);
      EXPECT_EQ(cells[0].jcells[0].data, 4);
    }
  }
}

// Fernwick blocks hold a line for field 884 but none for 883.
TEST(PutAmountFieldsData, PresentEmptySecondFieldRecordsZero) {
  MappedClient client(2, {{kTrustProvinceField, "QC"}, {882, "10.00"}});
  ASSERT_TRUE(client.ok());
  Column* column = client.table().NewColumn(kAnyKeyword, 0);
  // Both calls read 1000 and 0, as neither second field is given a text. Only the line present for
  // 884 differs, so the first Cell gets a JCell of 0 and the second gets none. The data words 3
  // and 5 play no part in the checks.
  PutAmountFieldsData(*column, kAnyKeyword, 882, 884, 3);
  PutAmountFieldsData(*column, kAnyKeyword, 882, 883, 5);
  const std::vector<CellView> cells = Cells(column);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].value, 1000);
  ASSERT_EQ(cells[0].jcells.size(), 1u);
  EXPECT_EQ(cells[0].jcells[0].value, 0);
  EXPECT_TRUE(cells[1].jcells.empty());
}

// "1" and "1.00" pass as an amount of 100 cents, "True" through the exact text comparison. "2"
// shows that a non-zero amount is not enough.
TEST(IsYes, OneOrExactTrue) {
  const std::pair<const char*, bool> cases[] = {
      {"1", true},
      {"1.00", true},
      {"True", true},
      {"true", false},
      {"TRUE", false},
      {"yes", false},
      {"2", false},
      {"", false},
  };
  for (const auto& [text, yes] : cases) {
    MappedClient client(2, {{926, text}});
    ASSERT_TRUE(client.ok());
    EXPECT_EQ(IsYes(926), yes) << text;
  }
}

TEST(PutTextPair, FirstBlankSecondAndPeriod) {
  const struct {
    const char* a;
    const char* b;
    // The separators do not depend on the texts: an empty second text leaves a blank before the
    // period, and an empty first one leaves a leading blank.
    const char* expected;
  } cases[] = {{"Jane", "Q", "Jane Q."}, {"Jane", "", "Jane ."}, {"", "Q", " Q."}};
  for (const auto& c : cases) {
    MappedClient client(2, {{926, c.a}, {927, c.b}});
    ASSERT_TRUE(client.ok());
    Column* column = client.table().NewColumn(kAnyKeyword, 0);
    PutTextPair(*column, kAnyKeyword, 926, 927);
    ASSERT_EQ(Cells(column).size(), 1u);
    EXPECT_EQ(Cells(column)[0].text, c.expected);
  }
}

TEST(WriteAddressMap, SkipsUnusedAndEmptyPositionsAndWritesPosition5AsNumber) {
  MappedClient client(2, {{926, "12 Main St"}, {kTrustProvinceField, "QC"}});
  ASSERT_TRUE(client.ok());
  AddressMap map;
  map.target = client.table().NewColumn(kAnyKeyword, 0);
  map.Set(1, 30072, 927);  // no data
  map.Set(2, 30013, 926);
  map.Set(5, 30015, kTrustProvinceField);
  // The array counts from 0 and the positions from 1, so index 6 is position 7. The entry is set
  // directly, with the field -1 that marks it unused.
  map.positions[6] = {30031, -1};  // position 7 not in use
  WriteAddressMap(map);
  const std::vector<CellView> cells = Cells(map.target);
  // Of the four positions set, 1 has no data and 7 is unused, which leaves 2 and 5 in position
  // order.
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].keyword, 30013);
  EXPECT_EQ(cells[0].text, "12 Main St");
  EXPECT_EQ(cells[1].keyword, 30015);
  // Position 5 is written as a number: "QC" arrives as the code 2 with an empty text, where
  // position 2 keeps its text.
  EXPECT_EQ(cells[1].value, kQuebecProvince);
  EXPECT_EQ(cells[1].text, "");

  AddressMap untargeted;
  untargeted.Set(2, 30013, 926);
  WriteAddressMap(untargeted);  // no Column: nothing, no crash
}

// Each form of a Cell row: its value, and a text or a data word (the image keeps them apart).
TEST(PutCell, EveryFormWritesItsValueAndWord) {
  const struct {
    CellForm form;
    int32_t value;
    bool isText;
    const char* text;
  } cases[] = {
      {CellForm::Int, 12, true, ""},
      {CellForm::Amount, 1250, true, ""},
      {CellForm::Text, 0, true, "12.50"},
      {CellForm::NumberText, 7, true, "12.50"},
      {CellForm::RealOfCents, std::bit_cast<int32_t>(1250.0f), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.form));
    MappedClient client(2, {{926, "12.50"}});
    ASSERT_TRUE(client.ok());
    Column* column = client.table().NewColumn(kAnyKeyword, 0);
    Column* sub = client.table().NewColumn(30189, 0);
    // The number 7 is given with every form, so the cases also show that only NumberText uses it;
    // the others would fail if it leaked into their value.
    PutCell(*column, {.keyword = kAnyKeyword, .field = 926, .form = c.form, .number = 7}, sub);
    const std::vector<CellView> cells = Cells(column);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].value, c.value);
    EXPECT_EQ(cells[0].isText, c.isText);
    EXPECT_EQ(cells[0].text, c.text);
    EXPECT_EQ(cells[0].data, 0);
    EXPECT_EQ(cells[0].sub, sub);
  }
}

// Top-level Cells go to the keyword's first Column, made by the first of them.
TEST(PutTopCell, FirstColumnOfTheKeyword) {
  MappedClient client(2, {{926, "12.50"}, {927, "Second"}});
  ASSERT_TRUE(client.ok());
  PutTopCell(client.table(), {.keyword = kAnyKeyword, .field = 926, .form = CellForm::Int});
  // A second Column of the same keyword stands between the two calls, so the next Cell could go
  // astray. It must still land in instance 0, and no third Column may appear.
  client.table().NewColumn(kAnyKeyword, 5);
  PutTopCell(client.table(), {.keyword = kAnyKeyword, .field = 927, .form = CellForm::Text});
  ASSERT_EQ(Instances(client.table(), kAnyKeyword), (std::vector<int32_t>{0, 5}));
  const std::vector<CellView> cells = Cells(client.First(kAnyKeyword));
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].value, 12);
  EXPECT_EQ(cells[1].text, "Second");
}

TEST(NewFieldColumn, InstanceIsTheFieldsWholeNumber) {
  MappedClient client(2, {{926, "12"}});
  ASSERT_TRUE(client.ok());
  // Field 0 reads as 0, so it gives a Column of instance 0.
  EXPECT_EQ(NewFieldColumn(client.table(), kAnyKeyword, 0)->Instance(), 0);
  EXPECT_EQ(NewFieldColumn(client.table(), kAnyKeyword, 926)->Instance(), 12);
  EXPECT_EQ(Instances(client.table(), kAnyKeyword), (std::vector<int32_t>{0, 12}));
}

TEST(WholeNumbers, PlainDecimalAndSumsSaturated) {
  // Leading blanks are skipped and reading stops at the first character that is not a digit; a
  // text without a leading number gives 0.
  EXPECT_EQ(WholeValue("  -12abc"), -12);
  EXPECT_EQ(WholeValue("abc"), 0);
  EXPECT_EQ(WholeValue("99999999999999999999"), 2147483647);
  // The lowest int32 is written as a difference because 2147483648 does not fit an int literal.
  EXPECT_EQ(WholeValue("-99999999999"), -2147483647 - 1);
  EXPECT_EQ(SaturatingAdd(2147483647, 1), 2147483647);
  EXPECT_EQ(SaturatingAdd(-2147483647 - 1, -45), -2147483647 - 1);
}

}  // namespace
}  // namespace kxtest
