/*
 * Runs tables of values through the number helpers and compares the results with fixed answers,
 * choosing inputs at the edges: the int32 limits, NaN, infinity, half cents and the text length
 * limit. The last test has no fixed answers: it recomputes the cents through strtod and compares,
 * over hand-picked and generated texts.
 */
#include "base/Numbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace kx;

namespace {

TEST(NumberFormatForTest, PrecisionByIntegerDigits) {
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
  // A negative number wraps from the end: ((-1 % 32) + 32) % 32 is 31.
  EXPECT_EQ(FlagMask(-1), FlagMask(31));
  uint32_t word = 1;
  SetFlag(28, &word);
  // Setting a flag twice changes nothing, as the bit is ORed in: 1 | 8 is 9 and stays 9.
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
  // Too large for int64 as well, so strtoll saturates first and the int32 limit follows.
  EXPECT_EQ(WholeValue("99999999999999999999"), kMax);
  EXPECT_EQ(WholeValue("  -42abc"), -42);
  EXPECT_EQ(WholeValue("abc"), 0);
}

TEST(TextToNum, WholeAndCents) {
  struct Case {
    const char* text;
    NumMode mode;
    int value;
  };
  // The third decimal of 0.005 sends it through strtod, where 0.5 + 0.5 gives 1 cent. The letter
  // in (1a) keeps the parenthesis from becoming a minus, so no number is found. The literal after
  // \xa0 is split because the hex escape would otherwise take in the zeros.
  const Case cases[] = {
      {"1,234.56", NumMode::Cents, 123456},
      {"(1,234.56)", NumMode::Cents, -123456},
      {"(45)", NumMode::Cents, -4500},
      {"-0.5", NumMode::Cents, -50},
      {"0.005", NumMode::Cents, 1},
      {"-0.005", NumMode::Cents, -1},
      {"12abc", NumMode::Cents, 1200},
      {"abc", NumMode::Cents, 0},
      {"1\xa0"
       "000",
       NumMode::Cents,
       100000},
      {"12.75", NumMode::Whole, 12},
      {"(12.75)", NumMode::Whole, -12},
      {"(1a)", NumMode::Whole, 0},
      {"  -7x", NumMode::Whole, -7},
      {"", NumMode::Whole, 0},
      {"99999999999", NumMode::Whole, INT_MAX},
      {"-99999999999", NumMode::Whole, INT_MIN},
      {"99999999999999999999999", NumMode::Whole, INT_MAX},
      {"21474836.47", NumMode::Cents, INT_MAX},
      {"21474836.48", NumMode::Cents, INT_MAX},
      {"-21474836.48", NumMode::Cents, INT_MIN},
      {"-1e300", NumMode::Cents, INT_MIN},
      {"nan", NumMode::Cents, 0},
      {"inf", NumMode::Cents, INT_MAX},
      {"1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6,7,8,9,0", NumMode::Whole, INT_MAX},
      {"1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0",
       NumMode::Cents,
       INT_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToNum(c.text, c.mode), c.value) << c.text;
  // Only the first 83 characters are looked at.
  EXPECT_EQ(TextToNum((std::string(82, ' ') + "75").c_str(), NumMode::Whole), 7);
}

// Plain decimals are read without the real-number reading; the cents must be the ones
// that reading gives, also where a product lies next to a half cent.
TEST(TextToNum, PlainDecimalsGiveTheCentsOfTheRealNumberReading) {
  auto viaReal = [](const std::string& text) {
    const double product = std::strtod(text.c_str(), nullptr) * 100.0;
    const double rounded = product >= 0 ? product + 0.5 : product - 0.5;
    // The limits are tested before the cast, since converting a double outside the int range is
    // undefined.
    if (rounded >= 2147483647.0) return INT_MAX;
    if (rounded <= -2147483648.0) return INT_MIN;
    return static_cast<int>(rounded);
  };
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "+0.00",
                                    "5.",
                                    "-5.",
                                    "0.29",
                                    "0.57",
                                    "1.15",
                                    "4.35",
                                    "10.01",
                                    "999999999999.99",
                                    "21474836.47",
                                    "-21474836.48"};
  // A fixed start gives the same texts in every run.
  uint64_t state = 14;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Even rounds stay below 1000; odd ones reach up to eleven digits, within the twelve
    // PlainCents accepts, and can saturate.
    const uint64_t whole = (state >> 20) % (i % 2 == 0 ? 1000ULL : 100000000000ULL);
    const int decimals = static_cast<int>((state >> 8) % 3);
    std::string text = (state & 1) ? "-" : "";
    text += std::to_string(whole);
    if (decimals > 0 || (state & 2)) text += ".";
    if (decimals >= 1) text += std::to_string((state >> 12) % 10);
    if (decimals == 2) text += std::to_string((state >> 16) % 10);
    texts.push_back(text);
  }
  for (const std::string& text : texts)
    ASSERT_EQ(TextToNum(text.c_str(), NumMode::Cents), viaReal(text)) << text;
}

}  // namespace
