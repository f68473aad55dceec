#include "converters/XFer3Fernwick.h"

#include <gtest/gtest.h>

#include <string>

#include "HookCases.h"
#include "TableHash.h"

using namespace kx;

namespace {

using kxtest::HookCase;

void Expect(std::initializer_list<HookCase> cases) {
  kxtest::ExpectHookCases(kXferTypeFernwick,
                          std::span<const HookCase>(cases.begin(), cases.size()));
}

TEST(FernwickHookTest, AnswersForItsFieldNumbersOnly) {
  XFer3Fernwick converter;
  EXPECT_STREQ(converter.VersionTag(), "V2024");
  // The 191 fields of its rules, as they were checked against the package's encodings.
  const std::vector<int> fields = kxtest::HookFields(converter);
  EXPECT_EQ(fields.size(), 191u);
  EXPECT_EQ(kxtest::TableHash(fields), "a9bc5e6461cf1c34");
  kxtest::ExpectUnruledFieldsUntouched(converter);
  // Every beneficiary block carries the offset rules, the last one included.
  for (int field : {8, 16, 526, 534, 527, 530, 539, 542, 36, 1445}) {
    EXPECT_TRUE(converter.FieldHook(field, nullptr)) << field;
  }
  for (int field : {5, 556, 1223 + 1, 1446, 9999})
    EXPECT_FALSE(converter.FieldHook(field, nullptr)) << field;
}

// Eight digits gain a leading zero, an absent number gives zeros, and "-1" gives nothing. 45 is
// field 8 one block of 37 fields later.
TEST(FernwickHookTest, IdentificationNumbers) {
  Expect({
      {8, {{8, "123 456 789"}}, "123-456-789"},
      {45, {{45, "123-456-789"}}, "123-456-789"},
      {534, {{534, "123456789"}}, "123-456-789"},
      {1398, {{1398, "12345678"}}, "012-345-678"},
      {16, {}, "000-000-000"},
      {53, {{53, "-1"}}, ""},
      {1207, {}, "000-000-000"},
  });
}

TEST(FernwickHookTest, PostalAndPhoneTexts) {
  Expect({
      {527, {{527, "A1B 2C3"}}, "A1B2C3"},
      {12, {{12, "123 456 789"}}, "123-4567-89"},
      {49, {{49, "12"}}, "12"},
      {12, {}, ""},
  });
}

// A leading "Apt " is dropped but "Suite" is kept, and a unit without a street gives nothing.
TEST(FernwickHookTest, UnitJoinedToStreet) {
  Expect({
      {21, {{21, "12 Main St"}, {22, "Apt 4"}}, "4-12 Main St"},
      {58, {{58, "1 King St"}, {59, "Suite 5"}}, "Suite 5-1 King St"},
      {21, {{21, "1 King St"}}, "1 King St"},
      {21, {{22, "Apt 4"}}, ""},
      {21, {{21, "12 Main St"}, {22, "Unit Apt 4"}}, "Unit Apt 4-12 Main St"},
  });
}

// The code set depends on the field: "nu" is 16 in 542 but 18 in 559, and Quebec is 2 in 24 but 1
// in 1169.
TEST(FernwickHookTest, Provinces) {
  Expect({
      {24, {{24, "Quebec"}}, "2"},
      {542, {{542, "nu"}}, "16"},
      {1397, {{1397, "ontario"}}, "9"},
      {1433, {{1433, "Texas"}}, ""},
      {1413, {}, ""},
      {559, {{559, "NU"}}, "18"},
      {1169, {{1169, "Quebec"}}, "1"},
  });
}

// 1369 compares texts, not numbers, so "05" and "5.0" do not count as "5"; 939 goes by the amount,
// so "0.00" counts as absent.
TEST(FernwickHookTest, CodesFromPresence) {
  Expect({
      {36, {{36, "x"}}, "1"},
      {36, {{27, "abc"}}, "2"},
      {36, {}, "1"},
      {562, {{562, "x"}}, "3"},
      {666, {}, "1"},
      {939, {{939, "12"}}, "8"},
      {939, {{939, "0.00"}}, "5"},
      {939, {}, "5"},
      {1369, {{1369, "5"}}, "1"},
      {1369, {{1369, "05"}}, "2"},
      {1369, {{1369, "5.0"}}, "2"},
      {1369, {}, "2"},
  });
}

TEST(FernwickHookTest, NamePairFieldsStayAsTheyAre) {
  // The first name field of each pair is not in this package's blocks.
  Expect({{561, {{561, "Smith"}}, "Smith"}, {1285, {}, ""}});
}

// 214748.37 is 21474837 cents, and 100 times that passes the largest 32-bit value, so the limit
// comes out.
TEST(FernwickHookTest, ScaledAmountsSaturate) {
  Expect({
      {645, {{645, "0.5"}}, "5000"},
      {645, {{645, "-0.5"}}, "-5000"},
      {1012, {{1012, "0.125"}}, "1300"},
      {1332, {}, ""},
      {654, {{654, "214748.37"}}, "2147483647"},
      {654, {{654, "-30000000"}}, "-2147483648"},
  });
}

// 659 and 1336 come out one year later, while 1378 and 1393 move to the end of the same year,
// whether given as a date or as a bare year.
TEST(FernwickHookTest, DatesAndYearEnds) {
  Expect({
      {659, {{659, "28-02-2019"}}, "28-02-2020"},
      {1336, {{1336, "01/01/99"}}, "01-01-2000"},
      {763, {}, "00-00-1901"},
      {1378, {{1378, "30-06-2022"}}, "31-12-2022"},
      {1393, {{1393, "2022"}}, "31-12-2022"},
      {1380, {}, ""},
  });
}

// 900 alone gives nothing because the rule needs text in 901 itself. In the last case the cents
// stop at 2147483647, which makes 21474836 dollars.
TEST(FernwickHookTest, DollarSums) {
  Expect({
      {901, {{900, "100.50"}, {901, "200.75"}}, "301"},
      {901, {{900, "100.00"}}, ""},
      {903, {{902, "-100.50"}, {903, "-0.75"}}, "-101"},
      {915, {{914, "30000000"}, {915, "1"}}, "21474836"},
  });
}

TEST(FernwickHookTest, PercentagesToFractions) {
  Expect({
      {1172, {{1172, "50"}}, "0.5000"},
      {1223, {{1223, "12.5"}}, "0.1250"},
      {1337, {{1337, "33.333333"}}, "0.3333"},
      {1286, {}, ""},
  });
}

TEST(FernwickHookTest, ShareClasses) {
  Expect({
      {1342, {{1342, "Class A common"}}, "1"},
      {1347, {{1347, "Class B common"}}, "2"},
      {1352, {{1352, "Class A preferred"}}, "3"},
      {1357, {{1357, "Class B preferred"}}, "4"},
      {1362, {{1362, "class a common"}}, "6"},
      {1342, {}, "6"},
  });
}

// 20 has a row in the Quebec table alone, so without a province in 1397 it gives nothing.
TEST(FernwickHookTest, TrustCodes) {
  Expect({
      {1399, {{1399, "10"}}, "15"},
      {1399, {{1399, "7"}}, "7"},
      {1399, {{1399, "abc"}}, ""},
      {1400, {{1400, "4"}, {1397, "QC"}}, "2"},
      {1400, {{1400, "4"}, {1397, "PQ"}}, "2"},
      {1400, {{1400, "4"}, {1397, "6"}}, "2"},
      {1400, {{1400, "5"}, {1397, "Quebec"}}, "35"},
      {1400, {{1400, "4"}, {1397, "Ontario"}}, "32"},
      {1400, {{1400, "20"}}, ""},
      {1404, {{1404, "1"}}, "1"},
      {1404, {{1404, "311"}}, "39"},
      {1404, {{1404, "99"}}, ""},
  });
}

TEST(FernwickHookTest, Names) {
  // Two parts of 80 and the blank make 161 characters, which must come through uncut.
  const std::string longPart(80, 'a');
  Expect({
      {1421, {{1421, "Smith"}, {1422, "Jr"}}, "Smith Jr"},
      {1421, {{1422, "Jr"}}, "Jr"},
      {1424, {{1424, "Smith"}}, "Smith"},
      {1424, {{1424, longPart}, {1425, longPart}}, longPart + " " + longPart},
      {1440, {{1440, "John Smith"}}, "Smith"},
      {1440, {{1440, "Cher"}}, "Cher"},
      {1443, {{1440, "John Smith"}}, "John"},
      {1443, {{1443, "Jack"}, {1440, "John Smith"}}, "Jack"},
      {1442, {{1442, "Mrs"}}, "2"},
      {1442, {{1442, "Dr."}}, ""},
      {1445, {{1445, "Bob"}}, ""},
  });
}

TEST(FernwickHookTest, HasDataOfComputedFields) {
  kxtest::LoadedClient client(kXferTypeFernwick, {});
  ASSERT_TRUE(client.ok());
  EXPECT_TRUE(HasData(36));
  EXPECT_TRUE(HasData(1369));
  EXPECT_FALSE(HasData(1399));
}

}  // namespace
