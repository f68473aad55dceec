// Positions taken off the front by count come back as the runs they formed, a run cut
// where the count ends.
#include "conversion/BlockRanges.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace t3xfer {
namespace {

using Runs = std::vector<std::pair<size_t, size_t>>;

TEST(BlockRanges, PopsPositionsAsTheRunsTheyFormed) {
  BlockRanges ranges;
  for (const size_t position : std::vector<size_t>{0, 1, 2, 5, 6, 7, 9}) ranges.Push(position);
  EXPECT_EQ(ranges.Size(), 7u);
  Runs popped;
  ranges.PopFront(4, [&](size_t first, size_t last) { popped.emplace_back(first, last); });
  EXPECT_EQ(popped, (Runs{{0, 2}, {5, 5}}));
  EXPECT_EQ(ranges.Front(), 6u);
  EXPECT_EQ(ranges.Size(), 3u);
  ranges.Push(10);  // joins the run of 9
  popped.clear();
  ranges.PopFront(10, [&](size_t first, size_t last) { popped.emplace_back(first, last); });
  EXPECT_EQ(popped, (Runs{{6, 7}, {9, 10}}));
  EXPECT_TRUE(ranges.Empty());
}

}  // namespace
}  // namespace t3xfer
