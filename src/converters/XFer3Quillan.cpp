#include "converters/XFer3Quillan.h"

#include <cstring>

#include "base/DecimalText.h"
#include "base/NoCase.h"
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

// The field of each line of a client block, in line order: 1319 entries, 1 to 1447.
constexpr FieldRange kFieldRanges[] = {
    {1, 24},      {28, 61},     {65, 98},     {102, 135},   {139, 172},   {176, 209},
    {213, 246},   {250, 283},   {287, 321},   {324, 357},   {361, 394},   {398, 431},
    {435, 468},   {472, 505},   {509, 542},   {546, 642},   {644, 645},   {647, 648},
    {650, 651},   {653, 746},   {748, 749},   {751, 752},   {754, 755},   {757, 850},
    {852, 853},   {855, 856},   {858, 859},   {861, 867},   {874, 874},   {881, 881},
    {883, 890},   {892, 899},   {901, 901},   {903, 913},   {916, 948},   {950, 952},
    {954, 956},   {958, 960},   {962, 964},   {966, 968},   {970, 972},   {974, 976},
    {978, 980},   {982, 984},   {986, 1009},  {1011, 1012}, {1014, 1015}, {1017, 1018},
    {1020, 1174}, {1176, 1177}, {1179, 1179}, {1181, 1182}, {1184, 1184}, {1186, 1187},
    {1189, 1189}, {1191, 1192}, {1194, 1194}, {1196, 1197}, {1199, 1199}, {1201, 1202},
    {1205, 1207}, {1209, 1211}, {1213, 1215}, {1217, 1234}, {1236, 1239}, {1241, 1244},
    {1246, 1249}, {1251, 1254}, {1256, 1259}, {1262, 1264}, {1266, 1268}, {1270, 1272},
    {1274, 1291}, {1293, 1296}, {1298, 1301}, {1303, 1306}, {1308, 1311}, {1313, 1316},
    {1319, 1321}, {1323, 1325}, {1327, 1329}, {1331, 1370}, {1372, 1415}, {1417, 1427},
    {1429, 1440}, {1442, 1447},
};

// --- Code tables -------------------------------------------------------------------------

constexpr CodePair kCode1399Pairs[] = {{1, 1}, {900, 1}, {901, 1}, {903, 1}, {904, 1}};
constexpr CodeTable QuillanCode1399{kCode1399Pairs, 2};

constexpr CodePair kCode1400Pairs[] = {{1, 1}, {900, 3}, {901, 32}, {903, 35}, {904, 36}};
constexpr CodeTable QuillanCode1400{kCode1400Pairs, 0};

constexpr CodePair kCode1404Pairs[] = {
    {11, 1},   {12, 5},   {13, 6},   {14, 7},   {15, 9},   {19, 14},  {20, 36},  {21, 15},
    {22, 16},  {23, 17},  {28, 19},  {32, 37},  {33, 22},  {161, 10}, {162, 11}, {163, 12},
    {180, 13}, {181, 13}, {300, 3},  {301, 23}, {302, 24}, {303, 25}, {304, 29}, {305, 30},
    {307, 38}, {311, 39}, {314, 27}, {315, 28}, {316, 33}, {317, 34}, {318, 21}, {319, 26},
    {322, 1},  {334, 15}, {336, 17}, {905, 1},
};
constexpr CodeTable QuillanCode1404{kCode1404Pairs, 0};

// Fields 562, 666 and 770, coded by the whole value of their raw text.
constexpr CodePair kCode562Pairs[] = {{1, 1}, {2, 2}};
constexpr CodeTable QuillanCode562{kCode562Pairs, 3};

constexpr WordCode kShareClasses[] = {
    {"A common", "1"},
    {"B common", "2"},
    {"A preferred", "3"},
    {"B preferred", "4"},
};

// --- Actions -----------------------------------------------------------------------------

int RawWholeValue(int field) { return TextToNum(RawFieldText(field), NumMode::Whole); }

// word: the only upper-cased text that means yes.
void YesFlag(char* text, const RuleCall& call) {
  UpperCaseAscii(text);
  SetFieldText(text, std::strcmp(text, call.word) == 0 ? "1" : "");
}

void CodeOfRawValue(char* text, const RuleCall& call) {
  WriteNumber(text, call.table->Lookup(RawWholeValue(call.field)));
}

void ScaledPercent(char* text, const RuleCall&) {
  constexpr double kScale = 100.0;
  WriteFourPlaces(text, SinglePrecisionValue(text) * kScale);
}

