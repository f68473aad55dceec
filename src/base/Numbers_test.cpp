/*
 * Pins the number helpers at their edges: the precision chosen for an amount, the flag bits
 * counted down from the top one, and the saturation that the int32 conversions and the text
 * reading end in.
 */
#include "base/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

using namespace kx;

namespace {

TEST(NumberFormatForTest, PrecisionByIntegerDigits) {
  // Integer digits are counted on the value plus 0.5, so 9.6 counts as 10.1: two digits, which
  // leave four decimals. 0.25 counts none and keeps six, while 0.0 also counts none but is whole
  // and drops to one.
  const std::pair<double, const char*> cases[] = {
      {1234.5, "%.2f"},
      {5.0, "%.1f"},
      {0.25, "%.6f"},
      {123456.7, "%.0f"},
      {-1234.5, "%.2f"},
      {0.0, "%.1f"},
      {99999999.0, "%.0f"},
      {9.6, "%.4f"},
  };
  for (const auto& [value, expected] : cases) {
    char out[8];
    NumberFormatFor(out, value);
    EXPECT_STREQ(out, expected) << value;
  }
}

TEST(FlagTest, MaskCountsFromTheTopBit) {
  EXPECT_EQ(FlagMask(0), 2147483648u);
  EXPECT_EQ(FlagMask(28), 8u);
  EXPECT_EQ(FlagMask(31), 1u);
  EXPECT_EQ(FlagMask(32), FlagMask(0));
  EXPECT_EQ(FlagMask(-1), FlagMask(31));
  uint32_t word = 1;
  // Setting a flag twice leaves it set, and the other bits stay: 1 | 8 = 9.
  SetFlag(28, &word);
  SetFlag(28, &word);
  EXPECT_EQ(word, 9u);
}

TEST(SaturateTest, BothRanges) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  EXPECT_EQ(SaturateToInt32(1e12), kMax);
  EXPECT_EQ(SaturateToInt32(-1e12), kMin);
  EXPECT_EQ(SaturateToInt32(std::nan("")), 0);
  EXPECT_EQ(SaturateToInt32(-12.9), -12);
  EXPECT_EQ(SaturateToInt32(std::numeric_limits<double>::infinity()), kMax);
  EXPECT_EQ(SaturateToInt32(int64_t{1} << 40), kMax);
  EXPECT_EQ(SaturateToInt32(-(int64_t{1} << 40)), kMin);
  EXPECT_EQ(WholeValue("99999999999999999999"), kMax);
  EXPECT_EQ(WholeValue("  -42abc"), -42);
  EXPECT_EQ(WholeValue("abc"), 0);
}

}  // namespace
