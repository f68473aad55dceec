// Steps 7 to 12 of the mapping: six short schedules, each filling one group keyword
// from a fixed block of source fields.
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
constexpr int GROUP_30188 = 30188;
struct AmountCell {
  int keyword;
  int field;
  bool quebecOnly = false;
};
constexpr AmountCell kSchedule30188[] = {
    {.keyword = GROUP_30188, .field = 926},
    {.keyword = 30189, .field = 927},
    {.keyword = 13718, .field = 928, .quebecOnly = true},
};

// Step 8: two lists of seven amounts under one shared Column 30513 (instance 2); each
// list is a Column 30521 whose Cells 30525 carry their position in the list as data.
constexpr int SHARED_KEYWORD = 30513;
constexpr int32_t SHARED_INSTANCE = 2;
constexpr int LIST_KEYWORD = 30521;
constexpr int LIST_AMOUNT_KEYWORD = 30525;
struct AmountList {
  int32_t instance;
  int fields[7];
};
constexpr AmountList kSchedule30521[] = {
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
constexpr NumberedAmount kRows12522[] = {
    {.field = 1339, .instance = 1},
    {.field = 1338, .instance = 2},
    {.field = 1340, .instance = 3},
};
constexpr NumberedAmount kRows30232[] = {
    {.field = 903, .instance = 30},
    {.field = 901, .instance = 8},
    {.field = 915, .instance = 29},
};
constexpr NumberedAmounts kSchedule12522{
    .group = 12522, .amountKeyword = 30618, .rows = kRows12522};
constexpr NumberedAmounts kSchedule30232{
    .group = 30232, .amountKeyword = 30233, .rows = kRows30232};

// Step 11: a further trust-type Column with the kind 18, then Column 30567.
constexpr int SCHEDULE_30567_FIELD = 1406;
constexpr int GROUP_30567 = 30567;
constexpr int32_t KIND_30567 = 18;

// Step 12: five share holdings of five fields each from g: description, kind, rate,
// two amounts.
constexpr int HOLDING_KEYWORD = 31455;
constexpr int32_t HOLDING_INSTANCE = 1;
constexpr int kHoldings[] = {1341, 1346, 1351, 1356, 1361};
enum HoldingOffset : int { DESCRIPTION = 0, KIND = 1, RATE = 2, AMOUNT = 3, SECOND_AMOUNT = 4 };
constexpr int HOLDING_DESCRIPTION_KEYWORD = 31458;
constexpr int HOLDING_RATE_KEYWORD = 31459;
constexpr int HOLDING_AMOUNT_KEYWORD = 31545;
constexpr int HOLDING_SECOND_AMOUNT_KEYWORD = 31546;
constexpr int HOLDING_KIND_KEYWORD = 31460;
constexpr int kHoldingOffsets[] = {DESCRIPTION, KIND, RATE, AMOUNT, SECOND_AMOUNT};
// Kind whose free text (the raw field) travels through the name table.
constexpr const char* FREE_TEXT_KIND_TEXT = "6";
constexpr int32_t FREE_TEXT_KIND = 6;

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
  if (std::strcmp(kind, FREE_TEXT_KIND_TEXT) != 0) return WholeValue(kind);
  return CodeWithName(FREE_TEXT_KIND, table.AddName(RawFieldText(field)));
}

void PutHolding(TableMgr& table, int g) {
  Column* column = table.NewColumn(HOLDING_KEYWORD, HOLDING_INSTANCE);
  PutNumber(*column, HOLDING_KEYWORD, HOLDING_INSTANCE);
  PutText(*column, HOLDING_DESCRIPTION_KEYWORD, g + DESCRIPTION);
  const float rate = RealOfText(FieldText(g + RATE));
  PutRealText(*column, HOLDING_RATE_KEYWORD, g + RATE, rate);
  PutAmount(*column, HOLDING_AMOUNT_KEYWORD, g + AMOUNT);
  PutAmount(*column, HOLDING_SECOND_AMOUNT_KEYWORD, g + SECOND_AMOUNT);
  PutNumber(*column, HOLDING_KIND_KEYWORD, HoldingKind(table, g + KIND));
}

}  // namespace

void OtherScheduleFields(FieldSet& fields) {
  // Read by name: the province (step 7), the trust type and the field of step 11.
  constexpr int kFieldsRead[] = {TRUST_PROVINCE_FIELD, TRUST_TYPE_FIELD, SCHEDULE_30567_FIELD};
  fields.Add(kFieldsRead);
  for (const AmountCell& cell : kSchedule30188) fields.Add(cell.field);
  for (const AmountList& list : kSchedule30521) fields.Add(list.fields);
  for (const NumberedAmounts* schedule : {&kSchedule12522, &kSchedule30232}) {
    for (const NumberedAmount& row : schedule->rows) fields.Add(row.field);
  }
  for (int g : kHoldings) {
    for (int offset : kHoldingOffsets) fields.Add(g + offset);
  }
}

void Schedule30188(TableMgr& table) {
  Column* column = table.NewColumn(GROUP_30188, 0);
  const bool quebec = FieldInt(TRUST_PROVINCE_FIELD) == QUEBEC_PROVINCE;
  for (const AmountCell& cell : kSchedule30188) {
    if (!cell.quebecOnly || quebec) PutAmount(*column, cell.keyword, cell.field);
  }
}

void Schedule30521(TableMgr& table) {
  Column* shared = nullptr;
  for (const AmountList& list : kSchedule30521) {
    if (!AnyDataInList(list.fields)) continue;
    if (shared == nullptr) {
      shared = table.NewColumn(SHARED_KEYWORD, SHARED_INSTANCE);
      PutNumber(*shared, SHARED_KEYWORD, SHARED_INSTANCE);
    }
    Column* column = table.NewColumn(LIST_KEYWORD, list.instance);
    PutNumber(*shared, LIST_KEYWORD, list.instance, column);
    for (int p = 1; p <= static_cast<int>(std::size(list.fields)); ++p) {
      const int field = list.fields[p - 1];
      if (HasData(field)) PutAmountData(*column, LIST_AMOUNT_KEYWORD, field, p);
    }
  }
}

void Schedule12522(TableMgr& table) { PutNumberedAmounts(table, kSchedule12522); }

void Schedule30232(TableMgr& table) { PutNumberedAmounts(table, kSchedule30232); }

void Schedule30567(TableMgr& table) {
  if (!HasData(SCHEDULE_30567_FIELD)) return;
  Column* trustType = NewFieldColumn(table, TRUST_TYPE_KEYWORD, TRUST_TYPE_FIELD);
  PutNumber(*trustType, TRUST_KIND_KEYWORD, KIND_30567);
  Column* column = NewFieldColumn(table, GROUP_30567, SCHEDULE_30567_FIELD);
  PutInt(*column, GROUP_30567, SCHEDULE_30567_FIELD);
}

void Schedule31455(TableMgr& table) {
  for (int g : kHoldings) {
    if (HasData(g + DESCRIPTION)) PutHolding(table, g);
  }
}

}  // namespace kx
