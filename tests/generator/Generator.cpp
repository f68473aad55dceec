#include "Generator.h"

#include <cstddef>
#include <fstream>
#include <memory>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "converters/BeneficiaryBlocks.h"
#include "converters/PackageConverters.h"
#include "extract/ClientFields.h"
#include "extract/XferProg.h"

using namespace kx;

namespace kxgen {
namespace {

// ---------------------------------------------------------------------------------------
// Random numbers: splitmix64 on explicit 64-bit arithmetic, the same on every platform.
// ---------------------------------------------------------------------------------------

uint64_t Mix(uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    const uint64_t value = Mix(state_);
    state_ += 0x9E3779B97F4A7C15ull;
    return value;
  }
  // 0 to n - 1 (n > 0).
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  // lo to hi, both included.
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  bool Percent(int p) { return Below(100) < p; }
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }

 private:
  uint64_t state_;
};

// ---------------------------------------------------------------------------------------
// Field sequences and header lines, from the converters and their registration table.
// ---------------------------------------------------------------------------------------

constexpr int kHighestField = 1500;

struct Sequence {
  std::vector<uint32_t> fields;  // line order
  std::vector<int> lineOf;       // field number -> 0-based line, -1 when the field has none
  std::string header;            // the header line, with its line end
};

// The version of the extraction utility that each package's header names.
const char* UtilityVersion(Package package) {
  return package == Package::Quillan ? "24.1" : "2024.2";
}

// The line order of the package's converter, rebuilt from its field index, and the header
// with the package's type code and the converter's version tag.
Sequence BuildSequence(Package package) {
  const int xferType = package == Package::Quillan ? kXferTypeQuillan : kXferTypeFernwick;
  std::unique_ptr<XferProg> converter;
  const char* typeCode = "";
  for (const ConverterType& row : PackageConverters()) {
    if (row.xferType != xferType) continue;
    converter.reset(row.create());
    typeCode = row.typeCode;
  }
  if (converter == nullptr || !converter->Ready())
    throw std::logic_error("no converter for the package");
  if (converter->HighestField() > static_cast<uint32_t>(kHighestField))
    throw std::logic_error("field beyond the generator's range");
  Sequence s;
  s.fields.assign(converter->SequenceCount(), 0);
  s.lineOf.assign(kHighestField + 1, -1);
  for (uint32_t field = 1; field <= converter->HighestField(); ++field) {
    const uint32_t line = converter->FieldLineNo(field);
    if (line == 0) continue;
    s.fields[line - 1] = field;
    s.lineOf[field] = static_cast<int>(line - 1);
  }
  s.header = std::string("#{") + typeCode + " T3 extract " + UtilityVersion(package) + " " +
             converter->VersionTag() + "\n";
  return s;
}

const Sequence& SequenceOf(Package package) {
  static const Sequence fernwick = BuildSequence(Package::Fernwick);
  static const Sequence quillan = BuildSequence(Package::Quillan);
  return package == Package::Quillan ? quillan : fernwick;
}

// One client block: the text of every line, and the line ends when they are not all LF.
class Block {
 public:
  explicit Block(Package package)
      : package_(package), seq_(&SequenceOf(package)), lines_(seq_->fields.size()) {}

  Package package() const { return package_; }
  bool quillan() const { return package_ == Package::Quillan; }
  bool Holds(int field) const {
    return field > 0 && field <= kHighestField && seq_->lineOf[Index(field)] >= 0;
  }
  // Sets a field the package writes; a field without a line is a fault of the generator.
  void Set(int field, std::string text) {
    if (!Holds(field))
      throw std::logic_error("field without a line in the package: " + std::to_string(field));
    lines_[LineOf(field)] = std::move(text);
  }
  // Sets the field when the package has a line for it.
  void SetIfHeld(int field, std::string text) {
    if (Holds(field)) lines_[LineOf(field)] = std::move(text);
  }
  const std::string& Get(int field) const {
    static const std::string empty;
    return Holds(field) ? lines_[LineOf(field)] : empty;
  }
  std::vector<std::string>& lines() { return lines_; }
  const std::vector<std::string>& lines() const { return lines_; }
  uint32_t FieldAt(size_t line) const { return seq_->fields[line]; }
  // Line ends: [0] the start line, [1 + k] data line k, [last] the end line.
  std::vector<std::string>& ends() { return ends_; }
  const std::vector<std::string>& ends() const { return ends_; }

