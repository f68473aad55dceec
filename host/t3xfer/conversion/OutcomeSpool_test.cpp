// The spool gives back every outcome whole and in the order it came, from its buffer
// and from its file, while blocks come faster than they are reported.
#include "conversion/OutcomeSpool.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

#include "scan/OutcomePrint_test.h"

namespace t3xfer {

void PrintTo(const ReportNotes& notes, std::ostream* os) {
  *os << "{scanned " << notes.scanned << ", source account "
      << testing::PrintToString(notes.sourceAccount) << ", name "
      << testing::PrintToString(notes.name) << ", year " << notes.year << ", warnings "
      << testing::PrintToString(notes.warnings) << ", kinds " << notes.warningKinds << ", unread "
      << testing::PrintToString(notes.unread) << "}";
}

void PrintTo(const HeldBlock& held, std::ostream* os) {
  *os << "{outcome " << testing::PrintToString(held.outcome) << ", notes "
      << testing::PrintToString(held.notes) << "}";
}

namespace {

HeldBlock Made(int i) {
  HeldBlock held;
  BlockOutcome& o = held.outcome;
  o.block = i;
  o.account = i % 5 == 0 ? 0 : i % 5 == 1 ? LONG_MIN + i : LONG_MAX - i;  // every bit of a long
  o.sourceAccount = "SRC" + std::to_string(i);
  o.name = i % 2 == 0 ? "Fiducie fran\xE7"
                        "aise " +
                            std::string(static_cast<size_t>(i % 90), 'n')
                      : "";
  o.year = 2020 + i % 7;
  o.status = static_cast<BlockStatus>(i % 4);
  o.reason = i % 4 == 0 ? "" : "reason " + std::to_string(i);
  for (int k = 0; k < i % 3; ++k)
    o.lines.push_back("line " + std::to_string(k) + " of " + std::to_string(i));
  held.notes.scanned = i % 3 != 0;
  held.notes.sourceAccount = o.sourceAccount;
  held.notes.name = i % 6 == 0 ? "" : o.name;
  held.notes.year = -i;
  if (i % 4 == 1) {
    held.notes.warnings = {"warning: one", std::string(static_cast<size_t>(i % 500), 'w')};
    held.notes.warningKinds = 0x80000001u | static_cast<uint32_t>(i);
  }
  for (int k = 0; k < i % 4; ++k)
    held.notes.unread.push_back(
        {1000 + k, 2000000000L / (k + 1), std::string(static_cast<size_t>(k), 'u')});
  if (i % 7 == 0) o.unread = {{i, i + 1, "\xE9"}};
  return held;
}

TEST(OutcomeSpool, GivesBackEveryOutcomeInOrder) {
  OutcomeSpool spool;
  int pushed = 0;
  int popped = 0;
  bool spilled = false;
  // Three come for every one reported, then the rest are reported; twice, so that the
  // spool, emptied, is used again from its start.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3000; ++i) {
      for (int k = 0; k < 3; ++k) spool.Push(Made(++pushed));
      EXPECT_EQ(spool.Pop(), Made(++popped));
      spilled = spilled || spool.Spilled() > 0;
    }
    EXPECT_EQ(spool.Size(), static_cast<size_t>(pushed - popped));
    while (!spool.Empty()) EXPECT_EQ(spool.Pop(), Made(++popped));
    EXPECT_EQ(popped, pushed);
    EXPECT_EQ(spool.Spilled(), 0);
  }
  EXPECT_TRUE(spilled) << "the outcomes held went beyond the buffer";
}

}  // namespace
}  // namespace t3xfer
