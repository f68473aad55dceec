// The host's warnings about a client block, one case each, from a scanned block made by
// hand.
#include "scan/BlockWarnings.h"

#include <gtest/gtest.h>

namespace t3xfer {
namespace {

// Used for the header's block length as well as for the good block, so the two agree unless a case
// changes one.
constexpr int kLines = 1110;
constexpr int kHostYear = 2024;

ScannedBlock Good(int block) {
  ScannedBlock b;
  b.block = block;
  b.firstLine = 2 + (block - 1) * (kLines + 2);
  b.lastLine = b.firstLine + kLines + 1;
  b.dataLines = kLines;
  b.endLine = true;
  b.sourceAccount = "SRC" + std::to_string(block);
  // The escape ends before the "o", which is no hex digit. This one Windows-1252 byte is what
  // otherHighBytes counts below.
  b.name = "Estate of Jean-Fran\xE7ois";
  b.year = 2023;
  b.otherHighBytes = 1;
  return b;
}

// The block's warnings; *kinds, when asked for, their kinds.
std::vector<std::string> Judge(const ScannedBlock& block, WarningKinds* kinds = nullptr) {
  ExtractHeader header;
  header.blockLines = kLines;
  // A new object for each call, since the cases all use block 1's account and a shared one would
  // report it as seen twice.
  BlockWarnings warnings(header, kHostYear, {});
  BlockOutcome outcome;
  // Judge takes the block number for its account index from the outcome, not from the scanned
  // block.
  outcome.block = block.block;
  warnings.Judge(block, &outcome, kinds);
  return outcome.lines;
}

// Each case damages a fresh good block and expects one exact line and one kind, or nothing at all,
// so a damage that sets off a second warning fails the test.
TEST(BlockWarnings, EachFaultHasItsWarning) {
  struct Case {
    const char* name;  // the kind's name in convert's summary, for those that warn
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*damage)(ScannedBlock*);
    const char* warning;  // "" for none
  };
  // Some cases sit at a limit: 2019 is quiet and 2018 warns. Three UTF-8 sequences against no
  // other high byte warn, one against four does not. The case with 1111 lines also clears endLine,
  // to show that the missing end line is then not told separately.
  const Case cases[] = {
      {"good", [](ScannedBlock*) {}, ""},
      {"no name",
       [](ScannedBlock* b) { b->name.clear(); },
       "warning: no name (field 1031 is empty)"},
      {"year 0",
       [](ScannedBlock* b) { b->year = 0; },
       "warning: year 0: the taxation-year end (field 1032) gives no year"},
      {"five years back", [](ScannedBlock* b) { b->year = kHostYear - 5; }, ""},
      {"year far from the host year",
       [](ScannedBlock* b) { b->year = kHostYear - 6; },
       "warning: year 2018 is more than 5 years from the host year 2024"},
      {"year far from the host year",
       [](ScannedBlock* b) { b->year = 20230; },
       "warning: year 20230 is more than 5 years from the host year 2024"},
      {"too many lines",
       [](ScannedBlock* b) { b->dataLines = kLines + 1, b->endLine = false; },
       "warning: too many lines: 1111 data lines, a block of this package holds 1110; the lines after them are "
       "read as the next block"},
      {"no end line",
       [](ScannedBlock* b) { b->endLine = false; },
       "warning: no end line \"####\": the block ends at the end of the file (cut short?) or where the reader's "
       "buffer was full"},
      {"lines discarded",
       [](ScannedBlock* b) { b->discardedFirst = 2, b->discardedLast = 1113; },
       "warning: lines 2-1113 were discarded by the start line on line 1114: a client block without its end line "
       "\"####\" (cut short, or files joined?) is lost"},
      {"too few lines",
       [](ScannedBlock* b) { b->dataLines = 7; },
       "warning: too few lines: 7 data lines, a block of this package holds 1110"},
      {"text like UTF-8",
       [](ScannedBlock* b) { b->utf8Sequences = 3, b->otherHighBytes = 0; },
       "warning: text looks like UTF-8 (3 multi-byte characters): it would be stored as Windows-1252, garbled"},
      {"some utf-8 among Windows-1252",
       [](ScannedBlock* b) { b->utf8Sequences = 1, b->otherHighBytes = 4; },
       ""},
      {"byte-order mark",
       [](ScannedBlock* b) { b->bomLine = 40; },
       "warning: line 40 begins with a byte-order mark (files joined together?)"},
      {"no source account",
       [](ScannedBlock* b) { b->sourceAccount.clear(); },
       "warning: no source account (field 1028 is empty): a later conversion cannot tell it was converted"},
  };
  for (const Case& c : cases) {
    ScannedBlock block = Good(1);
    c.damage(&block);
    WarningKinds kinds = 0;
    const std::vector<std::string> lines = Judge(block, &kinds);
    if (*c.warning == '\0') {
      EXPECT_TRUE(lines.empty()) << c.name << ": " << (lines.empty() ? "" : lines[0]);
      EXPECT_EQ(kinds, 0u) << c.name;
      // The name of a quiet case only describes it and is no kind's name, so the comparison below
      // would fail.
      continue;
    }
    // The whole list is compared, so an extra line fails as well as a wrong one.
    EXPECT_EQ(lines, std::vector<std::string>{c.warning}) << c.name;
    // One kind, named as the case is.
    std::vector<std::string> named;
    // Turns the bits back into names, which ties the enum, KindBit and WarningKindName together.
    for (int k = 0; k < static_cast<int>(WarningKind::Count); ++k) {
      if (kinds & KindBit(static_cast<WarningKind>(k)))
        named.push_back(WarningKindName(static_cast<WarningKind>(k)));
    }
    EXPECT_EQ(named, std::vector<std::string>{c.name});
  }
}

// Two blocks judged by one object, as in a file, to show what is carried from the first to the
// second.
TEST(BlockWarnings, SourceAccountTwiceAndLossesByLine) {
  ExtractHeader header;
  header.blockLines = kLines;
  const ScannedBlock first = Good(1);
  ScannedBlock second = Good(2);
  second.sourceAccount = first.sourceAccount;
  const std::vector<EncodingLoss> losses = {{1, 0x4E2D, false},
                                            {first.lastLine, 0x1F600, false},
                                            {second.firstLine, 0xE9, true},
                                            {second.lastLine + 5, 0x4E2D, false}};
  BlockWarnings warnings(header, kHostYear, losses);
  BlockOutcome a;
  a.block = 1;
  // No kinds are asked for here, which the default null pointer allows.
  warnings.Judge(first, &a);
  BlockOutcome b;
  b.block = 2;
  WarningKinds kinds = 0;
  warnings.Judge(second, &b, &kinds);
  EXPECT_EQ(kinds, KindBit(WarningKind::CharactersLost) | KindBit(WarningKind::SourceAccountTwice));
  EXPECT_EQ(a.lines,
            std::vector<std::string>{
                "warning: line 1113: U+1F600 has no Windows-1252 form, written as '?'"});
  // The loss comes before the repeated account because Judge makes its checks in that order.
  EXPECT_EQ(b.lines,
            (std::vector<std::string>{
                "warning: line 1114: byte 0xE9 is not part of a character, kept as it is",
                "warning: source account SRC1 also in block 1"}));
  // The two losses outside both blocks remain, in the order they were given.
  EXPECT_EQ(warnings.Unplaced(),
            (std::vector<std::string>{
                "warning: line 1: U+4E2D has no Windows-1252 form, written as '?'",
                "warning: line 2230: U+4E2D has no Windows-1252 form, written as '?'"}));
}

}  // namespace
}  // namespace t3xfer
