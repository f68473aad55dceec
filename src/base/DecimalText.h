// Decimal texts of whole numbers and amounts, and bounded joins of texts, without printf:
// the numbers, codes and amounts that the converters write into field texts and the
// serialiser into the client image, byte for byte as "%d" (with a precision: "%.Nd") and
// "%s" would write them. Each function writes a NUL after its text and returns the NUL's
// position, so that calls can be chained.
#ifndef KX_BASE_DECIMALTEXT_H
#define KX_BASE_DECIMALTEXT_H

#include <cstddef>
#include <cstring>

namespace kx {

// The digits of magnitude, at least minDigits of them (zeros in front; at most 20).
inline char* WriteDigits(char* out, unsigned long long magnitude, int minDigits = 1) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (n < minDigits && n < static_cast<int>(sizeof digits)) digits[n++] = '0';
  while (n > 0) *out++ = digits[--n];
  *out = '\0';
  return out;
}

// value as "%.Nd" writes it with N = minDigits: a '-' in front of a negative one.
inline char* WriteDecimal(char* out, long long value, int minDigits = 1) {
  unsigned long long magnitude = static_cast<unsigned long long>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0ULL - magnitude;
  }
  return WriteDigits(out, magnitude, minDigits);
}

// The amount in cents as a decimal text with two decimals, such as "-0.05".
inline void CentsToText(int cents, char* buffer /* OUT: at least 13 bytes */) {
  constexpr int kCentsDigits = 2;
  const long long value = cents;
  const unsigned long long magnitude = static_cast<unsigned long long>(value < 0 ? -value : value);
  char digits[24];
  const std::size_t length =
      static_cast<std::size_t>(WriteDigits(digits, magnitude, kCentsDigits + 1) - digits);
  const std::size_t whole = length - kCentsDigits;
  char* at = buffer;
  if (cents < 0) *at++ = '-';
  std::memcpy(at, digits, whole);
  at += whole;
  *at++ = '.';
  std::memcpy(at, digits + whole, kCentsDigits + 1);  // the cents and the NUL
}

// Appends text at `at`, never past `last` (where the NUL goes when the text is cut): as
// "%s" into a buffer whose last byte is at `last`.
inline char* AppendText(char* at, const char* last, const char* text) {
  while (*text != '\0' && at < last) *at++ = *text++;
  *at = '\0';
  return at;
}

}  // namespace kx

#endif
