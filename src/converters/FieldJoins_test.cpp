/*
 * Checks the parsers that sum or join other fields against a client block loaded for each test.
 * The parsers take only field numbers and read the current client, so a LoadedClient must be set
 * up and its ok() confirmed before they are called. Amounts go in as decimal texts and come back
 * as cents; joins rewrite a local field buffer, which later steps of the same test build on.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "CapturedDiagnostics.h"
#include "ExtractFixture.h"
#include "converters/ValueParsers.h"
#include "extract/FieldAccess.h"
#include "extract/XferProg.h"

using namespace kx;

namespace {

// Fields 1005 to 1169 are consecutive lines of a Fernwick block.
constexpr int kFirst = 1005;

// Each field is worth 100 cents, so a sum divided by 100 tells how many fields were read.
kxtest::FieldMap OneDollarEach(int count) {
  kxtest::FieldMap fields;
  for (int i = 0; i < count; ++i) fields[kFirst + i] = "1.00";
  return fields;
}

TEST(AddAllFieldsTest, SumsTheListedFields) {
  // 1.25 gives 125 cents and the parentheses make 2.50 negative, so both together give 125 - 250 =
  // -125. The field between them has no data and adds 0.
  kxtest::LoadedClient client(kXferTypeFernwick, {{kFirst, "1.25"}, {kFirst + 2, "(2.50)"}});
  ASSERT_TRUE(client.ok());
  EXPECT_EQ(AddAllFields(kFirst, kFieldListEnd), 125);
  EXPECT_EQ(AddAllFields(kFirst, kFirst + 1, kFirst + 2, kFieldListEnd), -125);
  EXPECT_EQ(AddAllFields(kFirst + 1, kFirst + 3, kFieldListEnd), 0);
  EXPECT_EQ(AddAllFields(kFieldListEnd), 0);
  EXPECT_EQ(AddFieldRange(kFirst, 3), -125);
}

TEST(AddAllFieldsTest, SaturatesAtTheInt32Range) {
  // Each amount is 2,000,000,000 cents and fits an int32_t alone, but two of one sign reach
  // 4,000,000,000 and are clamped. All four give exactly 0 because the sum is kept in 64 bits and
  // clamped once at the end; clamping at each step would give -1852516353.
  kxtest::LoadedClient client(kXferTypeFernwick,
                              {{kFirst, "20000000"},
                               {kFirst + 1, "20000000"},
                               {kFirst + 2, "-20000000"},
                               {kFirst + 3, "-20000000"}});
  ASSERT_TRUE(client.ok());
  EXPECT_EQ(AddAllFields(kFirst, kFirst + 1, kFieldListEnd), 2147483647);
  EXPECT_EQ(AddAllFields(kFirst + 2, kFirst + 3, kFieldListEnd), -2147483647 - 1);
  EXPECT_EQ(AddFieldRange(kFirst, 4), 0);
}

TEST(AddAllFieldsTest, ListBound) {
  // Thirty filled fields reach past f + 28, so a sum of 2800 rather than 2900 shows that f + 28
  // was not read after the cut.
  kxtest::LoadedClient client(kXferTypeFernwick, OneDollarEach(30));
  ASSERT_TRUE(client.ok());
  const int f = kFirst;
  kxtest::CapturedDiagnostics diagnostics;
  // The first field and 26 more, then the end: within the bound.
  // clang-format off
  EXPECT_EQ(AddAllFields(f, f + 1, f + 2, f + 3, f + 4, f + 5, f + 6, f + 7, f + 8, f + 9,
                         f + 10, f + 11, f + 12, f + 13, f + 14, f + 15, f + 16, f + 17, f + 18,
                         f + 19, f + 20, f + 21, f + 22, f + 23, f + 24, f + 25, f + 26,
                         kFieldListEnd),
            2700);
  // clang-format on
  EXPECT_EQ(diagnostics.Take(), "");
  // A 27th number after the first is still added, then the list is cut.
  // clang-format off
  EXPECT_EQ(AddAllFields(f, f + 1, f + 2, f + 3, f + 4, f + 5, f + 6, f + 7, f + 8, f + 9,
                         f + 10, f + 11, f + 12, f + 13, f + 14, f + 15, f + 16, f + 17, f + 18,
                         f + 19, f + 20, f + 21, f + 22, f + 23, f + 24, f + 25, f + 26, f + 27,
                         f + 28, kFieldListEnd),
            2800);
  // clang-format on
  EXPECT_EQ(diagnostics.Take(),
            "Missing sentinal in AddAllFields, first field = " + std::to_string(f + 1) + " \n");
}

TEST(FieldJoinTest, JoinAndAppendOnlyWithData) {
  kxtest::LoadedClient client(kXferTypeFernwick, {{kFirst, "John"}, {kFirst + 1, "Smith"}});
  ASSERT_TRUE(client.ok());
  char text[kGetFieldBufferSize] = "Doe";
  // Only the first of the two fields is tested for data: it is empty here, so the text stays
  // although the second holds "Smith".
  JoinFields(text, kFirst + 2, kFirst + 1);
  EXPECT_STREQ(text, "Doe");
  JoinFields(text, kFirst, kFirst + 1);
  EXPECT_STREQ(text, "John Smith");
  AppendField(text, kFirst + 2);
  EXPECT_STREQ(text, "John Smith");
  AppendField(text, kFirst);
  EXPECT_STREQ(text, "John Smith John");
  // An empty unit returns before any joining, so no stray dash is put in front of the street.
  JoinUnitToStreet(text, kFirst + 2);
  EXPECT_STREQ(text, "John Smith John");
}

TEST(FieldJoinTest, ResultsStayInsideTheBuffer) {
  const std::string part(80, 'x');
  kxtest::LoadedClient client(kXferTypeFernwick, {{kFirst, part}});
  ASSERT_TRUE(client.ok());
  char text[kGetFieldBufferSize];
  // The text already fills the buffer, leaving no room for the blank or the appended field.
  std::snprintf(text, sizeof text, "%s", std::string(kGetFieldBufferSize - 1, 'y').c_str());
  AppendField(text, kFirst);
  EXPECT_EQ(std::strlen(text), kGetFieldBufferSize - 1);
  // The unit goes in front, so its 80 characters and the dash survive and the end of the old text
  // is cut.
  JoinUnitToStreet(text, kFirst);
  EXPECT_EQ(std::string(text).substr(0, 81), part + "-");
  EXPECT_EQ(std::strlen(text), kGetFieldBufferSize - 1);
}

}  // namespace
