/*
 * Turns draws from rng and entries of the header's tables into the texts that client fields hold.
 * Digits and TwoDigits are the building blocks under amounts, dates, phones and account numbers.
 * Functions that need several draws make them in separate statements, so that one sequence of
 * draws gives the same text with every compiler.
 */
#include "Vocabulary.h"

#include <string_view>

namespace kxgen::detail {
namespace {

// Letters that postal codes use.
constexpr std::string_view kPostalLetters = "ABCEGHJKLMNPRSTVWXYZ";

// Keeps only the last two digits: 7 gives "07" and 123 gives "23". The value must not be negative.
std::string TwoDigits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
         static_cast<char>('0' + value % 10);
}

}  // namespace

std::string Digits(Rng& rng, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('0' + rng.Below(10));
  return text;
}

std::string Amount(int64_t cents) {
  const bool negative = cents < 0;
  // Adding 1 before negating keeps the smallest int64_t from overflowing. For -5, -(-4) is 4, plus
  // 1 is 5, written "-0.05".
  const uint64_t magnitude =
      negative ? static_cast<uint64_t>(-(cents + 1)) + 1 : static_cast<uint64_t>(cents);
  return (negative ? "-" : "") + std::to_string(magnitude / 100) + "." +
         TwoDigits(static_cast<int>(magnitude % 100));
}

std::string Dollars(Rng& rng, int lo, int hi) {
  // One draw a statement: the order in which the operands of an expression (or the
  // arguments of a call) are evaluated is unspecified, and compilers differ.
  const int64_t dollars = rng.Between(lo, hi - 1);
  // Up to 99 cents go on top of at most hi - 1 dollars, so the result stays below hi: 50 and 900
  // end at 899.99.
  const int64_t cents = rng.Below(100);
  return Amount(dollars * 100 + cents);
}

std::string Date(int day, int month, int year) {
  return TwoDigits(day) + "-" + TwoDigits(month) + "-" + std::to_string(year);
}

std::string RandomDate(Rng& rng, int firstYear, int lastYear) {
  const int year = rng.Between(firstYear, lastYear);
  const int month = rng.Between(1, 12);
  // Stops at 28 so that the day exists in every month, February included.
  const int day = rng.Between(1, 28);
  return Date(day, month, year);
}

std::string PostalCode(Rng& rng, const Place& place) {
  auto letter = [&] {
    return kPostalLetters[static_cast<size_t>(rng.Below(static_cast<int>(kPostalLetters.size())))];
  };
  std::string code(1, place.postal);
  code += static_cast<char>('0' + rng.Below(10));
  code += letter();
  code += ' ';
  code += static_cast<char>('0' + rng.Below(10));
  code += letter();
  code += static_cast<char>('0' + rng.Below(10));
  return code;
}

std::string Phone(Rng& rng, const Place& place) {
  return std::string(place.area) + "-555-" + Digits(rng, 4);
}

std::string ProvinceText(Rng& rng, const Place& place) {
  return rng.Pick(kProvinces[place.province].forms);
}

std::string NineDigits(Rng& rng) {
  const std::string d = Digits(rng, 9);
  switch (rng.Below(3)) {
    case 0: return d.substr(0, 3) + " " + d.substr(3, 3) + " " + d.substr(6, 3);
    case 1: return d.substr(0, 3) + "-" + d.substr(3, 3) + "-" + d.substr(6, 3);
    default: return d;
  }
}

std::string Street(Rng& rng) {
  const std::string name = rng.Pick(kStreets);
  return std::to_string(rng.Between(1, 9999)) + " " + name;
}

}  // namespace kxgen::detail