// arg: the number of consecutive fields summed, from this one on.
void CentsSumText(char* text, const RuleCall& call) {
  constexpr char kZeroCents[] = "0.00";
  CentsToText(AddFieldRange(call.field, call.arg), text);
  if (std::strcmp(text, kZeroCents) == 0) *text = '\0';
}
constexpr RuleAction kCentsSum{CentsSumText, ArgFields::Run};

void OneMeansFive(char* text, const RuleCall& call) {
  SetFieldText(text, RawWholeValue(call.field) == 1 ? "5" : "8");
}

// The text is an abbreviation of the word: it must begin the word, in any letter case.
void ShareClassCode(char* text, const RuleCall&) {
  SetFieldText(text, CodeOfWord(text, kShareClasses, IsPrefixOfNoCase, kOtherShareClass));
}

// word: the text that has its own code (arg), before the table is consulted.
void TrustTypeCode(char* text, const RuleCall& call) {
  WriteNumber(text,
              std::strcmp(text, call.word) == 0 ? call.arg : call.table->Lookup(WholeValue(text)));
}

// arg: the distance of the appended field from this one.
void AppendWithDataText(char* text, const RuleCall& call) {
  AppendField(text, call.field + call.arg);
}
constexpr RuleAction kAppendWithData{AppendWithDataText, ArgFields::Offset};

// --- Rows --------------------------------------------------------------------------------

constexpr int kYesOffsets[] = {5};
constexpr int kCentsSumFields[] = {903, 915};
// Flags written "True", as field 1369 is in this package.
constexpr int kTrueFlagFields[] = {1366};
constexpr FieldRule kTrueFlag{.action = WordFlag, .word = "True"};

constexpr FieldRuleRow kQuillanRows[] = {
    {kYesOffsets, {}, {.action = YesFlag, .word = "TRUE"}},
    {{}, kKindCodeFields, {.action = CodeOfRawValue, .table = &QuillanCode562}},
    {{}, kScaledShareFields, {.action = ScaledPercent, .onlyIfText = true}},
    {{}, kCentsSumFields, {.action = kCentsSum, .arg = 11}},
    {{}, kFarmCodeFields, {.action = OneMeansFive}},
    {{}, kShareClassFields, {.action = ShareClassCode}},
    {{}, kTrueFlagFields, kTrueFlag},
    {{}, kFlag1369Fields, kTrueFlag},
    {{}, kCode1399Fields, {.action = CodeOfValue, .table = &QuillanCode1399}},
    {{}, kCode1400Fields, {.action = CodeOfValue, .table = &QuillanCode1400}},
    {{},
     kCode1404Fields,
     {.action = TrustTypeCode, .arg = 18, .word = "T3M", .table = &QuillanCode1404}},
    {{}, kNameSuffixFields, {.action = kAppendWithData, .arg = 1}},
};

const FieldRuleTable& QuillanRules() {
  static const FieldRuleTable table{SharedFieldRules(), kQuillanRows};
  return table;
}

// --- Mapping profile ---------------------------------------------------------------------

constexpr TrusteeRow kTrusteeRows[] = {
    {.position = 7, .keyword = 31513, .fields = {1417, 1436}},
};

constexpr LineCodeText kLineCodeTexts[] = {
    {.text = "1.4", .code = 75},
    {.text = "47.1", .code = 76},
};

// The rates of a share given in parts: offsets 34 over 32, then 33 over 31.
constexpr SharePart kShareParts[] = {
    {.part = 34, .base = 32, .data = 1},
    {.part = 33, .base = 31, .data = 2},
};

constexpr MappingProfile kMappingProfile{
    .trusteeRows = kTrusteeRows,
    .lineCodeTexts = kLineCodeTexts,
    // The description follows the rate, under a keyword of its own.
    .rentalCapital = {.offset = 2, .keyword = 11038},
    // Method 2 is a share in units, method 1 rates in parts, any other nothing.
    .share = {.rate = ShareRate::PartsOfBases,
              .unitsMethod = 2,
              .rateMethod = 1,
              .parts = kShareParts},
};

}  // namespace

XFer3Quillan::XFer3Quillan() {
  SetVersionTag(kVersionTag);
  SetProfile(&kMappingProfile);
  const std::vector<uint32_t> sequence = ExpandFieldRanges(kFieldRanges);
  InitFieldSequence(sequence.data(), static_cast<uint32_t>(sequence.size()));
}

bool XFer3Quillan::FieldHook(int field, char* text) { return QuillanRules().Apply(field, text); }

void XFer3Quillan::AddHookReads(int field, FieldSet& reads) const {
  QuillanRules().AddReads(field, reads);
}

}  // namespace kx