 private:
  static size_t Index(int field) { return static_cast<size_t>(field); }
  // The line of a field the package holds.
  size_t LineOf(int field) const { return static_cast<size_t>(seq_->lineOf[Index(field)]); }
  Package package_;
  const Sequence* seq_;
  std::vector<std::string> lines_;
  std::vector<std::string> ends_;
};

// ---------------------------------------------------------------------------------------
// Vocabulary.
// ---------------------------------------------------------------------------------------

const char* const kSurnames[] = {
    "Harrowgate", "Dowling",    "Pinecrest", "Abernathy", "Okafor",    "Nakamura",
    "MacLeod",    "Fitzgerald", "Singh",     "Kowalski",  "Bergeron",  "Chen",
    "Lindqvist",  "Oyelaran",   "Petrov",    "Whitfield", "Delacroix", "Ramsay",
    "Haddad",     "Thorne",     "Moreau",    "Sandhu",    "Brennan",   "Albright",
};
const char* const kFirstNames[] = {
    "Olivia", "Thomas", "Margaret", "Daniel", "Priya", "Robert", "Helen", "Ian",
    "Adaeze", "Chidi",  "Kenji",    "Fiona",  "Arjun", "Marta",  "Luc",   "Isabelle",
    "George", "Linda",  "Samuel",   "Nadia",  "Owen",  "Grace",  "Mateo", "Hannah",
};
const char* const kStreets[] = {
    "Birchmount Road",
    "Oak Bay Avenue",
    "University Avenue",
    "Glenrose Avenue",
    "Cambie Street",
    "Coburg Road",
    "Wellington Crescent",
    "Portage Avenue",
    "Kingsway",
    "Main Street",
    "King Street West",
    "Jasper Avenue",
    "Water Street",
    "Queen Street",
    "Elm Drive",
    "Lakeshore Boulevard",
};
const char* const kUnits[] = {"Suite 4", "Apt 2", "Unit 12", "Floor 14", "301", "Apt 1507"};
const char* const kTitles[] = {"Mr.", "Mrs", "Ms.", "MR", "Mrs.", "Miss", "Dr."};
const char* const kInitials[] = {
    "A", "B", "C", "D", "E", "J", "K", "L", "M", "N", "R", "S", "T", "W"};

// Texts are Windows-1252 bytes, as the packages write them: accented letters are octal
// escapes (\351 is e acute) where a letter follows, which a hex escape would swallow.

// Province forms as the packages write them; the first form is the full name.
struct Province {
  const char* forms[3];
};
const Province kProvinces[] = {
    {{"Ontario", "ON", "Ontario"}},
    {{"Qu\351bec", "QC", "PQ"}},
    {{"British Columbia", "BC", "B.C."}},
    {{"Alberta", "AB", "Alberta"}},
    {{"Manitoba", "MB", "Manitoba"}},
    {{"Saskatchewan", "SK", "Sask."}},
    {{"Nova Scotia", "NS", "N.S."}},
    {{"New Brunswick", "NB", "N.B."}},
    {{"Newfoundland and Labrador", "NL", "NFLD"}},
    {{"Prince Edward Island", "PE", "P.E.I."}},
    {{"Yukon", "YT", "Yukon"}},
    {{"Northwest Territories", "NT", "NWT"}},
    {{"Nunavut", "NU", "Nunavut"}},
};
constexpr int kQuebec = 1;

struct Place {
  const char* city;
  int province;
  char postal;  // first letter of the postal code
  const char* area;
};
const Place kPlaces[] = {
    {"Toronto", 0, 'M', "416"},       {"Ottawa", 0, 'K', "613"},
    {"London", 0, 'N', "519"},        {"Montr\351al", 1, 'H', "514"},
    {"Qu\351bec", 1, 'G', "418"},     {"Sherbrooke", 1, 'J', "819"},
    {"L\351vis", 1, 'G', "418"},      {"Vancouver", 2, 'V', "604"},
    {"Victoria", 2, 'V', "250"},      {"Calgary", 3, 'T', "403"},
    {"Edmonton", 3, 'T', "780"},      {"Winnipeg", 4, 'R', "204"},
    {"Regina", 5, 'S', "306"},        {"Halifax", 6, 'B', "902"},
    {"Fredericton", 7, 'E', "506"},   {"St. John's", 8, 'A', "709"},
    {"Charlottetown", 9, 'C', "902"}, {"Whitehorse", 10, 'Y', "867"},
    {"Yellowknife", 11, 'X', "867"},  {"Iqaluit", 12, 'X', "867"},
};

