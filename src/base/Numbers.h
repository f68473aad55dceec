// Number helpers that every subsystem shares: the saturating conversions to int32 that
// every numeric rule ends in, the standard reading of a whole number from a text, the
// printf format an amount is shown with, and the flag bits of the member records. Plain
// functions without state.
#ifndef KX_BASE_NUMBERS_H
#define KX_BASE_NUMBERS_H

#include <cstdint>

namespace kx {

int32_t SaturateToInt32(double value);  // NaN gives 0, truncates toward zero
int32_t SaturateToInt32(int64_t value);
// The standard text-to-integer reading (blanks, sign, digits; 0 without digits), saturated.
int32_t WholeValue(const char* text);

// The printf format ("%.Nf") of an amount: six digits in all, one decimal for a whole number.
void NumberFormatFor(char* out /* OUT: at least 8 bytes */, double value);

// The bit of flag n (modulo 32) in a word whose top bit is flag 0.
uint32_t FlagMask(int n);
void SetFlag(int n, uint32_t* word /* IN/OUT */);

}  // namespace kx

#endif
