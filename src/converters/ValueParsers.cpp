// Value parsers that work on one text or one number alone. The
// rewriters that read other fields of the client block live in FieldJoins.cpp.
#include "converters/ValueParsers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/DecimalText.h"
#include "base/NoCase.h"
#include "base/Numbers.h"
#include "base/Texts.h"

namespace kx {

namespace {

// A form the province and title tables compare texts with, its length taken at compile time.
struct Form {
  const char* text;
  std::size_t length;
  template <std::size_t N>
  constexpr Form(const char (&literal)[N]) : text(literal), length(N - 1) {}  // NOLINT: implicit
};

// The text equals the form (wholeText) or begins with it. The first character decides
// most comparisons; a text shorter than the form ends the comparison at its NUL.
bool MatchesForm(const char* text, const Form& form, bool wholeText) {
  if (text[0] != form.text[0]) return false;
  if (std::strncmp(text, form.text, form.length) != 0) return false;
  return !wholeText || text[form.length] == '\0';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// --- Provinces ---------------------------------------------------------------

struct ProvinceGroup {
  int firstSet;
  int secondSet;
};

enum ProvinceGroupId {
  kQuebec,
  kNewfoundland,
  kPrinceEdward,
  kNovaScotia,
  kNewBrunswick,
  kOntario,
  kManitoba,
  kSaskatchewan,
  kAlberta,
  kBritishColumbia,
  kYukon,
  kNorthwest,
  kNunavut,
  kCodeDe,
  kCodeNon,
};

constexpr ProvinceGroup kProvinceGroups[] = {
    {2, 1},
    {3, 2},
    {5, 3},
    {6, 4},
    {8, 5},
    {9, 6},
    {10, 7},
    {11, 8},
    {12, 9},
    {13, 10},
    {14, 11},
    {15, 12},
    {16, 18},
    {18, 13},
    {19, 14},
};
static_assert(kProvinceGroups[kQuebec].firstSet == kProvinceCodeQuebec);

struct ProvinceForm {
  Form form;
  ProvinceGroupId group;
  bool wholeText;  // the text must equal the form, not only begin with it
};

// In table order, group after group. British Columbia's one-digit form "1" is tried last:
// a text beginning "10", "11", "12", "13" or "17" belongs to the group of that two-digit
// form, and no other form begins with a digit 1.
constexpr ProvinceForm kProvinceForms[] = {
    {"(QU", kQuebec, false},
    {"QU", kQuebec, false},
    {"PQ", kQuebec, false},
    {"P.Q", kQuebec, false},
    {"QC", kQuebec, false},
    {"6", kQuebec, false},
    {"NFLD", kNewfoundland, false},
    {"NEWF", kNewfoundland, false},
    {"TERRE N", kNewfoundland, false},
    {"TERRE-N", kNewfoundland, false},
    {"NF", kNewfoundland, false},
    {"NL", kNewfoundland, false},
    {"10", kNewfoundland, false},
    {"PE", kPrinceEdward, false},
    {"P.E.I", kPrinceEdward, false},
    {"PRINCE E", kPrinceEdward, false},
    {"ILE DU P", kPrinceEdward, false},
    {"ILE-DU-P", kPrinceEdward, false},
    {"9", kPrinceEdward, false},
    {"NOVA", kNovaScotia, false},
    {"NS", kNovaScotia, false},
    {"N.S", kNovaScotia, false},
    {"N S", kNovaScotia, false},
    {"NOUVELLE-E", kNovaScotia, false},
    {"NOUVELLE E", kNovaScotia, false},
    {"8", kNovaScotia, false},
    {"NEW B", kNewBrunswick, false},
    {"NB", kNewBrunswick, false},
    {"N.B", kNewBrunswick, false},
    {"N B", kNewBrunswick, false},
    {"NOUVEAU-B", kNewBrunswick, false},
    {"NOUVEAU B", kNewBrunswick, false},
    {"7", kNewBrunswick, false},
    {"ON", kOntario, false},
    {"5", kOntario, false},
    {"MAN", kManitoba, false},
    {"MB", kManitoba, false},
    {"4", kManitoba, false},
    {"SAS", kSaskatchewan, false},
    {"SK", kSaskatchewan, false},
    {"3", kSaskatchewan, false},
    {"AL", kAlberta, false},
    {"AB ", kAlberta, false},
    {"AB", kAlberta, true},
    {"2", kAlberta, false},
    {"BRI", kBritishColumbia, false},
    {"BC", kBritishColumbia, false},
    {"B.C", kBritishColumbia, false},
    {"B C", kBritishColumbia, false},
    {"B. C.", kBritishColumbia, false},
    {"COLOMBIE", kBritishColumbia, false},
    {"YU", kYukon, false},
    {"YT", kYukon, false},
    {"11", kYukon, false},
    {"NWT", kNorthwest, false},
    {"NORTH", kNorthwest, false},
    {"N.W.T", kNorthwest, false},
    {"TERRI", kNorthwest, false},
    {"NT", kNorthwest, false},
    {"12", kNorthwest, false},
    {"NU", kNunavut, false},
    {"17", kNunavut, false},
    {"DE", kCodeDe, false},
    {"13", kCodeDe, false},
    {"NO", kCodeNon, false},
    {"1", kBritishColumbia, false},
};

// --- Titles --------------------------------------------------------------------

struct TitleForm {
  Form form;
  bool wholeText;
  int code;
};

// "MRS" before "MR": the longer form decides first. "MRS." and "MR." are covered by
// their forms without the point.
constexpr TitleForm kTitleForms[] = {
    {"MRS", false, 2},
    {"MR", false, 1},
    {"MS.", true, 5},
    {"MISS", false, 5},
};

// --- Nine-digit identification numbers ------------------------------------------

constexpr int kNineDigitMax = 999999999;
// Positions of the digits when separators follow the third and the sixth digit.
constexpr std::size_t kSeparatedDigitStarts[] = {0, 4, 8};
constexpr std::size_t kDigitGroup = 3;
constexpr char kBlankNineDigits[] = "           ";  // eleven blanks

// --- Dates -----------------------------------------------------------------------

constexpr std::size_t kDateLength = 10;
constexpr int kCenturyBase = 1900;
constexpr int kTwoDigitYearLimit = 100;
constexpr std::size_t kDateOut = 16;

// Reads a part of `count` characters at `at`; returns the position after the part.
std::size_t ReadDatePart(const char* text, std::size_t at, std::size_t count, int* value) {
  char part[8];
  CopyPart(text, at, count, part);
  *value = static_cast<int>(std::strtol(part, nullptr, 10));
  return at + count;
}

// Skips one separator at `at` unless it is a digit (or the text has ended).
std::size_t SkipSeparator(const char* text, std::size_t at) {
  if (at >= std::strlen(text) || IsDigit(text[at])) return at;
  return at + 1;
}

}  // namespace

int ProvinceCode(char* text, int keyword) {
  UpperCaseAscii(text);
  // Every form has a first character, so an empty text matches none.
  if (text[0] == '\0') return 0;
  for (const ProvinceForm& form : kProvinceForms) {
    if (!MatchesForm(text, form.form, form.wholeText)) continue;
    const ProvinceGroup& group = kProvinceGroups[form.group];
    return keyword == kProvinceSecondSetKeyword ? group.secondSet : group.firstSet;
  }
  return 0;
}

int TitleCode(char* text) {
  UpperCaseAscii(text);
  for (const TitleForm& form : kTitleForms) {
    if (MatchesForm(text, form.form, form.wholeText)) return form.code;
  }
  return 0;
}

int32_t ParseNineDigits(const char* text) {
  char digits[16];
  const std::size_t length = std::strlen(text);
  if (length > kDigitGroup && IsDigit(text[kDigitGroup])) {
    CopyPart(text, 0, 3 * kDigitGroup, digits);
  } else {
    std::size_t n = 0;
    for (std::size_t start : kSeparatedDigitStarts) {
      char group[kDigitGroup + 1];
      CopyPart(text, start, kDigitGroup, group);
      for (const char* c = group; *c != '\0'; ++c) digits[n++] = *c;
    }
    digits[n] = '\0';
  }
  return WholeValue(digits);
}

void FormatNineDigits(int32_t value, char* out) {
  if (value < 0 || value > kNineDigitMax) {
    std::memcpy(out, kBlankNineDigits, sizeof kBlankNineDigits);
    return;
  }
  constexpr int kGroupDigits = static_cast<int>(kDigitGroup);
  char* at = WriteDecimal(out, value / 1000000, kGroupDigits);
  *at++ = '-';
  at = WriteDecimal(at, (value / 1000) % 1000, kGroupDigits);
  *at++ = '-';
  WriteDecimal(at, value % 1000, kGroupDigits);
}

void SplitDate(const char* text, int* day, int* month, int* year) {
  char date[kDateLength + 1];
  while (*text == ' ') ++text;
  CopyPart(text, 0, kDateLength, date);
  std::size_t at = ReadDatePart(date, 0, 2, day);
  at = ReadDatePart(date, SkipSeparator(date, at), 2, month);
  ReadDatePart(date, SkipSeparator(date, at), 4, year);
  if (*year < kTwoDigitYearLimit) *year += kCenturyBase;
}

namespace {

void FormatDateInto(int day, int month, int year, char* out, std::size_t size) {
  std::snprintf(out, size, "%.2d-%.2d-%.4d", day, month, year);
}

}  // namespace

void FormatDate(int day, int month, int year, char* out) {
  FormatDateInto(day, month, year, out, kDateOut);
}

void AddYearsToDate(char* text, int years) {
  int day = 0;
  int month = 0;
  int year = 0;
  SplitDate(text, &day, &month, &year);
  // The field buffer has room for any year, also one moved to the end of the int32 range.
  FormatDateInto(
      day, month, SaturateToInt32(static_cast<int64_t>(year) + years), text, kGetFieldBufferSize);
}

void YearEndDate(char* text, const char* prefix) {
  if (*prefix == '\0') return;
  constexpr std::size_t kReplacedDayMonth = 6;
  const char* kept = std::strlen(text) == kDateLength ? text + kReplacedDayMonth : text;
  char result[kGetFieldBufferSize];
  JoinTexts(result, prefix, "", kept);
  SetFieldText(text, result);
}

}  // namespace kx
