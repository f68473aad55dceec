// Steps 7 to 12 of the mapping: the six short schedules of the trust's return (the
// instalments paid, the foreign tax credits, the capital gains, the deductions, the
// trust's residence code and the shares it holds), each filling one group keyword from
// a fixed block of source fields.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>

#include "base/Numbers.h"
#include "extract/FieldAccess.h"
#include "mapping/Primitives.h"
#include "mapping/Schedules.h"
#include "model/NameTable.h"
#include "model/TableMgr.h"

namespace kx {

namespace {

// Step 7: always written; the third amount only for a Quebec trust.
constexpr int kInstalmentsGroup = 30188;
struct AmountCell {
  int keyword;
  int field;
  bool quebecOnly = false;
};
constexpr AmountCell kInstalments[] = {
    {.keyword = kInstalmentsGroup, .field = 926},
    {.keyword = 30189, .field = 927},
    {.keyword = 13718, .field = 928, .quebecOnly = true},
};

// Step 8: two lists of seven amounts under one shared Column 30513 (instance 2); each
// list is a Column 30521 whose Cells 30525 carry their position in the list as data.
constexpr int kSharedKeyword = 30513;
constexpr int32_t kSharedInstance = 2;
constexpr int kListKeyword = 30521;
constexpr int kListAmountKeyword = 30525;
struct AmountList {
  int32_t instance;
  int fields[7];
};
constexpr AmountList kForeignTaxLists[] = {
    {.instance = 1, .fields = {1039, 1038, 1037, 1036, 1035, 1034, 1033}},
    {.instance = 2, .fields = {1046, 1045, 1044, 1043, 1042, 1041, 1040}},
};

// Steps 9 and 10: one Column per field with data, numbered by its row, whose amount
// Cell links an empty Column of the amount keyword.
struct NumberedAmount {
  int field;
  int32_t instance;
};
struct NumberedAmounts {
  int group;
  int amountKeyword;
  std::span<const NumberedAmount> rows;
};
constexpr NumberedAmount kCapitalGainRows[] = {
    {.field = 1339, .instance = 1},
    {.field = 1338, .instance = 2},
    {.field = 1340, .instance = 3},
};
constexpr NumberedAmount kDeductionRows[] = {
    {.field = 903, .instance = 30},
    {.field = 901, .instance = 8},
    {.field = 915, .instance = 29},
};
constexpr NumberedAmounts kCapitalGains{
    .group = 12522, .amountKeyword = 30618, .rows = kCapitalGainRows};
constexpr NumberedAmounts kDeductions{
    .group = 30232, .amountKeyword = 30233, .rows = kDeductionRows};

// Step 11: a further trust-type Column with the kind 18, then Column 30567.
constexpr int kResidenceCodeField = 1406;
constexpr int kResidenceGroup = 30567;
constexpr int32_t kResidenceTrustKind = 18;

// Step 12: five share holdings of five fields each from g: description, kind, rate,
// two amounts.
constexpr int kHoldingKeyword = 31455;
constexpr int32_t kHoldingInstance = 1;
constexpr int kHoldings[] = {1341, 1346, 1351, 1356, 1361};
enum HoldingOffset : int { kDescription = 0, kKind = 1, kRate = 2, kAmount = 3, kSecondAmount = 4 };
constexpr int kHoldingDescriptionKeyword = 31458;
constexpr int kHoldingRateKeyword = 31459;
constexpr int kHoldingAmountKeyword = 31545;
constexpr int kHoldingSecondAmountKeyword = 31546;
constexpr int kHoldingKindKeyword = 31460;
constexpr int kHoldingOffsets[] = {kDescription, kKind, kRate, kAmount, kSecondAmount};
// Kind whose free text (the raw field) travels through the name table.
constexpr const char* kFreeTextKindText = "6";
constexpr int32_t kFreeTextKind = 6;

// Single precision of a decimal text; a value beyond the float range becomes infinite
// instead of an undefined narrowing.
float RealOfText(const char* text) {
  const double value = std::strtod(text, nullptr);
  if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (value < std::numeric_limits<float>::lowest()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

void PutNumberedAmounts(TableMgr& table, const NumberedAmounts& schedule) {
  for (const NumberedAmount& row : schedule.rows) {
    if (!HasData(row.field)) continue;
    Column* column = table.NewColumn(schedule.group, row.instance);
    Column* amount = table.NewColumn(schedule.amountKeyword, 0);
    PutNumber(*column, schedule.group, row.instance);
    PutAmount(*column, schedule.amountKeyword, row.field, amount);
  }
}

int32_t HoldingKind(TableMgr& table, int field) {
  const char* kind = FieldText(field);
  if (std::strcmp(kind, kFreeTextKindText) != 0) return WholeValue(kind);
  return CodeWithName(kFreeTextKind, table.AddName(RawFieldText(field)));
}

void PutHolding(TableMgr& table, int g) {
  Column* column = table.NewColumn(kHoldingKeyword, kHoldingInstance);
  PutNumber(*column, kHoldingKeyword, kHoldingInstance);
  PutText(*column, kHoldingDescriptionKeyword, g + kDescription);
  const float rate = RealOfText(FieldText(g + kRate));
  PutRealText(*column, kHoldingRateKeyword, g + kRate, rate);
  PutAmount(*column, kHoldingAmountKeyword, g + kAmount);
  PutAmount(*column, kHoldingSecondAmountKeyword, g + kSecondAmount);
  PutNumber(*column, kHoldingKindKeyword, HoldingKind(table, g + kKind));
}

}  // namespace

void ReturnScheduleFields(FieldSet& fields) {
  // Read by name: the province (step 7), the trust type and the field of step 11.
  constexpr int kFieldsRead[] = {kTrustProvinceField, kTrustTypeField, kResidenceCodeField};
  fields.Add(kFieldsRead);
  for (const AmountCell& cell : kInstalments) fields.Add(cell.field);
  for (const AmountList& list : kForeignTaxLists) fields.Add(list.fields);
  for (const NumberedAmounts* schedule : {&kCapitalGains, &kDeductions}) {
    for (const NumberedAmount& row : schedule->rows) fields.Add(row.field);
  }
  for (int g : kHoldings) {
    for (int offset : kHoldingOffsets) fields.Add(g + offset);
  }
}

void Instalments(TableMgr& table) {
  Column* column = table.NewColumn(kInstalmentsGroup, 0);
  const bool quebec = FieldInt(kTrustProvinceField) == kQuebecProvince;
  for (const AmountCell& cell : kInstalments) {
    if (!cell.quebecOnly || quebec) PutAmount(*column, cell.keyword, cell.field);
  }
}

void ForeignTaxCredits(TableMgr& table) {
  Column* shared = nullptr;
  for (const AmountList& list : kForeignTaxLists) {
    if (!AnyDataInList(list.fields)) continue;
    if (shared == nullptr) {
      shared = table.NewColumn(kSharedKeyword, kSharedInstance);
      PutNumber(*shared, kSharedKeyword, kSharedInstance);
    }
    Column* column = table.NewColumn(kListKeyword, list.instance);
    PutNumber(*shared, kListKeyword, list.instance, column);
    for (int p = 1; p <= static_cast<int>(std::size(list.fields)); ++p) {
      const int field = list.fields[p - 1];
      if (HasData(field)) PutAmountData(*column, kListAmountKeyword, field, p);
    }
  }
}

void CapitalGains(TableMgr& table) { PutNumberedAmounts(table, kCapitalGains); }

void Deductions(TableMgr& table) { PutNumberedAmounts(table, kDeductions); }

void TrustResidence(TableMgr& table) {
  if (!HasData(kResidenceCodeField)) return;
  Column* trustType = NewFieldColumn(table, kTrustTypeKeyword, kTrustTypeField);
  PutNumber(*trustType, kTrustKindKeyword, kResidenceTrustKind);
  Column* column = NewFieldColumn(table, kResidenceGroup, kResidenceCodeField);
  PutInt(*column, kResidenceGroup, kResidenceCodeField);
}

void SharesHeld(TableMgr& table) {
  for (int g : kHoldings) {
    if (HasData(g + kDescription)) PutHolding(table, g);
  }
}

}  // namespace kx
