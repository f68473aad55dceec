// Beneficiaries: individuals, corporations, trusts and others, with their addresses and
// their shares of the income in the form each package writes them.
#include <string>
#include <vector>

#include "ClientParts.h"
#include "Vocabulary.h"

namespace kxgen::detail {

// share is in thousandths of the income. With full set, the kind no longer limits which fields are
// written: the name, organisation and number branches all run.
void Beneficiary(Block& c, Rng& rng, int block, const std::string& familyName, int share,
                 bool full) {
  auto set = [&](int offset, std::string text) {
    if (full)
      c.SetIfHeld(Ben(block, offset), std::move(text));
    else
      c.Set(Ben(block, offset), std::move(text));
  };
  // Kind "2" fills four of the seven entries to make it the likeliest pick. With full the kind
  // follows the block number instead and takes no draw: blocks 4, 5, 6 and 7 give "2", "3", "4"
  // and "5".
  const char* const kinds[] = {"2", "2", "2", "2", "3", "4", "5"};
  const std::string kind =
      full ? std::string(1, static_cast<char>('2' + block % 4)) : rng.Pick(kinds);
  const std::string surname = rng.Percent(70) ? familyName : rng.Pick(kSurnames);
  set(kKind, kind);
  if (kind == "2" || full) {
    set(kFirst, rng.Pick(kFirstNames));
    // The draw stands before full in the condition so that it is taken either way; swapping the
    // operands would shift every later random value of a full client.
    if (rng.Percent(70) || full) set(kInitial, rng.Pick(kInitials));
    set(kLast, surname);
    set(kSin, NineDigits(rng));
  }
  // Kind "5" gets an organisation name but neither number, and a contact only for Quillan.
  if (kind != "2" || full) {
    const char* const forms[] = {
        " Holdings Inc.", " Family Foundation", " Education Fund", " Investments Ltd."};
    set(kOrganisation, surname + rng.Pick(forms));
    if (kind == "3" || full) {
      const std::string last = Digits(rng, 4);  // drawn first, as the numbers have always been
      set(kBusinessNumber, Digits(rng, 5) + " " + last + " RC0001");
    }
    if (kind == "4" || full) set(kTrustNumber, "T" + Digits(rng, 8));
    if (c.quillan() && (kind == "5" || full))
      set(kContact, "c/o " + std::string(rng.Pick(kFirstNames)) + " " + surname);
  }
  // City, province and postal code all come from this one place, so they agree with each other.
  const Place& place = rng.Pick(kPlaces);
  set(kStreet, Street(rng));
  if (rng.Percent(30) || full) set(kUnit, rng.Pick(kUnits));
  set(kCity, place.city);
  set(kProvince, ProvinceText(rng, place));
  set(kPostal, PostalCode(rng, place));
  // A share of 250 becomes 250 over 1000 here and 250000 in the Fernwick form. The last branch
  // writes a drawn amount and ignores share.
  if (c.quillan()) {
    // Quillan: income ratios over 1000 and a TRUE flag.
    if (rng.Percent(40) || full) set(kFlag, rng.Percent(50) ? "TRUE" : "true");
    set(kAllocation, "1");
    set(kIncomeA, std::to_string(share));
    set(kTotalA, "1000");
    set(kIncomeB, std::to_string(share));
    set(kTotalB, "1000");
  } else if (rng.Percent(85) || full) {
    // Fernwick: shares in millionths.
    set(kShareCode, "1");
    set(kShare, std::to_string(share * 1000));
  } else {
    set(kAllocation, "1");
    set(kFixed, std::to_string(rng.Between(10, 500) * 100));
  }
}

// Splits 1000 into count shares, each a multiple of 10. count must be at least 1, because the last
// element is written unconditionally, and up to 20 shares can each get 50 or more.
std::vector<int> Shares(Rng& rng, int count) {
  std::vector<int> shares(static_cast<size_t>(count), 0);
  int left = 1000;
  for (int i = 0; i + 1 < count; ++i) {
    // Holds back 50 for each share still to come. For three shares the first may reach 900; if it
    // draws 457 it becomes 450, and the second may then reach 500.
    const int most = left - (count - i - 1) * 50;
    shares[static_cast<size_t>(i)] = rng.Between(50, most > 50 ? most : 50) / 10 * 10;
    left -= shares[static_cast<size_t>(i)];
  }
  // The last share takes the remainder, so the sum is exactly 1000 despite the rounding down.
  shares.back() = left;
  return shares;
}

}  // namespace kxgen::detail
