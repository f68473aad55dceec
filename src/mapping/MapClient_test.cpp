// The whole mapping of fully populated clients of both packages, serialised with the
// sample keyword table: every keyword written must be known and sit in its group.
#include "mapping/MapClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CapturedDiagnostics.h"
#include "MappingFixture.h"
#include "converters/BeneficiaryBlocks.h"
#include "model/ImageBuilder.h"

using namespace kx;

namespace {

using testing::HasSubstr;
using testing::Not;

using kxtest::FieldMap;

// Plausible texts for the fields whose meaning the converters or the schedules test;
// every other field of the sequence holds a small number.
FieldMap PopulatedClient(int xferType) {
  FieldMap fields;
  // Filling the whole sequence first lets the later assignments replace the number where a text is
  // needed.
  for (int field : kxtest::FieldsInLineOrder(xferType)) fields[field] = "12";
  const char* types[] = {"2", "3", "4", "5", ""};
  for (int block = 0; block < kBeneficiaryBlockCount; ++block) {
    const int base = BeneficiaryField(block, 0);
    // The types repeat every five blocks: block 4 gets the empty type and block 5 starts again
    // with "2".
    fields[base + 1] = types[block % 5];
    fields[base + 2] = "Jane";
    fields[base + 3] = "Q";
    fields[base + 7] = "Doe";
    fields[base + 10] = "Doe Holdings";
    fields[base + 24] = "QC";
    fields[base + 5] = "True";
    fields[base + 36] = block % 2 ? "1" : "2";
  }
  const FieldMap overrides = {
      {1031, "Smith Family Trust"},
      {1032, "31-12-2023"},
      {1029, "2"},
      {1397, "QC"},
      {1413, "QC"},
      {1433, "ON"},
      {1399, "1"},
      {1400, "3"},
      {1401, "Spousal trust"},
      {1342, "Class A common"},
      {1347, "Voting units"},
      {939, "1"},
      {659, "01-02-2020"},
      {1027, "01-02-2020"},
      {1376, "1"},
      {1381, "True"},
      {1384, "1.00"},
      {1388, "1"},
      {563, "CEC"},
      {564, "Sales"},
      {1406, "4"},
  };
  // Applied last, so these texts win over both the general "12" and the beneficiary values.
  for (const auto& [field, text] : overrides) fields[field] = text;
  return fields;
}

// The parameter is the transfer type, which selects the field sequence and the package of the
// client.
class FullClient : public testing::TestWithParam<int> {};

TEST_P(FullClient, MapsWithoutKeywordDiagnostics) {
  kxtest::TestKeywords keywords(kxtest::ReadKeywordTsv(KXW_SAMPLE_KEYWORDS));
  // An unreadable sample file gives no rows, so the test stops here and prints the path instead of
  // failing later for unclear reasons.
  ASSERT_GT(keywords.table().Count(), 0) << KXW_SAMPLE_KEYWORDS;
  kxtest::LoadedClient client(GetParam(), PopulatedClient(GetParam()));
  ASSERT_TRUE(client.ok());
  std::vector<unsigned char> record(kxwhost::FixedRec::kSize, 0);
  TableMgr table(keywords.table());

  // Capturing starts before the mapping and ends after the image is built, so messages from both
  // steps are checked.
  kxtest::CapturedDiagnostics diagnostics;
  MapClient(FixedRecord(record.data()), table);
  TableAccum image(table, keywords.table(), 1);
  const bool built = image.BuildImage();
  const std::string output = diagnostics.Take();

  EXPECT_TRUE(built);
  EXPECT_FALSE(table.Failed());
  // A mapping that wrote next to nothing would also produce no diagnostics; this lower bound keeps
  // the checks below meaningful.
  EXPECT_GT(image.Count(), 1000);
  EXPECT_THAT(output, Not(HasSubstr("Cf kw")));
  EXPECT_THAT(output, Not(HasSubstr("Invalid cf id")));
  EXPECT_THAT(output, Not(HasSubstr("Failed BSearch")));
}

INSTANTIATE_TEST_SUITE_P(BothPackages, FullClient,
                         testing::Values(kXferTypeFernwick, kXferTypeQuillan));

}  // namespace
