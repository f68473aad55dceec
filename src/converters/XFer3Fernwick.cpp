#include "converters/XFer3Fernwick.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Numbers.h"
#include "base/Texts.h"
#include "converters/FieldRules.h"
#include "converters/FieldSequence.h"
#include "converters/MappingProfile.h"
#include "converters/ValueParsers.h"
#include "extract/FieldAccess.h"

namespace kx {

namespace {

// --- The package -------------------------------------------------------------------------

constexpr char kVersionTag[] = "V2024";

// The field of each line of a client block, in line order: 1110 entries, 1 to 1443.
constexpr FieldRange kFieldRanges[] = {
    {1, 3},       {5, 5},       {7, 10},      {12, 13},     {15, 27},     {36, 40},
    {42, 42},     {44, 47},     {49, 50},     {52, 64},     {73, 77},     {79, 79},
    {81, 84},     {86, 87},     {89, 101},    {110, 114},   {116, 116},   {118, 121},
    {123, 124},   {126, 138},   {147, 151},   {153, 153},   {155, 158},   {160, 161},
    {163, 175},   {184, 188},   {190, 190},   {192, 195},   {197, 198},   {200, 212},
    {221, 225},   {227, 227},   {229, 232},   {234, 235},   {237, 249},   {258, 262},
    {264, 264},   {266, 269},   {271, 272},   {274, 286},   {295, 299},   {301, 301},
    {303, 306},   {308, 309},   {311, 320},   {322, 323},   {330, 330},   {332, 336},
    {338, 338},   {340, 343},   {345, 346},   {348, 360},   {369, 373},   {375, 375},
    {377, 380},   {382, 383},   {385, 397},   {406, 410},   {412, 412},   {414, 417},
    {419, 420},   {422, 434},   {443, 447},   {449, 449},   {451, 454},   {456, 457},
    {459, 471},   {480, 484},   {486, 486},   {488, 491},   {493, 494},   {496, 508},
    {517, 521},   {523, 523},   {525, 528},   {530, 531},   {533, 545},   {554, 555},
    {557, 559},   {561, 611},   {636, 659},   {661, 663},   {665, 715},   {740, 763},
    {765, 767},   {769, 819},   {844, 882},   {884, 887},   {889, 891},   {893, 896},
    {898, 903},   {914, 915},   {926, 939},   {941, 943},   {945, 985},   {1005, 1169},
    {1171, 1206}, {1208, 1210}, {1212, 1214}, {1216, 1218}, {1220, 1226}, {1228, 1263},
    {1265, 1267}, {1269, 1271}, {1273, 1275}, {1277, 1283}, {1285, 1320}, {1322, 1324},
    {1326, 1328}, {1330, 1332}, {1334, 1337}, {1341, 1406}, {1408, 1409}, {1412, 1413},
    {1415, 1416}, {1418, 1419}, {1421, 1428}, {1432, 1433}, {1435, 1435}, {1437, 1438},
    {1440, 1443},
};

// --- Code tables -------------------------------------------------------------------------

constexpr CodePair kCode1404Pairs[] = {
    {1, 1},   {2, 5},   {3, 6},   {4, 7},   {5, 9},   {6, 10},  {7, 12},   {8, 13},   {9, 14},
    {10, 15}, {11, 3},  {12, 16}, {13, 17}, {14, 19}, {19, 32}, {22, 36},  {27, 11},  {28, 13},
    {29, 23}, {30, 24}, {31, 25}, {32, 29}, {33, 30}, {34, 20}, {35, 38},  {40, 27},  {41, 28},
    {42, 33}, {43, 34}, {44, 37}, {45, 22}, {46, 21}, {47, 26}, {307, 38}, {311, 39},
};
// A value without a row looks up as 0 and so ends as an empty field: 311 gives 39, 99 gives
// nothing.
constexpr CodeTable FernwickCode1404{kCode1404Pairs, 0};

constexpr CodePair kCode1400Pairs[] = {{1, 1}, {2, 3}, {3, 3}, {4, 32}, {5, 35}, {6, 36}};
constexpr CodeTable FernwickCode1400{kCode1400Pairs, 0};

constexpr CodePair kCode1400QuebecPairs[] = {{1, 1}, {4, 2}, {6, 3}, {20, 35}, {21, 36}};
// Values missing here go on to the general table: in Quebec 4 gives 2 instead of 32, while 5 has
// no row and still gives 35.
constexpr CodeTable FernwickCode1400Quebec{kCode1400QuebecPairs, 0, &FernwickCode1400};

// Every other value stays as it is.
constexpr CodePair kCode1399Pairs[] = {{10, 15}};
// Having no default keeps 7 as 7, where a default of 0 would empty the field.
constexpr CodeTable FernwickCode1399{kCode1399Pairs, std::nullopt};

constexpr WordCode kShareClasses[] = {
    {"Class A common", "1"},
    {"Class B common", "2"},
    {"Class A preferred", "3"},
    {"Class B preferred", "4"},
};

// Field 1400 is coded by the province of field 1397.
constexpr int kProvinceField = 1397;

// --- Actions -----------------------------------------------------------------------------

void DashedNumber(char* text, const RuleCall&) {
  constexpr int kFirstDash = 3;
  constexpr int kSecondDash = 8;
  // Whitespace goes first so that it does not count towards the dash positions. The second
  // position includes the first dash: "123 456 789" becomes "123-4567-89".
  RemoveWhitespace(text);
  InsertDashes(text, kFirstDash, kSecondDash);
}

// arg: the field whose raw text decides when this one is empty.
void ResidenceFlagText(char* text, const RuleCall& call) {
  const bool other = *text == '\0' && *RawFieldText(call.arg) != '\0';
  SetFieldText(text, other ? "2" : "1");
}
constexpr RuleAction kResidenceFlag{ResidenceFlagText, ArgFields::Field};

void PresenceCode(char* text, const RuleCall&) { SetFieldText(text, *text != '\0' ? "3" : "1"); }

// The field's amount in cents scaled by 100, truncated toward zero.
void ScaledAmount(char* text, const RuleCall& call) {
  // The amount is already rounded to cents, so "0.125" is 13 cents and gives 1300. The product is
  // a double so that a large amount reaches the saturation instead of overflowing an int: 21474837
  // cents give 2147483647.
  constexpr double kScale = 100.0;
  WriteNumber(text, SaturateToInt32(RawFieldAmount(call.field) * kScale));
}

// arg: the distance of the other addend from this field. Whole dollars, truncated.
void DollarSumText(char* text, const RuleCall& call) {
  const int32_t cents = AddAllFields(call.field + call.arg, call.field, kFieldListEnd);
  WriteNumber(text, SaturateToInt32(cents / static_cast<double>(kCentsPerUnit)));
}
constexpr RuleAction kDollarSum{DollarSumText, ArgFields::Offset};

void AmountPresenceCode(char* text, const RuleCall& call) {
  SetFieldText(text, RawFieldAmount(call.field) != 0 ? "8" : "5");
}

bool SameText(const char* text, const char* word) { return std::strcmp(text, word) == 0; }

// Exact, case-sensitive comparison of the whole text.
void ShareClassCode(char* text, const RuleCall&) {
  SetFieldText(text, CodeOfWord(text, kShareClasses, SameText, kOtherShareClass));
}

// arg: the field of the province that chooses the code table.
void DistributionCodeText(char* text, const RuleCall& call) {
  const int n = WholeValue(text);
  const bool quebec = FieldInt(call.arg) == kProvinceCodeQuebec;
  WriteNumber(text, (quebec ? FernwickCode1400Quebec : FernwickCode1400).Lookup(n));
}
constexpr RuleAction kDistributionCode{DistributionCodeText, ArgFields::Field};

// arg: the distance of the appended field from this one.
void AppendRawText(char* text, const RuleCall& call) {
  char result[kGetFieldBufferSize];
  JoinTexts(result, text, " ", RawFieldText(call.field + call.arg));
  SetFieldText(text, result);
}
constexpr RuleAction kAppendRaw{AppendRawText, ArgFields::Offset};

void RestOfName(char* text, const RuleCall&) {
  char rest[kGetFieldBufferSize];
  RestAfterFirstWord(text, rest);
  if (*rest != '\0') SetFieldText(text, rest);
}

// arg: the field whose first word is taken.
void FirstWordOfText(char* text, const RuleCall& call) {
  char word[kGetFieldBufferSize];
  FirstWord(RawFieldText(call.arg), word);
  if (*word != '\0') SetFieldText(text, word);
}
constexpr RuleAction kFirstWordOf{FirstWordOfText, ArgFields::Field};

void FirstWordOfWhenEmptyText(char* text, const RuleCall& call) {
  if (*text == '\0') FirstWordOfText(text, call);
}
constexpr RuleAction kFirstWordOfWhenEmpty{FirstWordOfWhenEmptyText, ArgFields::Field};

// --- Rows --------------------------------------------------------------------------------

constexpr int kDashedOffsets[] = {12};
constexpr int kResidenceFields[] = {36};
// Amounts scaled like the share fields, which only this package delivers.
constexpr int kScaledAmountFields[] = {1012, 1015, 1018, 1021};
constexpr int kDollarSumFields[] = {901, 903, 915};
// Percentages that only this package converts to fractions.
constexpr int kOwnPercentFields[] = {1223, 1280, 1337};
constexpr int kRestOfNameFields[] = {1440, 1444};
constexpr int kGivenNameFields[] = {1443};
constexpr int kSecondGivenNameFields[] = {1445};

constexpr FieldRuleRow kFernwickRows[] = {
    {kDashedOffsets, {}, {.action = DashedNumber, .onlyIfText = true}},
    {{}, kResidenceFields, {.action = kResidenceFlag, .arg = 27}},
    {{}, kKindCodeFields, {.action = PresenceCode}},
    {{}, kScaledShareFields, {.action = ScaledAmount}},
    {{}, kScaledAmountFields, {.action = ScaledAmount}},
    {{}, kDollarSumFields, {.action = kDollarSum, .onlyIfText = true, .arg = -1}},
    {{}, kFarmCodeFields, {.action = AmountPresenceCode}},
    {{}, kOwnPercentFields, {.action = PercentToFraction, .onlyIfText = true}},
    {{}, kShareClassFields, {.action = ShareClassCode}},
    {{}, kFlag1369Fields, {.action = WordFlag, .word = "5"}},
    {{}, kCode1399Fields, {.action = CodeOfValue, .table = &FernwickCode1399}},
    {{}, kCode1400Fields, {.action = kDistributionCode, .arg = kProvinceField}},
    {{}, kCode1404Fields, {.action = CodeOfValue, .table = &FernwickCode1404}},
    {{}, kNameSuffixFields, {.action = kAppendRaw, .arg = 1}},
    {{}, kRestOfNameFields, {.action = RestOfName}},
    {{}, kGivenNameFields, {.action = kFirstWordOfWhenEmpty, .arg = 1440}},
    {{}, kSecondGivenNameFields, {.action = kFirstWordOf, .arg = 1444}},
};

// Built on the first call and then shared by all converter objects of this class.
const FieldRuleTable& FernwickRules() {
  static const FieldRuleTable table{SharedFieldRules(), kFernwickRows};
  return table;
}

// --- Mapping profile ---------------------------------------------------------------------

constexpr TrusteeRow kTrusteeRows[] = {
    {.position = 7, .keyword = 30031, .fields = {1416, 1436}},
};

// A beneficiary's share rate is given in millionths.
constexpr float kShareRateScale = 1000000.0f;

constexpr MappingProfile kMappingProfile{
    .trusteeRows = kTrusteeRows,
    // The description just before the class, as in the other statements.
    .rentalCapital = {.offset = -1},
    // Method 1 is a share in units, every other method a rate.
    .share = {.rate = ShareRate::OfRateField,
              .unitsMethod = 1,
              .rateMethod = kEveryOtherMethod,
              .rateScale = kShareRateScale},
};

}  // namespace

XFer3Fernwick::XFer3Fernwick() {
  SetVersionTag(kVersionTag);
  SetProfile(&kMappingProfile);
  // {1, 3} and {5, 5} expand to 1, 2, 3, 5: field 5 stands on the fourth line and field 4 has
  // none. A number too many or too few in the ranges shifts the field of every later line.
  const std::vector<uint32_t> sequence = ExpandFieldRanges(kFieldRanges);
  InitFieldSequence(sequence.data(), static_cast<uint32_t>(sequence.size()));
}

// The text may be null, as when HasFieldLine calls; the result then still tells whether the field
// has a rule.
bool XFer3Fernwick::FieldHook(int field, char* text) { return FernwickRules().Apply(field, text); }

void XFer3Fernwick::AddHookReads(int field, FieldSet& reads) const {
  FernwickRules().AddReads(field, reads);
}

}  // namespace kx
