// The typical client: a realistic trust with its trustee, beneficiaries and incomes, and
// with `full` every part of it.
#include <string>
#include <vector>

#include "ClientParts.h"
#include "Vocabulary.h"
#include "extract/ClientFields.h"

using namespace kx;

namespace kxgen::detail {

// Fills the block c with one trust, drawing its texts from rng in statement order, so a draw added
// or moved here changes what later draws yield. Two independent switches steer it: c.quillan()
// selects field numbers and code texts, while the home province selects the language and the
// second income amounts. Home, family and founder are drawn first and reused, which keeps names,
// address and phone consistent. Beneficiary, Business, Rental, Farm and the Shares that takes c
// write their parts into the same block.
void Trust(Block& c, Rng& rng, int index, bool full) {
  const bool q = c.quillan();
  const Place& home = rng.Pick(kPlaces);
  const bool quebec = home.province == kQuebec;
  const std::string family = rng.Pick(kSurnames);
  const std::string founder = rng.Pick(kFirstNames);

  // Taken from index and not from rng, so the account does not depend on the draws.
  c.Set(kClientSourceAccountField, SourceAccount(index));
  c.Set(1029, quebec ? (q ? "Fran\347ais" : "F") : "E");
  c.Set(1030, "T3-" + Digits(rng, 8));
  std::string name;
  if (quebec) {
    name = rng.Percent(70) ? "Fiducie familiale " + family : "Succession " + founder + " " + family;
  } else {
    const char* const forms[] = {" Family Trust",
                                 " Spousal Trust",
                                 " Alter Ego Trust",
                                 " Testamentary Trust",
                                 " Education Trust"};
    name = rng.Percent(20) ? "Estate of " + founder + " " + family : family + rng.Pick(forms);
  }
  c.Set(kClientNameField, name);
  // Repeated entries weight the choice: 31 December fills four of the seven rows.
  const int yearEnds[][2] = {{31, 12}, {31, 12}, {31, 12}, {31, 12}, {30, 6}, {30, 9}, {31, 3}};
  const auto& end = rng.Pick(yearEnds);
  c.Set(kClientYearEndField, Date(end[0], end[1], 2024));
  c.Set(1397, ProvinceText(rng, home));
  c.Set(1398, NineDigits(rng));
  c.Set(1368, RandomDate(rng, 1990, 2020));
  const char* const descriptions[] = {
      "Family trust", "Spousal trust", "Alter ego trust", "Personal trust"};
  c.Set(1373, rng.Pick(descriptions));
  if (q) {
    const char* const residence[] = {"1", "2", "902", "900"};
    const char* const types[] = {"1", "900", "901", "903", "904"};
    const char* const codes[] = {"T3M", "11", "12", "300", "301", "20"};
    c.Set(1399, rng.Pick(residence));
    c.Set(1400, rng.Pick(types));
    // The draw stands before full, so it is spent even when full already decides the outcome; the
    // other tests of this form keep the same order.
    if (rng.Percent(40) || full) c.Set(1404, rng.Pick(codes));
    c.Set(1369, rng.Percent(60) ? "True" : "False");
    if (rng.Percent(50) || full) c.Set(1366, "True");
    if (rng.Percent(50) || full) c.Set(1376, "True");
  } else {
    const char* const types[] = {"1", "2", "3", "4", "5", "6"};
    const char* const codes[] = {"1", "2", "3", "5", "8", "11", "27"};
    c.Set(1399, rng.Percent(80) ? "1" : "2");
    c.Set(1400, rng.Pick(types));
    if (rng.Percent(40) || full) c.Set(1404, rng.Pick(codes));
    if (rng.Percent(60) || full) c.Set(1369, "5");
    if (rng.Percent(50) || full) c.Set(1376, "1");
  }

  // Trustee and the trust's address.
  const std::string trusteeFirst = rng.Pick(kFirstNames);
  const std::string trusteeLast = rng.Percent(60) ? family : rng.Pick(kSurnames);
  if (q) {
    c.Set(1440, trusteeLast);
    c.Set(1443, trusteeFirst);
  } else {
    c.Set(1440, trusteeFirst + " " + trusteeLast);
  }
  c.Set(1442, rng.Pick(kTitles));
  c.Set(1423, Phone(rng, home));
  c.Set(1415, "c/o " + trusteeFirst + " " + trusteeLast);
  c.Set(1421, Street(rng));
  if (rng.Percent(35) || full) c.Set(1422, rng.Pick(kUnits));
  c.Set(1408, home.city);
  c.Set(1413, ProvinceText(rng, home));
  c.Set(1412, PostalCode(rng, home));
  c.Set(q ? 1417 : 1416, Phone(rng, home));
  if (q) c.Set(1410, "Canada");
  if (rng.Percent(30) || full) {
    // May draw the home place again. City, province, postal code and phone all come from this one
    // entry so that they agree.
    const Place& other = rng.Pick(kPlaces);
    c.Set(1435, "c/o " + std::string(rng.Pick(kFirstNames)) + " " + family);
    c.Set(1424, Street(rng));
    if (full) c.Set(1425, rng.Pick(kUnits));
    c.Set(1426, other.city);
    c.Set(1433, ProvinceText(rng, other));
    c.Set(1432, PostalCode(rng, other));
    if (q) {
      c.Set(1436, Phone(rng, other));
      c.Set(1444, "Co-trustee");
      c.Set(1445, std::string(rng.Pick(kFirstNames)) + " " + family);
    }
  }

  // Beneficiaries.
  const int count = full ? kBeneficiaryBlocks : rng.Between(1, 4);
  // Drawn for the whole group before the loop, which hands share b to beneficiary b, so the vector
  // must hold at least count values.
  const std::vector<int> shares = Shares(rng, count);
  for (int b = 0; b < count; ++b)
    Beneficiary(c, rng, b, family, shares[static_cast<size_t>(b)], full);

  // Investment income, in the line tables from field 1106 down (second amounts from
  // field 1126 down, for Quebec).
  const int rows = full ? 20 : rng.Between(1, 4);
  // Row r owns fields 1106 - r and 1126 - r. Twenty rows reach down to 1087 and 1107, so the
  // second table stops just above the first; a 21st row would write its second amount over field
  // 1106.
  for (int r = 0; r < rows; ++r) {
    // A skipped row leaves a gap and does not move later rows up; when every row is skipped the
    // client has no line income.
    if (!full && rng.Percent(40)) continue;
    c.Set(1106 - r, Dollars(rng, 50, 25000));
    // Copies the text just set, because another Dollars call would draw a new amount.
    if (quebec || full) c.Set(1126 - r, c.Get(1106 - r));
  }
  if (rng.Percent(60) || full) c.Set(933, Dollars(rng, 100, 5000));
  if (rng.Percent(40) || full) c.Set(932, Dollars(rng, 50, 1500));
  if (rng.Percent(60) || full) c.Set(926, Dollars(rng, 500, 10000));
  if (rng.Percent(30) || full) c.Set(927, Dollars(rng, 50, 900));
  if (rng.Percent(25) || full) c.Set(1039, Dollars(rng, 1000, 20000));
  if (rng.Percent(25) || full) c.Set(1038, Dollars(rng, 100, 5000));

  if (rng.Percent(25) || full) Business(c, rng, family, founder, full);
  if (rng.Percent(25) || full) Rental(c, rng, family, founder, full);
  if (rng.Percent(10) || full) Farm(c, rng, family, founder, full);
  if (rng.Percent(15) || full) Shares(c, rng, family);
}

}  // namespace kxgen::detail
