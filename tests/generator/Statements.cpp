// Statements and income: the business, rental and farm statements with their rows of
// lines, and the shareholdings.
#include <span>
#include <string>

#include "ClientParts.h"
#include "Vocabulary.h"

namespace kxgen::detail {
namespace {

// One row's code with the description that belongs to it, picked together so that the two match.
struct LineKind {
  const char* code;
  const char* description;
};
const LineKind kBusinessLines[] = {
    {"1", "Sales"},
    {"8", "Advertising"},
    {"9", "Wages"},
    {"14.1", "Professional fees"},
    {"10.1", "Interest"},
    {"45", "Motor vehicle expenses"},
    {"1.3", "Rent"},
    {"20", "Utilities"},
    {"CEC", "Goodwill"},
    {"22", "Telephone"},
};
const LineKind kRentalLines[] = {
    {"1", "Gross rents"},
    {"8", "Property taxes"},
    {"9", "Insurance"},
    {"10.1", "Mortgage interest"},
    {"20", "Utilities"},
    {"14", "Repairs and maintenance"},
};
const char* const kFarmCodes[] = {"1", "2", "9", "41.2", "17", "20"};

// Rows of five fields: code, description, amount, second amount, fallback code.
void FiveFieldLines(Block& c, Rng& rng, int first, int rows, std::span<const LineKind> kinds,
                    bool full) {
  // Row r starts at first + 5 * r: with first 563, row 1 covers fields 568 to 572 and its amount
  // is field 570. Kinds are drawn with replacement, so a statement can repeat one.
  for (int r = 0; r < rows; ++r) {
    const LineKind& kind = kinds[static_cast<size_t>(rng.Below(static_cast<int>(kinds.size())))];
    const int base = first + 5 * r;
    c.SetIfHeld(base, kind.code);
    c.SetIfHeld(base + 1, kind.description);
    // The amount goes through Set, which throws when the package has no line for it; the other
    // four fields are skipped silently in that case.
    c.Set(base + 2, Dollars(rng, 100, 90000));
    if (full) {
      // The amount is drawn before SetIfHeld looks for the line, so the random stream advances
      // even when the field is dropped.
      c.SetIfHeld(base + 3, Dollars(rng, 100, 90000));
      c.SetIfHeld(base + 4, kind.code);
    }
  }
}

}  // namespace

// Every draw advances the client's stream, so adding, removing or reordering one changes the
// values drawn after it and with them the pinned hashes. The same holds for the other statements.
void Business(Block& c, Rng& rng, const std::string& owner, const std::string& ownerFirst,
              bool full) {
  const Place& place = rng.Pick(kPlaces);
  // Quillan has the owner's first and last names in two fields, Fernwick both in field 561. Set
  // throws on a field without a line, so a field may leave its branch only if both packages hold
  // it.
  if (c.quillan()) {
    c.Set(560, ownerFirst);
    c.Set(561, owner);
    c.Set(556, Street(rng));
    c.Set(562, rng.Percent(50) ? "1" : "2");
  } else {
    c.Set(561, ownerFirst + " " + owner);
    c.Set(562, "1");
  }
  // City, province and postal code all take the same place, so the address agrees with itself.
  c.Set(557, place.city);
  c.Set(559, ProvinceText(rng, place));
  c.Set(558, PostalCode(rng, place));
  const char* const names[] = {
      " Consulting", " Family Bakery", " Landscaping", " Design Studio", " Hardware"};
  c.Set(641, owner + rng.Pick(names));
  c.Set(640, "Services");
  c.Set(642, Street(rng) + ", " + place.city);
  c.Set(655, Digits(rng, 6));
  c.Set(659, Date(31, 12, 2023));
  c.Set(637, Dollars(rng, 20000, 400000));
  c.Set(639, Dollars(rng, 1000, 80000));
  c.Set(644, rng.Percent(50) ? "10" : "8");
  // The same rate in each package's form: a percentage for Quillan, a fraction for Fernwick.
  c.Set(645, c.quillan() ? "30" : "0.30");
  c.SetIfHeld(643, "Equipment");
  // Nine rows fill fields 563 to 607; a typical trust gets two to six, from 563 on.
  FiveFieldLines(c, rng, 563, full ? 9 : rng.Between(2, 6), kBusinessLines, full);
}

void Rental(Block& c, Rng& rng, const std::string& owner, const std::string& ownerFirst,
            bool full) {
  const Place& place = rng.Pick(kPlaces);
  if (c.quillan()) {
    c.Set(1170, ownerFirst);
    c.Set(1171, owner);
  } else {
    c.Set(1171, ownerFirst + " " + owner);
    c.Set(1223, "50");
    c.Set(1204, "Building");
  }
  c.Set(1167, place.city);
  c.Set(1169, ProvinceText(rng, place));
  c.Set(1168, PostalCode(rng, place));
  c.Set(1173, Street(rng) + ", " + place.city);
  c.Set(1172, rng.Percent(50) ? "50" : "100");
  c.Set(1220, rng.Percent(50) ? "Duplex" : "Seasonal cottage");
  c.Set(1221, std::to_string(rng.Between(1, 4)) + " units");
  c.Set(1222, Date(31, 12, 2023));
  c.Set(1205, "1");
  c.Set(1206, c.quillan() ? "4" : "0.04");
  // Six rows from 1174 end at field 1203, just below 1204, which is set above for Fernwick; a
  // seventh would overwrite it.
  FiveFieldLines(c, rng, 1174, full ? 6 : rng.Between(1, 5), kRentalLines, full);
}

void Farm(Block& c, Rng& rng, const std::string& owner, const std::string& ownerFirst, bool full) {
  const Place& place = rng.Pick(kPlaces);
  if (c.quillan()) {
    c.Set(939, "1");
    c.Set(944, ownerFirst);
    c.Set(945, owner);
    c.Set(940, Street(rng));
    c.Set(1012, "30");
  } else {
    c.Set(939, "3");
    c.Set(945, ownerFirst + " " + owner);
    c.Set(1012, "0.30");
    c.Set(1010, "Tractor");
  }
  c.Set(941, place.city);
  c.Set(943, ProvinceText(rng, place));
  c.Set(942, PostalCode(rng, place));
  c.Set(1008, owner + " Farms");
  c.Set(1007, "Grain");
  c.Set(1009, Street(rng));
  c.Set(1022, "111" + Digits(rng, 3));
  c.Set(1026, "1");
  c.Set(1027, Date(31, 12, 2023));
  c.Set(1005, Dollars(rng, 50000, 300000));
  // Copied rather than drawn, so both fields show one amount.
  c.Set(1006, c.Get(1005));
  c.Set(1011, "10");
  // Rows of four fields: code, amount, second amount, fallback code.
  const int rows = full ? 3 : rng.Between(1, 3);
  for (int r = 0; r < rows; ++r) {
    // Row r starts at 946 + 4 * r, so the last of three rows writes 954, 955 and 956. The fourth
    // field of a row is left empty here.
    c.Set(946 + 4 * r, rng.Pick(kFarmCodes));
    c.Set(947 + 4 * r, Dollars(rng, 500, 90000));
    // The second amount repeats the first. With full the test stops before Percent, so no number
    // is drawn for it.
    if (full || rng.Percent(50)) c.Set(948 + 4 * r, c.Get(947 + 4 * r));
  }
}

// One or two holdings, at fields 1341 and 1346. The class is the second field of each, 1342 or
// 1347, which GrowTexts leaves at its original length.
void Shares(Block& c, Rng& rng, const std::string& owner) {
  const char* const fernwick[] = {
      "Class A common", "Class B common", "Class A preferred", "Class B preferred"};
  const char* const quillan[] = {"A common", "B pref", "A pref", "B common", "A com"};
  const int rows = rng.Between(1, 2);
  for (int r = 0; r < rows; ++r) {
    const int base = 1341 + 5 * r;
    c.Set(base, owner + " Holdings Ltd.");
    // Each package has its own wording for share classes, and only the list in use is drawn from.
    c.Set(base + 1, c.quillan() ? rng.Pick(quillan) : rng.Pick(fernwick));
    // A round count from 100 to 5000. The next amount follows from it, 700 shares passing 70000 to
    // Amount, while the last is drawn independently.
    const int count = rng.Between(1, 50) * 100;
    c.Set(base + 2, std::to_string(count));
    c.Set(base + 3, Amount(static_cast<int64_t>(count) * 100));
    c.Set(base + 4, Dollars(rng, 1000, 900000));
  }
}

}  // namespace kxgen::detail
