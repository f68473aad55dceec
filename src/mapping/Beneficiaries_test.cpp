// Step 3 of the mapping: beneficiary blocks, their types and name branches, addresses
// and the share rules of both converters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "MappingFixture.h"
#include "converters/BeneficiaryBlocks.h"
#include "mapping/Schedules.h"

using namespace kx;

namespace kxtest {
namespace {

constexpr int kBeneficiary = 30138;

// Field k of block b.
int F(int block, int k) { return BeneficiaryField(block, k); }

// Expects exactly one Cell with the keyword. The expectation does not end the test, so an empty
// list returns -1 instead of being indexed.
int32_t Value(Column* column, int keyword) {
  const std::vector<CellView> cells = CellsOf(column, keyword);
  EXPECT_EQ(cells.size(), 1u) << keyword;
  return cells.empty() ? -1 : cells[0].value;
}

TEST(Beneficiaries, BlockWithoutNameFieldsWritesNothing) {
  // The block has a type, a given name, a city and a share kind, but neither field 7 nor field 10,
  // which alone make it a beneficiary.
  MappedClient mapped(
      2, {{F(0, 1), "2"}, {F(0, 2), "John"}, {F(0, 20), "City"}, {F(0, 25), "1"}}, Beneficiaries);
  EXPECT_TRUE(mapped.Chain(kBeneficiary).empty());
}

TEST(Beneficiaries, TypesAndTheirNameBranch) {
  const struct {
    const char* source;
    bool withBusinessId;
    int32_t type;
    bool individual;
    bool businessId;
    bool trustId;
  } cases[] = {
      {"2", false, 1, true, false, false},
      {"3", false, 5, false, false, true},
      {"4", true, 6, false, true, false},
      {"4", false, 9, false, false, false},
      {"5", false, 10, false, false, false},
      {"", false, 7, true, false, false},
      {"8", false, 7, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    // Both names, the trust number and the organisation number are filled in every case. A Cell
    // that is absent afterwards is thus absent because of the type, not for want of data.
    FieldMap fields = {{F(0, 1), c.source},
                       {F(0, 7), "Person"},
                       {F(0, 10), "Org"},
                       {F(0, 9), "T12345678"},
                       {F(0, 11), "Org id"}};
    // Set for one case only, since it is what moves source 4 from type 9 to type 6.
    if (c.withBusinessId) fields[F(0, 12)] = "BN1";
    MappedClient mapped(3, fields, Beneficiaries);
    Column* b = mapped.Only(kBeneficiary);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Value(b, kBeneficiary), c.type);
    EXPECT_EQ(CellsOf(b, 30139).size(), c.individual ? 1u : 0u);
    EXPECT_EQ(CellsOf(b, 30218).size(), c.individual ? 0u : 1u);
    EXPECT_EQ(CellsOf(b, 30219).size(), c.individual ? 0u : 1u);
    EXPECT_EQ(CellsOf(b, 30887).size(), c.businessId ? 1u : 0u);
    EXPECT_EQ(CellsOf(b, 30143).size(), c.trustId ? 1u : 0u);
    // The source Cell is expected even for an empty field 1, with value 0. Value also checks that
    // it is there exactly once.
    EXPECT_EQ(Value(b, 30595), c.source[0] ? std::atoi(c.source) : 0);
  }
}

TEST(Beneficiaries, IndividualNameAndAddress) {
  MappedClient mapped(3,
                      {{F(2, 7), "Doe"},
                       {F(2, 2), "John"},
                       {F(2, 3), "Q"},
                       {F(2, 8), "123456789"},
                       {F(2, 21), "1 King St"},
                       {F(2, 20), "Town"},
                       {F(2, 24), "QC"},
                       {F(2, 23), "H0H 0H0"},
                       {F(2, 5), "True"}},
                      Beneficiaries);
  Column* b = mapped.Only(kBeneficiary);
  ASSERT_NE(b, nullptr);
  Column* name = SubOf(b, 30139);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(CellsOf(b, 30139)[0].text, "Doe");
  // The Cells are expected in ascending keyword order, which is not the order of writing:
  // PutIndividualName writes 30217 and 30141 before the address.
  const std::vector<CellView> cells = Cells(name);
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_EQ(cells[0].keyword, 30013);
  EXPECT_EQ(cells[0].text, "1 King St");
  EXPECT_EQ(cells[1].keyword, 30014);
  EXPECT_EQ(cells[1].text, "Town");
  EXPECT_EQ(cells[2].keyword, 30015);
  // "QC" reads as the number 2, both here at position 5 of the address and in the beneficiary's
  // own Cell 30382 further down.
  EXPECT_EQ(cells[2].value, 2);
  EXPECT_EQ(cells[3].keyword, 30017);
  EXPECT_EQ(cells[4].keyword, 30141);
  EXPECT_EQ(cells[4].text, "123-456-789");
  EXPECT_EQ(cells[5].keyword, 30217);
  EXPECT_EQ(cells[5].text, "John Q.");
  EXPECT_EQ(Value(b, 30382), 2);
  EXPECT_EQ(Value(b, 30110), 1);
}

// Fernwick: raw field 36 reading 1 shares by units, anything else by rate; field 25
// gives the share code.
TEST(Beneficiaries, FernwickShareRules) {
  // The cases cover a method with and without decimals, which must read alike, and an empty
  // method, which falls to the rate. The kinds run through empty for code 3, 1 for code 2, and 2
  // and 7 for code 1.
  const struct {
    const char* method;
    const char* kind;
    int32_t expectedMethod;
    int32_t code;
  } cases[] = {
      {"1", "", 2, 3},
      {"1.00", "1", 2, 2},
      {"2", "2", 1, 1},
      {"", "7", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    MappedClient mapped(2,
                        {{F(1, 7), "Doe"},
                         {F(1, 36), c.method},
                         {F(1, 25), c.kind},
                         {F(1, 26), "40"},
                         {F(1, 27), "0.5"}},
                        Beneficiaries);
    Column* b = mapped.Only(kBeneficiary);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Value(b, 30264), 1);
    Column* share = SubOf(b, 30264);
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->Instance(), 1);
    EXPECT_EQ(Value(share, 30221), c.expectedMethod);
    // Units and rate exclude each other: although fields 26 and 27 are both filled, only the one
    // the method asks for may give a Cell.
    if (c.expectedMethod == 2) {
      const std::vector<CellView> units = CellsOf(share, 30263);
      ASSERT_EQ(units.size(), 1u);
      EXPECT_EQ(units[0].value, 40);
      EXPECT_EQ(units[0].data, c.code);
      EXPECT_TRUE(CellsOf(share, 30226).empty());
    } else {
      const std::vector<CellView> rate = CellsOf(share, 30226);
      ASSERT_EQ(rate.size(), 1u);
      // The field "0.5" is taken as 50 cents and divided by this profile's scale of 1000000.
      EXPECT_FLOAT_EQ(rate[0].Real(), 50.0f / 1000000.0f);
      EXPECT_EQ(rate[0].data, c.code);
    }
  }
}

TEST(Beneficiaries, QuillanShareRatiosAndZeroDivisor) {
  // Field 34 over field 32 is 250 / 1000, or 25 percent. Fields 33 and 31, the second pair, are
  // left out and read as 0, yet their rate Cell must still be written, with data 2.
  MappedClient mapped(
      3, {{F(0, 7), "Doe"}, {F(0, 36), "1"}, {F(0, 34), "250"}, {F(0, 32), "1000"}}, Beneficiaries);
  Column* share = SubOf(mapped.Only(kBeneficiary), 30264);
  ASSERT_NE(share, nullptr);
  EXPECT_EQ(Value(share, 30221), 1);
  const std::vector<CellView> rates = CellsOf(share, 30226);
  ASSERT_EQ(rates.size(), 2u);
  EXPECT_FLOAT_EQ(rates[0].Real(), 25.0f);
  EXPECT_EQ(rates[0].data, 1);
  EXPECT_TRUE(std::isnan(rates[1].Real()));  // 0 / 0
  EXPECT_EQ(rates[1].data, 2);
}

// 590 / 1000 is rounded to single precision (0.58999997) before it is multiplied by 100,
// so the share is 58.999996, one unit in the last place below 59. Arithmetic that kept
// the quotient in extended precision (the x87 unit of a 32-bit build without SSE2) would
// store 59.0, which the image shows as "59.0" in place of "59.0000".
TEST(Beneficiaries, QuillanRatioIsRoundedToSinglePrecisionBeforeScaling) {
  MappedClient mapped(3,
                      {{F(0, 7), "Doe"},
                       {F(0, 36), "1"},
                       {F(0, 34), "590"},
                       {F(0, 32), "1000"},
                       {F(0, 33), "1"},
                       {F(0, 31), "3"}},
                      Beneficiaries);
  const std::vector<CellView> rates = CellsOf(SubOf(mapped.Only(kBeneficiary), 30264), 30226);
  ASSERT_EQ(rates.size(), 2u);
  // The bits are compared because EXPECT_FLOAT_EQ accepts a difference of up to four units in the
  // last place and would let 59.0 pass. The second rate checks the other pair, 1 / 3.
  EXPECT_EQ(static_cast<uint32_t>(rates[0].value), 0x426BFFFFu);  // 58.999996f
  EXPECT_EQ(static_cast<uint32_t>(rates[1].value), 0x42055556u);  // 33.333336f
}

TEST(Beneficiaries, QuillanUnitsAndOtherMethods) {
  // Here method 2 means units, where the Fernwick cases use 1. Field 26 is empty, but its Cell is
  // still expected, and the empty field 25 gives it share code 3.
  MappedClient units(3, {{F(0, 7), "Doe"}, {F(0, 36), "2"}}, Beneficiaries);
  Column* share = SubOf(units.Only(kBeneficiary), 30264);
  EXPECT_EQ(Value(share, 30221), 2);
  ASSERT_EQ(CellsOf(share, 30263).size(), 1u);
  EXPECT_EQ(CellsOf(share, 30263)[0].data, 3);

  // Method 3 is neither the units nor the rate method of this profile. Field 36 has data, so the
  // share Column exists and is linked, but it holds no Cell.
  MappedClient other(3, {{F(0, 7), "Doe"}, {F(0, 36), "3"}}, Beneficiaries);
  Column* empty = SubOf(other.Only(kBeneficiary), 30264);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(Cells(empty).empty());

  // With fields 25, 27 and 36 all empty there is not even a share Cell in the beneficiary.
  MappedClient none(3, {{F(0, 7), "Doe"}}, Beneficiaries);
  EXPECT_TRUE(CellsOf(none.Only(kBeneficiary), 30264).empty());
}

TEST(Beneficiaries, LastBlockUsesFields519To555) {
  // Block 14 starts after field 37 x 14 = 518, so its type is field 519 and its name field 525.
  // Field 556 lies one past the block's end at 555 and is filled to show that it does not disturb
  // the beneficiary.
  MappedClient mapped(
      3, {{F(14, 7), "Last"}, {F(14, 1), "2"}, {556, "Owner of business 1"}}, Beneficiaries);
  Column* b = mapped.Only(kBeneficiary);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Value(b, kBeneficiary), 1);
  EXPECT_EQ(CellsOf(b, 30139)[0].text, "Last");
}

}  // namespace
}  // namespace kxtest
