// The mapping takes what differs between packages from the current converter's profile
// alone: a converter with a profile of its own (a package neither shipped converter
// knows) and one without a profile, both reading a Fernwick block.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "MappingFixture.h"
#include "converters/MappingProfile.h"
#include "converters/XFer3Fernwick.h"
#include "extract/Reader.h"
#include "mapping/IncomeStatement.h"
#include "mapping/Primitives.h"
#include "mapping/Schedules.h"

using namespace kx;

namespace kxtest {
namespace {

constexpr TrusteeRow kThirdTrustee[] = {{.position = 7, .keyword = 31513, .fields = {1416, 1436}}};
constexpr LineCodeText kThirdLineCodes[] = {{.text = "1.4", .code = 80}};
constexpr MappingProfile kThirdProfile{
    .trusteeRows = kThirdTrustee,
    .lineCodeTexts = kThirdLineCodes,
    .rentalCapital = {.offset = 3, .keyword = 11038},
    .share = {.rate = ShareRate::OfRateField,
              .unitsMethod = 3,
              .rateMethod = 4,
              .rateScale = 100.0f},
};

// The Fernwick field hook with another profile, or none.
class OtherPackage : public XFer3Fernwick {
 public:
  explicit OtherPackage(const MappingProfile* profile) { SetProfile(profile); }
};

// A loaded Fernwick client read through an OtherPackage converter, and its TableMgr.
class OtherClient {
 public:
  OtherClient(const MappingProfile* profile, const FieldMap& fields)
      : client_(kXferTypeFernwick, fields) {
    EXPECT_TRUE(client_.ok());
    delete ReplaceConverter(new OtherPackage(profile));
  }
  TableMgr& table() { return table_; }

 private:
  LoadedClient client_;
  TestKeywords keywords_{MappingGroups()};
  TableMgr table_{keywords_.table()};
};

const FieldMap kClient = {
    {1421, "Trustee"},
    {1416, "F-1416"},  // trustee 1 with a position-7 field
    {7, "Doe"},
    {36, "4"},
    {27, "250"},  // beneficiary 1: method 4, rate field
    {44, "Roe"},
    {73, "1"},  // beneficiary 2: Fernwick's units method
};

std::vector<CellView> ShareCells(TableMgr& table, int beneficiary) {
  const std::vector<Column*> chain = Chain(table, 30138);
  if (static_cast<size_t>(beneficiary) >= chain.size()) return {};
  return Cells(SubOf(chain[static_cast<size_t>(beneficiary)], 30264));
}

TEST(PackageProfile, ConverterOfAnotherPackageBringsItsOwnProfile) {
  OtherClient client(&kThirdProfile, kClient);
  EXPECT_EQ(&CurrentProfile(), &kThirdProfile);

  TrustSchedule(client.table());
  Column* trustee = SubOf(client.table().FindColumn(30001), 30062);
  const std::vector<CellView> position7 = CellsOf(trustee, 31513);
  ASSERT_EQ(position7.size(), 1u);
  EXPECT_EQ(position7[0].text, "F-1416");
  EXPECT_TRUE(CellsOf(trustee, 30031).empty());

  EXPECT_EQ(LineCode("1.4"), 80);
  EXPECT_EQ(LineCode("47.1"), 47);
  EXPECT_EQ(LineCode("10.1"), 52);

  for (const IncomeStatement& statement : IncomeStatementTables()) {
    const CapitalRows capital = CapitalRowsOf(statement, CurrentProfile());
    if (!statement.capital.describedByPackage) continue;
    ASSERT_EQ(capital.Rows().size(), 4u) << statement.name;
    EXPECT_EQ(capital.Rows()[1].descriptionField, capital.Rows()[1].classField + 3)
        << statement.name;
    EXPECT_EQ(capital.descriptionKeyword, 11038);
  }

  Beneficiaries(client.table());
  const std::vector<CellView> rate = ShareCells(client.table(), 0);
  ASSERT_EQ(rate.size(), 2u);
  EXPECT_EQ(rate[0].keyword, 30221);
  EXPECT_EQ(rate[0].value, 1);
  EXPECT_EQ(rate[1].keyword, 30226);
  EXPECT_FLOAT_EQ(rate[1].Real(), 25000.0f / 100.0f);
  // Method 1 is neither this profile's units method nor its rate method.
  EXPECT_TRUE(ShareCells(client.table(), 1).empty());
  EXPECT_EQ(Chain(client.table(), 30138).size(), 2u);
}

TEST(PackageProfile, ConverterWithoutProfileWritesOnlyWhatEveryPackageHas) {
  OtherClient client(nullptr, kClient);
  TrustSchedule(client.table());
  Column* trustee = SubOf(client.table().FindColumn(30001), 30062);
  ASSERT_NE(trustee, nullptr);
  EXPECT_TRUE(CellsOf(trustee, 31513).empty());
  EXPECT_TRUE(CellsOf(trustee, 30031).empty());
  EXPECT_EQ(CellsOf(trustee, 30013).size(), 1u);

  EXPECT_EQ(LineCode("1.4"), 1);
  for (const IncomeStatement& statement : IncomeStatementTables()) {
    EXPECT_EQ(CapitalRowsOf(statement, CurrentProfile()).Rows().empty(),
              statement.capital.describedByPackage)
        << statement.name;
  }

  // The share Column is linked, and nothing is written into it.
  Beneficiaries(client.table());
  ASSERT_EQ(Chain(client.table(), 30138).size(), 2u);
  EXPECT_NE(SubOf(Chain(client.table(), 30138)[0], 30264), nullptr);
  EXPECT_TRUE(ShareCells(client.table(), 0).empty());
  EXPECT_TRUE(ShareCells(client.table(), 1).empty());
}

}  // namespace
}  // namespace kxtest
