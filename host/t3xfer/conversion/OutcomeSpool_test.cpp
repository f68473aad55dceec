// The spool gives back every outcome whole and in the order it came, from its buffer
// and from its file, while blocks come faster than they are reported.
#include "conversion/OutcomeSpool.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace t3xfer {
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

void ExpectSame(const HeldBlock& got, const HeldBlock& want) {
  EXPECT_EQ(got.outcome.block, want.outcome.block);
  EXPECT_EQ(got.outcome.account, want.outcome.account);
  EXPECT_EQ(got.outcome.sourceAccount, want.outcome.sourceAccount);
  EXPECT_EQ(got.outcome.name, want.outcome.name);
  EXPECT_EQ(got.outcome.year, want.outcome.year);
  EXPECT_EQ(got.outcome.status, want.outcome.status);
  EXPECT_EQ(got.outcome.reason, want.outcome.reason);
  EXPECT_EQ(got.outcome.lines, want.outcome.lines);
  auto same = [](const std::vector<SourceField>& a, const std::vector<SourceField>& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
      if (a[k].field != b[k].field || a[k].line != b[k].line || a[k].text != b[k].text)
        return false;
    return true;
  };
  EXPECT_TRUE(same(got.outcome.unread, want.outcome.unread)) << want.outcome.block;
  EXPECT_TRUE(same(got.notes.unread, want.notes.unread)) << want.outcome.block;
  EXPECT_EQ(got.notes.scanned, want.notes.scanned);
  EXPECT_EQ(got.notes.sourceAccount, want.notes.sourceAccount);
  EXPECT_EQ(got.notes.name, want.notes.name);
  EXPECT_EQ(got.notes.year, want.notes.year);
  EXPECT_EQ(got.notes.warnings, want.notes.warnings);
  EXPECT_EQ(got.notes.warningKinds, want.notes.warningKinds);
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
      ExpectSame(spool.Pop(), Made(++popped));
      spilled = spilled || spool.Spilled() > 0;
    }
    EXPECT_EQ(spool.Size(), static_cast<size_t>(pushed - popped));
    while (!spool.Empty()) ExpectSame(spool.Pop(), Made(++popped));
    EXPECT_EQ(popped, pushed);
    EXPECT_EQ(spool.Spilled(), 0);
  }
  EXPECT_TRUE(spilled) << "the outcomes held went beyond the buffer";
}

}  // namespace
}  // namespace t3xfer
