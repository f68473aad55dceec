// Number helpers that every subsystem shares: the saturating conversions to int32 that
// every numeric rule ends in, the standard reading of a whole number from a text, the
// reading of an amount (whole or in cents) from a source text, the printf format an
// amount is shown with, and the flag bits of the member records. Plain functions without
// state.
#ifndef KX_BASE_NUMBERS_H
#define KX_BASE_NUMBERS_H

#include <cstdint>

namespace kx {

int32_t SaturateToInt32(double value);  // NaN gives 0, truncates toward zero
int32_t SaturateToInt32(int64_t value);
// The standard text-to-integer reading (blanks, sign, digits; 0 without digits), saturated.
int32_t WholeValue(const char* text);

// Cents in one unit of an amount (a dollar, or the whole value of a cents reading).
constexpr int kCentsPerUnit = 100;

enum class NumMode { Whole, Cents };
// The leading number of text, whole or in cents, as amounts are written in the source
// packages: commas and no-break spaces between the digits are skipped, a number in
// parentheses is negative; saturates at the int32 range, NaN gives 0. Only the first 83
// characters are looked at.
int TextToNum(const char* text, NumMode mode);

// The printf format ("%.Nf") of an amount: six digits in all, one decimal for a whole number.
void NumberFormatFor(char* out /* OUT: at least 8 bytes */, double value);

// The bit of flag n (modulo 32) in a word whose top bit is flag 0.
uint32_t FlagMask(int n);
void SetFlag(int n, uint32_t* word /* IN/OUT */);

}  // namespace kx

#endif
