// The generator's vocabulary: the names, streets, places and provinces that clients are
// made of, and numbers, amounts, dates, postal codes and phone numbers as the packages
// write them.
#ifndef KX_TESTS_GENERATOR_VOCABULARY_H
#define KX_TESTS_GENERATOR_VOCABULARY_H

#include <cstdint>
#include <string>

#include "Random.h"

namespace kxgen::detail {

inline constexpr const char* kSurnames[] = {
    "Harrowgate", "Dowling",    "Pinecrest", "Abernathy", "Okafor",    "Nakamura",
    "MacLeod",    "Fitzgerald", "Singh",     "Kowalski",  "Bergeron",  "Chen",
    "Lindqvist",  "Oyelaran",   "Petrov",    "Whitfield", "Delacroix", "Ramsay",
    "Haddad",     "Thorne",     "Moreau",    "Sandhu",    "Brennan",   "Albright",
};
inline constexpr const char* kFirstNames[] = {
    "Olivia", "Thomas", "Margaret", "Daniel", "Priya", "Robert", "Helen", "Ian",
    "Adaeze", "Chidi",  "Kenji",    "Fiona",  "Arjun", "Marta",  "Luc",   "Isabelle",
    "George", "Linda",  "Samuel",   "Nadia",  "Owen",  "Grace",  "Mateo", "Hannah",
};
inline constexpr const char* kStreets[] = {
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
inline constexpr const char* kUnits[] = {
    "Suite 4", "Apt 2", "Unit 12", "Floor 14", "301", "Apt 1507"};
inline constexpr const char* kTitles[] = {"Mr.", "Mrs", "Ms.", "MR", "Mrs.", "Miss", "Dr."};
inline constexpr const char* kInitials[] = {
    "A", "B", "C", "D", "E", "J", "K", "L", "M", "N", "R", "S", "T", "W"};

// Texts are Windows-1252 bytes, as the packages write them: accented letters are octal
// escapes (\351 is e acute) where a letter follows, which a hex escape would swallow.

// Province forms as the packages write them; the first form is the full name.
struct Province {
  const char* forms[3];
};
inline constexpr Province kProvinces[] = {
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
inline constexpr int kQuebec = 1;

struct Place {
  const char* city;
  int province;
  char postal;  // first letter of the postal code
  const char* area;
};
inline constexpr Place kPlaces[] = {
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

std::string Digits(Rng& rng, int count);
// An amount of cents as the packages write it: "1234.56", "-0.05".
std::string Amount(int64_t cents);
// An amount between lo and hi dollars, with cents.
std::string Dollars(Rng& rng, int lo, int hi);
std::string Date(int day, int month, int year);
std::string RandomDate(Rng& rng, int firstYear, int lastYear);
std::string PostalCode(Rng& rng, const Place& place);
std::string Phone(Rng& rng, const Place& place);
std::string ProvinceText(Rng& rng, const Place& place);
// A social insurance or account number with or without separators.
std::string NineDigits(Rng& rng);
std::string Street(Rng& rng);

}  // namespace kxgen::detail

#endif
