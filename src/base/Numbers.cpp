// The saturating conversions, the decimal reading of whole numbers, the printf format of
// an amount and the flag bits.
#include "base/Numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace kx {

namespace {

// An amount shows at most six digits in all: the integer digits take them first.
constexpr int kMaxIntegerDigits = 6;
constexpr double kIntegralTolerance = 0.00005;

}  // namespace

int32_t SaturateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(value);
}
int32_t SaturateToInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}
int32_t WholeValue(const char* text) {
  // strtoll saturates at the int64 range, which the int32 saturation then narrows.
  return SaturateToInt32(static_cast<int64_t>(std::strtoll(text, nullptr, 10)));
}
void NumberFormatFor(char* out, double value) {
  const double x = std::fabs(value);
  int digits = 0;
  for (double power = 1.0; digits < kMaxIntegerDigits && power <= x + 0.5; power *= 10.0) ++digits;
  int precision = kMaxIntegerDigits - digits;
  if (precision > 1 && std::fabs(x - std::trunc(x)) < kIntegralTolerance) precision = 1;
  std::snprintf(out, 8, "%%.%df", precision);
}
uint32_t FlagMask(int n) {
  constexpr int kBits = 32;
  const int bit = ((n % kBits) + kBits) % kBits;
  return 0x80000000u >> bit;
}
void SetFlag(int n, uint32_t* word) { *word |= FlagMask(n); }

}  // namespace kx
