// The saturating conversions, the decimal reading of whole numbers and amounts, the
// printf format of an amount and the flag bits.
#include "base/Numbers.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/Texts.h"

namespace kx {

namespace {

// An amount shows at most six digits in all: the integer digits take them first.
constexpr int kMaxIntegerDigits = 6;
constexpr double kIntegralTolerance = 0.00005;

constexpr int kNumberTextMax = 83;  // characters of a text TextToNum looks at
constexpr char kNoBreakSpace = static_cast<char>(160);

// "(1,234.56)" style negatives: the '(' becomes '-' when only digits, commas and points
// stand between the parentheses.
void NegateParenthesised(char* text) {
  const size_t length = strlen(text);
  if (length < 2 || text[0] != '(' || text[length - 1] != ')') return;
  for (size_t i = 1; i + 1 < length; ++i) {
    const char c = text[i];
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != ',' && c != '.') return;
  }
  text[0] = '-';
}

// Cents of a plain decimal text, an optional sign, 1 to 12 digits, and a point with at
// most two decimals, read exactly; false for any other text. For such a text the reading
// through strtod below gives the same cents: the product is within a hundredth of the
// whole number of cents, which the rounding then gives.
bool PlainCents(const char* text, int* cents /* OUT */) {
  constexpr int kMaxWholeDigits = 12;
  const char* p = text;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int64_t value = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
    if (digits == kMaxWholeDigits) return false;
    value = value * 10 + (*p - '0');
  }
  if (digits == 0) return false;
  int decimals = 0;
  value *= kCentsPerUnit;
  if (*p == '.') {
    for (++p; *p >= '0' && *p <= '9' && decimals < 2; ++p, ++decimals)
      value += (*p - '0') * (decimals == 0 ? 10 : 1);
  }
  if (*p != '\0') return false;
  *cents = SaturateToInt32(negative ? -value : value);
  return true;
}

// Cents of a decimal text, rounded half away from zero; NaN gives 0.
int CentsOf(const char* text) {
  int cents = 0;
  if (PlainCents(text, &cents)) return cents;
  const double product = strtod(text, nullptr) * 100.0;
  return SaturateToInt32(product >= 0 ? product + 0.5 : product - 0.5);
}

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
int TextToNum(const char* text, NumMode mode) {
  char copy[kNumberTextMax + 1];
  const size_t length = strnlen(text, kNumberTextMax);
  memcpy(copy, text, length);
  copy[length] = '\0';
  StripChar(copy, ',');
  StripChar(copy, kNoBreakSpace);
  NegateParenthesised(copy);
  if (mode == NumMode::Whole) return WholeValue(copy);
  return CentsOf(copy);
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
