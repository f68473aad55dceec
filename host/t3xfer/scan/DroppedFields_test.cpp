// The fields the conversion cuts, told beside the library's line that names none.
#include "scan/DroppedFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace t3xfer {
namespace {

// Covers the three endings of the line: text lost, text lost with more beyond the reader's limit,
// and blanks lost.
TEST(DroppedFields, CutFieldLineSaysWhatWasKeptAndLost) {
  const std::string kept(80, 'k');
  struct Case {
    std::string text;  // as the reader stored it
    std::string line;
  };
  // The lengths are 80 + 9 = 89, 80 + 20 = 100, which reaches the reader's limit, and 5 + 85 = 90.
  // In the last, the kept part is quoted without its trailing blanks.
  const Case cases[] = {
      {kept + "lost part",
       "warning: field 1031 (line 2231) holds 89 characters: the conversion keeps the first 80 (\"" +
           kept + "\"), and loses \"lost part\""},
      {kept + std::string(20, 'z'),
       "warning: field 1031 (line 2231) holds 100 characters or more: the conversion keeps the first "
       "80 (\"" +
           kept + "\"), and loses \"" + std::string(20, 'z') + "\" and the rest of the line"},
      {"Smith" + std::string(85, ' '),
       "warning: field 1031 (line 2231) holds 90 characters: the conversion keeps the first 80 "
       "(\"Smith\") and loses only blanks"},
  };
  for (const Case& c : cases) EXPECT_EQ(CutFieldLine({1031, 2231, c.text}), c.line) << c.text;
}

// With two library lines at 0 and 1, the fields' lines must land at 2 and 3 and push the unrelated
// line to 4.
TEST(DroppedFields, CutFieldsFollowTheLibrarysLastTruncationLine) {
  ScannedBlock block;
  block.overLong = {{1031, 20, std::string(90, 'a')}, {1443, 31, std::string(85, 'b')}};
  BlockOutcome outcome;
  outcome.lines = {"Data truncated in RawField",
                   "Data truncated in RawField",
                   "Client image too large (17578 bytes), client not stored"};
  ExplainTruncation(block, &outcome);
  // An assertion, since the indexing below needs all five lines.
  ASSERT_EQ(outcome.lines.size(), 5u);
  EXPECT_EQ(outcome.lines[1], "Data truncated in RawField");
  // rfind from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(outcome.lines[2].rfind("warning: field 1031 (line 20) holds 90 characters", 0), 0u);
  EXPECT_EQ(outcome.lines[3].rfind("warning: field 1443 (line 31) holds 85 characters", 0), 0u);
  EXPECT_EQ(outcome.lines[4], "Client image too large (17578 bytes), client not stored");
  // Without the library's line the block's lines are left alone.
  BlockOutcome quiet;
  quiet.lines = {"Client image too large (17578 bytes), client not stored"};
  ExplainTruncation(block, &quiet);
  EXPECT_EQ(quiet.lines.size(), 1u);
}

}  // namespace
}  // namespace t3xfer