// Letters that postal codes use.
constexpr std::string_view kPostalLetters = "ABCEGHJKLMNPRSTVWXYZ";

std::string Digits(Rng& rng, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('0' + rng.Below(10));
  return text;
}

std::string TwoDigits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
         static_cast<char>('0' + value % 10);
}

// An amount of cents as the packages write it: "1234.56", "-0.05".
std::string Amount(int64_t cents) {
  const bool negative = cents < 0;
  const uint64_t magnitude =
      negative ? static_cast<uint64_t>(-(cents + 1)) + 1 : static_cast<uint64_t>(cents);
  return (negative ? "-" : "") + std::to_string(magnitude / 100) + "." +
         TwoDigits(static_cast<int>(magnitude % 100));
}

// An amount between lo and hi dollars, with cents.
std::string Dollars(Rng& rng, int lo, int hi) {
  // One draw a statement: the order in which the operands of an expression (or the
  // arguments of a call) are evaluated is unspecified, and compilers differ.
  const int64_t dollars = rng.Between(lo, hi - 1);
  const int64_t cents = rng.Below(100);
  return Amount(dollars * 100 + cents);
}

std::string Date(int day, int month, int year) {
  return TwoDigits(day) + "-" + TwoDigits(month) + "-" + std::to_string(year);
}

