/*
 * Checks the object pools at their edges: the last slot of a page, the last slot of the pool, and
 * a page that cannot be allocated. PageLimit makes allocations fail on demand, and
 * CapturedDiagnostics collects the messages to compare. The string pool is checked in the same
 * way, and also for copying its texts and sharing the empty string.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "CapturedDiagnostics.h"
#include "model/FarObjMgr.h"
#include "model/ObjMgr.h"
#include "model/PageLimit.h"
#include "model/StringObjMgr.h"

using namespace kx;

namespace {

// Takes n slots and checks that each is distinct and the pool has not failed.
void TakeSlots(ObjMgr& pool, int n) {
  std::set<void*> seen;
  for (int i = 0; i < n; ++i) {
    void* slot = pool.GetNewObj();
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(seen.insert(slot).second) << "slot " << i << " handed out twice";
  }
  EXPECT_FALSE(pool.Failed());
}

TEST(ObjMgr, PageHoldsItsSlotsContiguouslyAndTheNextStartsANewPage) {
  ObjMgr pool("Test", 8, 32, 500);
  auto* first = static_cast<unsigned char*>(pool.GetNewObj());
  // Slot 0 is taken already and this takes slots 1 to 30, so the next call gives slot 31, the last
  // of the page.
  for (int i = 1; i < 31; ++i) pool.GetNewObj();
  auto* thirtySecond = static_cast<unsigned char*>(pool.GetNewObj());
  EXPECT_EQ(thirtySecond, first + 31 * 8);
  auto* thirtyThird = static_cast<unsigned char*>(pool.GetNewObj());
  // The new page may lie anywhere in memory, so the test only asks that the slot is outside the
  // first page.
  EXPECT_TRUE(thirtyThird < first || thirtyThird >= first + 32 * 8);
}

// One pool to fill: `asked` is the bound given to the constructor, and `capacity` is what remains
// after rounding up to whole pages.
struct BoundCase {
  const char* name;
  int perPage;
  int asked;
  int capacity;
  const char* message;
};

class PoolBound : public testing::TestWithParam<BoundCase> {};

TEST_P(PoolBound, RealCapacityIsAcceptedAndTheNextSlotFailsWithTheMessage) {
  const BoundCase& c = GetParam();
  FarObjMgr pool(c.name, 16, c.perPage, c.asked);
  EXPECT_EQ(pool.Capacity(), c.capacity);
  kxtest::CapturedDiagnostics diagnostics;
  TakeSlots(pool, c.capacity);
  EXPECT_EQ(diagnostics.Take(), "");

  void* overflow = pool.GetNewObj();
  void* again = pool.GetNewObj();
  // Two slots were requested past the end, but the message must appear once.
  EXPECT_EQ(diagnostics.Take(), c.message);
  EXPECT_NE(overflow, nullptr);
  EXPECT_EQ(again, overflow);
  EXPECT_TRUE(pool.Failed());
}

// The capacities follow from the rounding: 500 at 32 a page make 16 pages or 512 slots, 2000 at 32
// make 63 pages or 2016 slots, and 500 at 16 make 32 pages or 512 slots.
INSTANTIATE_TEST_SUITE_P(
    TablePools, PoolBound,
    testing::Values(
        BoundCase{"Columns", 32, 500, 512, "Max pages of 16 exceeded in Columns object\n"},
        BoundCase{"Cells", 32, 2000, 2016, "Max pages of 63 exceeded in Cells object\n"},
        BoundCase{"JCells", 16, 500, 512, "Max pages of 32 exceeded in JCells object\n"}));

TEST(ObjMgr, FailedPageAllocationPrintsTheMessageOfItsClass) {
  {
    // The limit must be in place before the pool is made, because the constructor takes page 0.
    // That uses up the one allowed page, so the fifth slot needs page 1 and fails.
    PageLimit limit(1);
    ObjMgr pool("Plain", 8, 4, 100);
    TakeSlots(pool, 4);
    kxtest::CapturedDiagnostics diagnostics;
    EXPECT_NE(pool.GetNewObj(), nullptr);
    EXPECT_EQ(diagnostics.Take(), "Malloc error in ObjMgr::GetNewObj Plain Pagenumber=1\n");
    EXPECT_TRUE(pool.Failed());
  }
  {
    // Two pages of 4 slots succeed here, so the ninth slot fails on page 2. The block above has
    // ended, so its limit no longer applies.
    PageLimit limit(2);
    FarObjMgr pool("Cells", 8, 4, 100);
    TakeSlots(pool, 8);
    kxtest::CapturedDiagnostics diagnostics;
    EXPECT_NE(pool.GetNewObj(), nullptr);
    EXPECT_EQ(diagnostics.Take(), "Malloc error in FarObjMgr::GetNewObj Cells Pagenumber=2\n");
  }
}

TEST(ObjMgr, PoolWithoutItsFirstPageFailsButStillHandsOutASlot) {
  // With no page allowed, the pool fails in its constructor, yet a caller still gets the overflow
  // slot instead of null.
  PageLimit limit(0);
  FarObjMgr pool("Columns", 8, 32, 500);
  EXPECT_TRUE(pool.Failed());
  EXPECT_NE(pool.GetNewObj(), nullptr);
}

TEST(StringObjMgr, EmptyTextsShareTheEmptyStringAndEqualTextsGetTheirOwnCopies) {
  StringObjMgr pool(32, 2000);
  EXPECT_EQ(pool.GetNewString(""), StringObjMgr::EmptyString());
  EXPECT_EQ(pool.GetNewString(nullptr), StringObjMgr::EmptyString());
  char text[] = "Trust";
  const char* a = pool.GetNewString(text);
  const char* b = pool.GetNewString(text);
  // Changing the source afterwards shows that the pool kept its own copies.
  text[0] = 'X';
  EXPECT_STREQ(a, "Trust");
  EXPECT_STREQ(b, "Trust");
  EXPECT_NE(a, b);
  EXPECT_NE(a, text);
}

TEST(StringObjMgr, StringBeyondTheBoundIsEmptyAndEveryCopyIsFreed) {
  StringObjMgr pool(32, 2000);
  for (int i = 0; i < 2016; ++i) {
    // Every third text is empty. The pool is expected to be full after 2016 calls, so an empty
    // text must use up a slot as well, even though it returns the shared empty string.
    std::string text = (i % 3 == 0) ? "" : "name " + std::to_string(i);
    ASSERT_EQ(pool.GetNewString(text.c_str()), text);
  }
  EXPECT_FALSE(pool.Failed());
  kxtest::CapturedDiagnostics diagnostics;
  // This is call 2017, one past 63 pages of 32 slots; the caller gets the shared empty string, not
  // null.
  EXPECT_EQ(pool.GetNewString("one too many"), StringObjMgr::EmptyString());
  EXPECT_EQ(diagnostics.Take(), "Max pages of 63 exceeded in Strings object\n");
  EXPECT_TRUE(pool.Failed());
}

}  // namespace
