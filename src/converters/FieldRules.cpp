// The rule table machinery and the rules the two converters share.
#include "converters/FieldRules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/DecimalText.h"
#include "base/Numbers.h"
#include "base/Texts.h"
#include "converters/ValueParsers.h"
#include "extract/FieldAccess.h"

namespace kx {

namespace {

// Calls f for every field number of the row's set.
template <typename F>
void ForEachField(const FieldRuleRow& row, F f) {
  // An offset stands for one field in every block: offset 8 gives 8, 45, 82 and so on up to 37 *
  // 14 + 8 = 526.
  for (int offset : row.offsets) {
    for (int block = 0; block < kBeneficiaryBlockCount; ++block) f(BeneficiaryField(block, offset));
  }
  for (int field : row.fields) f(field);
}

// --- Shared actions ------------------------------------------------------------------

void NineDigitNumber(char* text, const RuleCall&) { FormatNineDigits(ParseNineDigits(text), text); }

void NoWhitespace(char* text, const RuleCall&) { RemoveWhitespace(text); }

// arg: the unit field's distance from the street field.
void UnitAndStreetText(char* text, const RuleCall& call) {
  JoinUnitToStreet(text, call.field + call.arg);
}
// The Offset mark lets AddReads report the same field the function reads, field + arg. The two
// must agree, or a field the hook depends on goes unreported.
constexpr RuleAction kUnitAndStreet{UnitAndStreetText, ArgFields::Offset};

// arg: the keyword that chooses the code set, 0 for the field number itself.
void Province(char* text, const RuleCall& call) {
  // Rows without an arg pass their own field number as the keyword, as 1397 does; the second-set
  // rows pass one common keyword for all their fields.
  WriteNumber(text, ProvinceCode(text, call.arg != 0 ? call.arg : call.field));
}

// arg: the distance of the first name field from this one.
void NamePairText(char* text, const RuleCall& call) {
  // With arg -1, field 561 becomes the raw text of 560, a blank and the raw text of 561. If 560
  // has no data, the text stays as it came in.
  JoinFields(text, call.field + call.arg, call.field);
}
constexpr RuleAction kNamePair{NamePairText, ArgFields::Offset};

// arg: the number of years.
void DateYearsOn(char* text, const RuleCall& call) { AddYearsToDate(text, call.arg); }

// word: the day and month put in front of the year.
void YearEnd(char* text, const RuleCall& call) { YearEndDate(text, call.word); }

void Title(char* text, const RuleCall&) { WriteNumber(text, TitleCode(text)); }

// --- Shared rows -----------------------------------------------------------------------

constexpr int kIdNumberOffsets[] = {8, 16};
constexpr int kIdNumberFields[] = {
    1207, 1211, 1215, 1219, 1264, 1268, 1272, 1276, 1321, 1325, 1329, 1333, 1398};
constexpr int kPostalOffsets[] = {9};
constexpr int kStreetOffsets[] = {21};
constexpr int kProvinceOffsets[] = {24};
constexpr int kProvinceFields[] = {1397, 1413, 1433};
constexpr int kProvinceSecondSetFields[] = {559, 663, 767, 943, 1169, 1226, 1283};
constexpr int kNamePairFields[] = {561, 665, 769, 945, 1171, 1228, 1285};
constexpr int kDateOneYearOnFields[] = {659, 763, 867, 1027, 1222, 1279, 1336};
constexpr int kPercentFields[] = {1172, 1229, 1286};
constexpr int kYearEndFields[] = {1378, 1380, 1383, 1389, 1391, 1393};
constexpr int kTitleFields[] = {1442};

// Rows with onlyIfText keep an empty text empty; without it PercentToFraction would turn one into
// "0.0000". Rows without the flag run their action on empty texts too.
constexpr FieldRuleRow kSharedRows[] = {
    {kIdNumberOffsets, kIdNumberFields, {.action = NineDigitNumber}},
    {kPostalOffsets, {}, {.action = NoWhitespace, .onlyIfText = true}},
    {kStreetOffsets, {}, {.action = kUnitAndStreet, .onlyIfText = true, .arg = 1}},
    {kProvinceOffsets, kProvinceFields, {.action = Province}},
    {{}, kProvinceSecondSetFields, {.action = Province, .arg = kProvinceSecondSetKeyword}},
    {{}, kNamePairFields, {.action = kNamePair, .arg = -1}},
    {{}, kDateOneYearOnFields, {.action = DateYearsOn, .arg = 1}},
    {{}, kPercentFields, {.action = PercentToFraction, .onlyIfText = true}},
    {{}, kYearEndFields, {.action = YearEnd, .onlyIfText = true, .word = "31-12-"}},
    {{}, kTitleFields, {.action = Title}},
};

}  // namespace

// The first matching pair wins. A table with a fallback hands every other value on, so its own
// `otherwise` is then not used; chained tables must therefore end in one without a fallback. With
// no fallback and an empty `otherwise`, an unlisted 7 comes back as 7.
int CodeTable::Lookup(int value) const {
  for (const CodePair& pair : pairs) {
    if (pair.value == value) return pair.code;
  }
  if (fallback != nullptr) return fallback->Lookup(value);
  return otherwise.value_or(value);
}

// Works in two passes: the first finds the highest field number, the second fills the table. Rows
// are written in the order given, so a later row replaces an earlier rule for the same field.
FieldRuleTable::FieldRuleTable(std::initializer_list<std::span<const FieldRuleRow>> rowSets) {
  int highest = 0;
  for (const auto& rows : rowSets) {
    for (const FieldRuleRow& row : rows)
      ForEachField(row, [&](int f) { highest = std::max(highest, f); });
  }
  // Field numbers are used directly as indexes, so a highest field of 1442 needs 1443 entries.
  // Entries no row fills keep a null action, which Apply takes as no rule.
  byField_.resize(static_cast<std::size_t>(highest) + 1);
  for (const auto& rows : rowSets) {
    for (const FieldRuleRow& row : rows) {
      // The rule is copied, but its word and table pointers still refer to the row's data, which
      // must outlive this table.
      ForEachField(row, [&](int f) { byField_[static_cast<std::size_t>(f)] = row.rule; });
    }
  }
}

// The result tells whether the field has a rule, not whether the text changed: a null text, or an
// empty one under onlyIfText, still gives true.
bool FieldRuleTable::Apply(int field, char* text) const {
  if (field < 0 || static_cast<std::size_t>(field) >= byField_.size()) return false;
  const FieldRule& rule = byField_[static_cast<std::size_t>(field)];
  if (rule.action.apply == nullptr) return false;
  if (text == nullptr || (rule.onlyIfText && *text == '\0')) return true;
  rule.action.apply(text, RuleCall{field, rule.arg, rule.word, rule.table});
  return true;
}

void FieldRuleTable::AddReads(int field, FieldSet& reads) const {
  if (field < 0 || static_cast<std::size_t>(field) >= byField_.size()) return;
  const FieldRule& rule = byField_[static_cast<std::size_t>(field)];
  switch (rule.action.reads) {
    case ArgFields::None: return;
    case ArgFields::Offset: reads.Add(field + rule.arg); return;
    case ArgFields::Field: reads.Add(rule.arg); return;
    // Starts at 1 because the field itself is the one being rewritten: an arg of 4 on field 100
    // adds 101, 102 and 103.
    case ArgFields::Run:
      for (int i = 1; i < rule.arg; ++i) reads.Add(field + i);
      return;
  }
}

std::span<const FieldRuleRow> SharedFieldRules() { return kSharedRows; }

void WriteNumber(char* text, long long value) { WriteDecimal(text, value); }

double SinglePrecisionValue(const char* text) {
  const double value = std::strtod(text, nullptr);
  // Beyond the single-precision range the value becomes an infinity of its sign, as the
  // hardware conversion gives, without the undefined out-of-range cast.
  if (value > std::numeric_limits<float>::max()) return std::numeric_limits<double>::infinity();
  if (value < -std::numeric_limits<float>::max()) return -std::numeric_limits<double>::infinity();
  // The detour through float is deliberate rounding: 0.1 comes back as about 0.1000000015.
  return static_cast<double>(static_cast<float>(value));
}

void WriteFourPlaces(char* text, double value) {
  // The bound is the full field buffer size, so `text` must point to the start of such a buffer.
  std::snprintf(text, kGetFieldBufferSize, "%.4f", value);
}

void PercentToFraction(char* text, const RuleCall&) {
  constexpr double kPercent = 100.0;
  // "12.5" is written as "0.1250"; a text that does not start with a number reads as 0 and gives
  // "0.0000".
  WriteFourPlaces(text, SinglePrecisionValue(text) / kPercent);
}

const char* CodeOfWord(const char* text, std::span<const WordCode> words, WordMatch matches,
                       const char* otherwise) {
  // Entries are tried in order, so where `matches` accepts a text for several words, the earliest
  // entry decides.
  for (const WordCode& entry : words) {
    if (matches(text, entry.word)) return entry.code;
  }
  return otherwise;
}

void CodeOfValue(char* text, const RuleCall& call) {
  // The row must supply a table. The text is read completely before the result overwrites it.
  WriteNumber(text, call.table->Lookup(WholeValue(text)));
}

void WordFlag(char* text, const RuleCall& call) {
  // The comparison is exact, including case and blanks, and the row must supply a word.
  SetFieldText(text, std::strcmp(text, call.word) == 0 ? "1" : "2");
}

}  // namespace kx