std::string RandomDate(Rng& rng, int firstYear, int lastYear) {
  const int year = rng.Between(firstYear, lastYear);
  const int month = rng.Between(1, 12);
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

// A social insurance or account number with or without separators.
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

// ---------------------------------------------------------------------------------------
// Beneficiary blocks: block b (0-14) holds fields 37*b + 1 to 37*b + 37.
// ---------------------------------------------------------------------------------------

constexpr int kBeneficiaryBlocks = kx::kBeneficiaryBlockCount;
int Ben(int block, int offset) { return kx::BeneficiaryField(block, offset); }

enum Offset {
  kKind = 1,
  kFirst = 2,
  kInitial = 3,
  kFlag = 5,
  kLast = 7,
  kSin = 8,
  kBusinessNumber = 9,
  kOrganisation = 10,
  kContact = 11,
  kTrustNumber = 12,
  kCity = 20,
  kStreet = 21,
  kUnit = 22,
  kPostal = 23,
  kProvince = 24,
  kShareCode = 25,
  kFixed = 26,
  kShare = 27,
  kTotalB = 31,
  kTotalA = 32,
  kIncomeB = 33,
  kIncomeA = 34,
  kAllocation = 36,
};

// One beneficiary; `share` is its part in thousandths of the income.
void Beneficiary(Block& c, Rng& rng, int block, const std::string& familyName, int share,
                 bool full) {
  auto set = [&](int offset, std::string text) {
    if (full)
      c.SetIfHeld(Ben(block, offset), std::move(text));
    else
      c.Set(Ben(block, offset), std::move(text));
  };
  const char* const kinds[] = {"2", "2", "2", "2", "3", "4", "5"};
  const std::string kind =
      full ? std::string(1, static_cast<char>('2' + block % 4)) : rng.Pick(kinds);
  const std::string surname = rng.Percent(70) ? familyName : rng.Pick(kSurnames);
  set(kKind, kind);
  if (kind == "2" || full) {
    set(kFirst, rng.Pick(kFirstNames));
    if (rng.Percent(70) || full) set(kInitial, rng.Pick(kInitials));
    set(kLast, surname);
    set(kSin, NineDigits(rng));
  }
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
  const Place& place = rng.Pick(kPlaces);
  set(kStreet, Street(rng));
  if (rng.Percent(30) || full) set(kUnit, rng.Pick(kUnits));
  set(kCity, place.city);
  set(kProvince, ProvinceText(rng, place));
  set(kPostal, PostalCode(rng, place));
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

// Splits 1000 thousandths into `count` positive parts.
std::vector<int> Shares(Rng& rng, int count) {
  std::vector<int> shares(static_cast<size_t>(count), 0);
  int left = 1000;
  for (int i = 0; i + 1 < count; ++i) {
    const int most = left - (count - i - 1) * 50;
    shares[static_cast<size_t>(i)] = rng.Between(50, most > 50 ? most : 50) / 10 * 10;
    left -= shares[static_cast<size_t>(i)];
  }
  shares.back() = left;
  return shares;
}

// ---------------------------------------------------------------------------------------
// Statements and income.
// ---------------------------------------------------------------------------------------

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
  for (int r = 0; r < rows; ++r) {
    const LineKind& kind = kinds[static_cast<size_t>(rng.Below(static_cast<int>(kinds.size())))];
    const int base = first + 5 * r;
    c.SetIfHeld(base, kind.code);
    c.SetIfHeld(base + 1, kind.description);
    c.Set(base + 2, Dollars(rng, 100, 90000));
    if (full) {
      c.SetIfHeld(base + 3, Dollars(rng, 100, 90000));
      c.SetIfHeld(base + 4, kind.code);
    }
  }
}

void Business(Block& c, Rng& rng, const std::string& owner, const std::string& ownerFirst,
              bool full) {
  const Place& place = rng.Pick(kPlaces);
  if (c.quillan()) {
    c.Set(560, ownerFirst);
    c.Set(561, owner);
    c.Set(556, Street(rng));
    c.Set(562, rng.Percent(50) ? "1" : "2");
  } else {
    c.Set(561, ownerFirst + " " + owner);
    c.Set(562, "1");
  }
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
  c.Set(645, c.quillan() ? "30" : "0.30");
  c.SetIfHeld(643, "Equipment");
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
  c.Set(1006, c.Get(1005));
  c.Set(1011, "10");
  // Rows of four fields: code, amount, second amount, fallback code.
  const int rows = full ? 3 : rng.Between(1, 3);
  for (int r = 0; r < rows; ++r) {
    c.Set(946 + 4 * r, rng.Pick(kFarmCodes));
    c.Set(947 + 4 * r, Dollars(rng, 500, 90000));
    if (full || rng.Percent(50)) c.Set(948 + 4 * r, c.Get(947 + 4 * r));
  }
}

void Shares(Block& c, Rng& rng, const std::string& owner) {
  const char* const fernwick[] = {
      "Class A common", "Class B common", "Class A preferred", "Class B preferred"};
  const char* const quillan[] = {"A common", "B pref", "A pref", "B common", "A com"};
  const int rows = rng.Between(1, 2);
  for (int r = 0; r < rows; ++r) {
    const int base = 1341 + 5 * r;
    c.Set(base, owner + " Holdings Ltd.");
    c.Set(base + 1, c.quillan() ? rng.Pick(quillan) : rng.Pick(fernwick));
    const int count = rng.Between(1, 50) * 100;
    c.Set(base + 2, std::to_string(count));
    c.Set(base + 3, Amount(static_cast<int64_t>(count) * 100));
    c.Set(base + 4, Dollars(rng, 1000, 900000));
  }
}

// ---------------------------------------------------------------------------------------
// Client kinds.
// ---------------------------------------------------------------------------------------

// A realistic trust; with `full` every part is present, with all 15 beneficiaries.
void Trust(Block& c, Rng& rng, int index, bool full) {
  const bool q = c.quillan();
  const Place& home = rng.Pick(kPlaces);
  const bool quebec = home.province == kQuebec;
  const std::string family = rng.Pick(kSurnames);
  const std::string founder = rng.Pick(kFirstNames);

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
  const std::vector<int> shares = Shares(rng, count);
  for (int b = 0; b < count; ++b)
    Beneficiary(c, rng, b, family, shares[static_cast<size_t>(b)], full);

  // Investment income, in the line tables from field 1106 down (second amounts from
  // field 1126 down, for Quebec).
  const int rows = full ? 20 : rng.Between(1, 4);
  for (int r = 0; r < rows; ++r) {
    if (!full && rng.Percent(40)) continue;
    c.Set(1106 - r, Dollars(rng, 50, 25000));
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

// A text of about `length` characters (at most 80) that names its field.
std::string ItemText(Rng& rng, uint32_t field, int length) {
  std::string text = "Item " + std::to_string(field);
  while (static_cast<int>(text.size()) < length) text += std::string(" ") + rng.Pick(kSurnames);
  text.resize(static_cast<size_t>(length < 80 ? length : 80));
  while (text.back() == ' ') text.pop_back();
  return text;
}

// The reader keeps a block in a 64000-byte buffer (each line cut to 100 characters, with
// its terminator); a full client stays well inside it, so that it is read as one block.
constexpr size_t kBlockBudget = 62000;

void FitBlock(std::vector<std::string>& lines) {
  auto bytes = [&](size_t cap) {
    size_t total = 1;
    for (const std::string& line : lines) total += (line.size() < cap ? line.size() : cap) + 1;
    return total;
  };
  size_t cap = 80;
  while (cap > 8 && bytes(cap) > kBlockBudget) --cap;
  for (std::string& line : lines) {
    if (line.size() <= cap) continue;
    line.resize(cap);
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
}

// Names, places, streets and descriptions (texts of four or more letters and blanks, or
// with lower-case words among digits) grow to 72-80 characters; share classes and flags
// stay the words the converters compare, and province texts keep the beginning that names
// the province.
void GrowTexts(Block& c, Rng& rng) {
  std::vector<std::string>& lines = c.lines();
  for (size_t line = 0; line < lines.size(); ++line) {
    const uint32_t field = c.FieldAt(line);
    const bool shareClass = field >= 1342 && field <= 1362 && (field - 1342) % 5 == 0;
    std::string& text = lines[line];
    const bool street = text.find(' ') != std::string::npos &&
                        text.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos;
    const bool flag = text == "True" || text == "TRUE" || text == "true" || text == "False";
    if (shareClass || flag || text.size() < 4 ||
        (text.find_first_of("0123456789") != std::string::npos && !street)) {
      continue;
    }
    const int length = rng.Between(72, 80);
    while (static_cast<int>(text.size()) < length) text += std::string(" ") + rng.Pick(kStreets);
    text.resize(static_cast<size_t>(length));
    while (text.back() == ' ') text.pop_back();
  }
}

void FullClient(Block& c, Rng& rng, int index) {
  Trust(c, rng, index, true);
  // Every other line holds an amount, a small count or a text. About one full client in
  // four has long texts, which makes its client image larger than the host record holds.
  const bool longTexts = rng.Percent(25);
  std::vector<std::string>& lines = c.lines();
  for (size_t line = 0; line < lines.size(); ++line) {
    if (!lines[line].empty()) continue;
    const int choice = rng.Below(4);
    if (longTexts && choice >= 2) {
      // An amount followed by words: read as the amount where a number is read, as a long
      // text where a text is.
      const std::string words = ItemText(rng, c.FieldAt(line), rng.Between(62, 70));
      lines[line] = Dollars(rng, 1, 99999) + " " + words;
    } else if (choice == (longTexts ? 0 : 1)) {
      lines[line] =
          ItemText(rng, c.FieldAt(line), longTexts ? rng.Between(72, 80) : rng.Between(6, 24));
    } else if (choice == 0) {
      lines[line] = std::to_string(rng.Between(1, 99));
    } else {
      lines[line] = Dollars(rng, 1, 99999);
    }
  }
  if (longTexts) GrowTexts(c, rng);
  FitBlock(lines);
}

// Odd clients: a typical trust with one damage each, the damages in rotation (odd client
// k of a file gets damage k mod Count).
enum class Odd {
  EmptyName,         // trust name (1031) empty
  NoAccount,         // source account (1028) empty
  MaskedYearDash,    // year end "DD-MM-2023": cleaned to nothing, year 0
  MaskedYearBlank,   // year end "____/2023": likewise
  YearZero,          // year end in year 0
  LongLines,         // lines of 250 to 1200 characters
  Accented,          // Windows-1252 accented letters in names, cities and provinces
  DuplicateAccount,  // the source account of an earlier client of the file
  LineEnds,          // CR LF, LF CR, CR NUL and LF mixed in one block; a lone CR in the name
  BlankBlock,        // every line of the block empty
  OddAmounts,        // amounts such as "1e300", "-", "(12.50)", "99999999999.99"
  Masks,             // texts that cleaning empties or changes: masks, markup, NIL, Ctrl-Z, NUL
  BadCodes,          // unknown provinces and codes, dates in other layouts
  Count
};
constexpr int kOddFlavours = static_cast<int>(Odd::Count);

std::string LongText(Rng& rng, size_t length) {
  std::string text;
  while (text.size() < length) {
    if (!text.empty()) text += ' ';
    text += rng.Pick(kSurnames);
  }
  return text;
}

void OddClient(Block& c, Rng& rng, int index, int oddNumber) {
  Trust(c, rng, index, false);
  const Odd flavour = static_cast<Odd>(oddNumber % kOddFlavours);
  switch (flavour) {
    case Odd::EmptyName: c.Set(kClientNameField, ""); break;
    case Odd::NoAccount: c.Set(kClientSourceAccountField, ""); break;
    case Odd::MaskedYearDash: c.Set(kClientYearEndField, "DD-MM-2023"); break;
    case Odd::MaskedYearBlank: c.Set(kClientYearEndField, "____/2023"); break;
    case Odd::YearZero:
      c.Set(kClientYearEndField, rng.Percent(50) ? "31-12-0000" : "00-00-0");
      break;
    case Odd::LongLines:
      c.Set(kClientNameField, LongText(rng, 300 + static_cast<size_t>(rng.Below(200))));
      c.Set(1421, LongText(rng, 320));
      c.Set(Ben(0, kCity), LongText(rng, 250));
      c.Set(1373, std::string(1200, 'x'));
      break;
    case Odd::Accented: {
      const char* const names[] = {"Fiducie \xC9milie B\xE9langer",
                                   "Fran\xE7ois C\xF4t\xE9",
                                   "M\xFCller\x92s Trust",
                                   "Ren\xE9\x96Tr\xE8s \xC0 la fa\xE7on"};
      c.Set(kClientNameField, rng.Pick(names));
      c.Set(1408, "Trois-Rivi\xE8res");
      c.Set(1413, "Qu\351bec");
      c.Set(Ben(0, kFirst), "\xC9lodie");
      c.Set(Ben(0, kProvince), "QU\311BEC");
      break;
    }
    case Odd::DuplicateAccount:
      if (index > 0) c.Set(kClientSourceAccountField, SourceAccount(rng.Below(index)));
      break;
    case Odd::LineEnds: {
      // CR LF on most lines, with LF CR, CR NUL and plain LF between; a lone CR inside a
      // name. An empty line after a plain LF never ends with a CR: the LF would take that
      // CR as its own (LF CR) and the lines would shift.
      const std::string ends[] = {"\r\n", "\r\n", "\r\n", "\n\r", std::string("\r\0", 2), "\n"};
      std::vector<std::string>& e = c.ends();
      e.assign(c.lines().size() + 2, "\r\n");
      for (size_t k = 1; k + 1 < e.size(); ++k) {
        e[k] = rng.Pick(ends);
        if (e[k - 1] == "\n" && c.lines()[k - 1].empty() && e[k][0] == '\r') e[k] = "\n\r";
      }
      c.Set(kClientNameField, c.Get(kClientNameField) + "\r(" + std::to_string(index) + ")");
      break;
    }
    case Odd::BlankBlock:
      for (std::string& line : c.lines()) line.clear();
      break;
    case Odd::OddAmounts: {
      const char* const amounts[] = {"1e300",
                                     "-",
                                     "1,234.56",
                                     "$45.00",
                                     "(12.50)",
                                     "99999999999.99",
                                     "-0",
                                     "12.345",
                                     " 7 ",
                                     "NaN",
                                     "inf",
                                     "--5",
                                     "0x1F",
                                     "1 000,50"};
      const int fields[] = {
          1106, 1105, 1104, 933, 932, 926, 927, 1039, 1038, 637, 639, 1005, 1176, 565};
      for (int field : fields) c.Set(field, rng.Pick(amounts));
      break;
    }
    case Odd::Masks: {
      c.Set(1398, "###-###-###");
      c.Set(1368, "DD/MM/YYYY");
      c.Set(1423, "(   )   -");
      c.Set(1412, "NIL");
      c.Set(1422, "_");
      c.Set(1373, "<@b/@>Family<@/b/@> trust\t");
      c.Set(1415, "   c/o Someone   ");
      c.Set(Ben(0, kSin), "?\?\?-?\?\?-?\?\?");
      c.Set(Ben(0, kPostal), ".");
      c.Set(Ben(0, kStreet), std::string("12 Main St\x1A") + " rear");
      c.Set(Ben(0, kLast), std::string("Nul\0led", 7));
      break;
    }
    case Odd::BadCodes:
      c.Set(1397, "Atlantis");
      c.Set(1413, "XX");
      c.Set(kClientYearEndField, rng.Percent(50) ? "31-12-24" : "2024/12/31");
      c.Set(1399, "77");
      c.Set(1400, "abc");
      c.Set(1404, "t3m");
      c.Set(1442, "Ms");
      c.Set(1398, "12345678");
      c.Set(Ben(0, kKind), "9");
      c.Set(Ben(0, kProvince), "NON-RESIDENT");
      c.Set(1342, "Common");
      c.Set(1368, "6/30/2022");
      break;
    case Odd::Count: break;
  }
}

Block MakeClient(const Options& options, int index) {
  Block c(options.package);
  const Kind kind = ClientKind(options.kind, index);
  const uint64_t stream = (static_cast<uint64_t>(index) << 8) | (static_cast<uint64_t>(kind) << 1) |
                          (options.package == Package::Quillan ? 1u : 0u);
  Rng rng(Mix(options.seed) ^ Mix(stream ^ 0x6B78676E00000000ull));
  switch (kind) {
    case Kind::Full: FullClient(c, rng, index); break;
    case Kind::Odd:
      OddClient(c, rng, index, options.kind == Kind::Mixed ? index / 3 : index);
      break;
    default: Trust(c, rng, index, false); break;
  }
  return c;
}

void AppendBlock(std::string& out, const Block& c, int index) {
  const std::vector<std::string>& ends = c.ends();
  auto end = [&](size_t k) -> std::string_view {
    return ends.empty() ? std::string_view("\n") : std::string_view(ends[k]);
  };
  out += "#{/S";
  out += std::to_string(index + 1);
  out += end(0);
  const std::vector<std::string>& lines = c.lines();
  for (size_t k = 0; k < lines.size(); ++k) {
    out += lines[k];
    out += end(k + 1);
  }
  out += "####";
  out += end(lines.size() + 1);
}

}  // namespace

std::string SourceAccount(int index) {
  std::string digits = std::to_string(index + 1);
  if (digits.size() < 7) digits.insert(0, 7 - digits.size(), '0');
  return "GEN" + digits;
}

Kind ClientKind(Kind kind, int index) {
  if (kind != Kind::Mixed) return kind;
  const Kind rotation[] = {Kind::Typical, Kind::Full, Kind::Odd};
  return rotation[index % 3];
}

std::string HeaderLine(Package package) { return SequenceOf(package).header; }

std::map<int, std::string> ClientFields(const Options& options, int index) {
  const Block c = MakeClient(options, index);
  std::map<int, std::string> fields;
  for (size_t k = 0; k < c.lines().size(); ++k) {
    if (!c.lines()[k].empty()) fields[static_cast<int>(c.FieldAt(k))] = c.lines()[k];
  }
  return fields;
}

namespace {

// Bytes gathered before they go to a stream.
constexpr size_t kWriteChunk = size_t{1} << 20;

// The whole file into out, or through it into sink (when given) in chunks.
void Emit(const Options& options, std::string& out, std::ostream* sink) {
  out += HeaderLine(options.package);
  for (int index = 0; index < options.clients; ++index) {
    const size_t start = out.size();
    AppendBlock(out, MakeClient(options, index), index);
    if (options.cutLastBlock && index + 1 == options.clients) {
      // Cut somewhere after the first byte of the first data line and before the end line.
      const size_t body = out.find('\n', start) + 1;
      const size_t endLine = out.rfind("####");
      Rng rng(Mix(options.seed) ^ Mix(static_cast<uint64_t>(index) ^ uint64_t{0x637574}));
      const size_t span = endLine > body + 1 ? endLine - body - 1 : 0;
      const size_t cut = body + 1 + (span > 0 ? static_cast<size_t>(rng.Next() % span) : 0);
      out.resize(cut < endLine ? cut : endLine);
    }
    if (sink != nullptr && out.size() >= kWriteChunk) {
      sink->write(out.data(), static_cast<std::streamsize>(out.size()));
      out.clear();
    }
  }
  if (sink != nullptr) {
    sink->write(out.data(), static_cast<std::streamsize>(out.size()));
    out.clear();
  }
}

}  // namespace

std::string Generate(const Options& options) {
  std::string out;
  Emit(options, out, nullptr);
  return out;
}

void Write(const Options& options, std::ostream& out) {
  std::string buffer;
  Emit(options, buffer, &out);
}

void Write(const Options& options, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) Write(options, out);
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace kxgen
