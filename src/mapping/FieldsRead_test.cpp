// FieldsRead against the reads the conversion really makes. Every line of a client block
// holds data padded with blanks to the 100 characters the reader keeps: RawField cuts a
// text longer than 80 characters and writes the cut text back, so once the mapping has run
// the lines that became shorter are exactly the fields something read, through the
// mapping, the converter's hook or a value parser. A read that no table or list declares,
// and a declared field that no client ever has read, both fail.
#include "mapping/MapClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CapturedDiagnostics.h"
#include "ExtractFixture.h"
#include "MappingFixture.h"
#include "converters/BeneficiaryBlocks.h"
#include "extract/ClientFields.h"
#include "extract/Reader.h"
#include "kxwhost/Formats.h"

using namespace kx;

namespace {

using testing::HasSubstr;
using testing::Not;

using kxtest::FieldMap;

constexpr size_t kStoredLine = 100;  // characters of a data line the reader keeps

// A client whose every line holds data; variant turns the choices that decide which fields
// the mapping reads: the trust type, a Quebec trust or not, each beneficiary's type and
// share method.
FieldMap EveryFieldFilled(int xferType, int variant) {
  FieldMap fields;
  for (int field : kxtest::FieldsInLineOrder(xferType)) fields[field] = "12";
  const std::vector<std::string> types = {"2", "3", "4", "5", "7"};
  const std::vector<std::string> methods = {"1", "2", "3"};
  for (size_t block = 0; block < kBeneficiaryBlockCount; ++block) {
    const int base = BeneficiaryField(static_cast<int>(block), 0);
    const size_t turn = block + static_cast<size_t>(variant);
    fields[base + 1] = types[turn % types.size()];
    fields[base + 36] = methods[turn % methods.size()];
  }
  fields[1032] = "31-12-2023";
  fields[1399] = variant % 2 == 0 ? "1" : "2";
  fields[1397] = variant % 3 == 0 ? "QC" : "ON";
  fields[563] = "CEC";
  return fields;
}

// The fields of the client's lines that the mapping read. A block of long lines would not
// fit the reader's buffer: a third of the lines is padded at a time, and the client mapped
// once for each third (the padding changes no value: cleaning removes it).
FieldSet ObservedReads(int xferType, const FieldMap& fields) {
  constexpr size_t kParts = 3;
  const std::vector<int>& lines = kxtest::FieldsInLineOrder(xferType);
  FieldSet read;
  for (size_t part = 0; part < kParts; ++part) {
    FieldMap padded = fields;
    for (size_t line = part; line < lines.size(); line += kParts)
      padded[lines[line]].resize(kStoredLine, ' ');
    kxtest::LoadedClient client(xferType, padded);
    EXPECT_TRUE(client.ok());
    kxtest::TestKeywords keywords(kxtest::MappingGroups());
    TableMgr table(keywords.table());
    std::vector<unsigned char> record(kxwhost::FixedRec::kSize, 0);
    kxtest::CapturedDiagnostics diagnostics;  // "Data truncated in RawField", a field read
    MapClient(FixedRecord(record.data()), table);
    EXPECT_THAT(diagnostics.Text(), Not(HasSubstr("too small")));
    for (size_t line = part; line < lines.size(); line += kParts) {
      const uint32_t offset = CltFieldIdx()[line + 1];
      if (std::strlen(CltBuff() + offset) < kStoredLine) read.Add(lines[line]);
    }
  }
  return read;
}

// The fields of the set that are not in the other, for a message.
std::string Beyond(const FieldSet& fields, const FieldSet& other) {
  std::string text;
  for (int field : fields.Fields())
    if (!other.Contains(field)) text += " " + std::to_string(field);
  return text;
}

class FieldsReadTest : public testing::TestWithParam<int> {};

TEST_P(FieldsReadTest, NameExactlyTheFieldsTheConversionReads) {
  const int xferType = GetParam();
  FieldSet declared;
  FieldSet sequence;
  {
    kxtest::LoadedClient client(xferType, {});
    ASSERT_TRUE(client.ok());
    declared = FieldsRead(*CurrentConverter());
  }
  for (int field : kxtest::FieldsInLineOrder(xferType)) sequence.Add(field);

  FieldSet everRead;
  for (int variant = 0; variant < 6; ++variant) {
    const FieldSet read = ObservedReads(xferType, EveryFieldFilled(xferType, variant));
    EXPECT_EQ(Beyond(read, declared), "") << "read but not declared, variant " << variant;
    everRead.Add(read);
  }
  FieldSet declaredLines;
  for (int field : declared.Fields())
    if (sequence.Contains(field)) declaredLines.Add(field);
  EXPECT_EQ(Beyond(declaredLines, everRead), "") << "declared but never read";
  // Many lines of a block are read by nothing: they are what a preparer is told of.
  EXPECT_LT(declaredLines.Count(), sequence.Count());
  // The run's own fields are among them, whatever the mapping reads.
  for (int field : {kClientSourceAccountField, kClientNameField, kClientYearEndField})
    EXPECT_TRUE(declared.Contains(field)) << field;
}

INSTANTIATE_TEST_SUITE_P(BothPackages, FieldsReadTest,
                         testing::Values(kXferTypeFernwick, kXferTypeQuillan));

}  // namespace
