// Step 1 of the mapping: the fixed record's name, date and code, the top-level
// identification Cells, the trust-type Column and the two code lists of group 30039.
#include <cstdio>
#include <cstring>
#include <span>

#include "base/Numbers.h"
#include "extract/ClientFields.h"
#include "extract/FieldAccess.h"
#include "mapping/Primitives.h"
#include "mapping/Schedules.h"
#include "model/NameTable.h"
#include "model/TableMgr.h"

namespace kx {

namespace {

constexpr int kCodeField = 1029;
// The fields step 1 reads by name rather than through its tables.
constexpr int kFieldsRead[] = {
    kClientNameField, kClientYearEndField, kCodeField, kTrustTypeField, kTrustProvinceField};
constexpr int kDateOneYearOnKeyword = 30003;

// Kind code whose free text travels through the name table.
constexpr int32_t kFreeTextKind = 3;
constexpr int kTrustNameKeyword = 30040;

constexpr int kCodeListKeyword = 30044;

// Steps 2 and 3: written for every client.
constexpr CellRow kAlwaysTopRows[] = {
    {.keyword = 30011, .field = kClientSourceAccountField, .form = CellForm::Text},
    {.keyword = 30012, .field = 1030, .form = CellForm::Text},
};

// Step 9: written for every trust type, each when its field has data.
constexpr CellRow kTopRowsWithData[] = {
    {.keyword = 30010, .field = kTrustProvinceField, .form = CellForm::Int},
    {.keyword = 30036, .field = 1366, .form = CellForm::Int},
    {.keyword = 30041, .field = 1398, .form = CellForm::Text},
};

// Trust types with a kind (code field, free-text field) and a name Cell 30040 whose
// value is the type; type 1 also has a top-level Cell of its own.
struct TrustTypeRow {
  int type;
  int kindField;
  int kindTextField;
  int nameField;
  CellRow extra = {};  // keyword 0: none
};

constexpr TrustTypeRow kTrustTypes[] = {
    {.type = 1,
     .kindField = 1400,
     .kindTextField = 1401,
     .nameField = 1368,
     .extra = {.keyword = 30822, .field = 1369, .form = CellForm::Int}},
    {.type = 2, .kindField = 1404, .kindTextField = 1405, .nameField = 1367},
};

enum class FlagTest { Data, Yes, Positive };

// Keyword of the Column a code Cell links, by the form of the linked Cell.
constexpr int kTextLinkKeyword = 30244;
constexpr int kAmountLinkKeyword = 30681;
constexpr CellRow TextLink(int field) {
  return {.keyword = kTextLinkKeyword, .field = field, .form = CellForm::Text};
}
constexpr CellRow AmountLink(int field) {
  return {.keyword = kAmountLinkKeyword, .field = field, .form = CellForm::Amount};
}

// A code of a code list: written when AnyData(flag field, linked field) holds and the
// flag field passes its test; a linked Cell gets a Column of its own under the code Cell.
struct CodeRow {
  int code;
  int flagField;
  FlagTest test;
  CellRow linked = {};  // keyword 0: none
};

constexpr CodeRow kCodeListA[] = {
    {.code = 17, .flagField = 1373, .test = FlagTest::Data, .linked = TextLink(1373)},
    {.code = 10, .flagField = 1376, .test = FlagTest::Yes},
    {.code = 6, .flagField = 1377, .test = FlagTest::Yes, .linked = TextLink(1378)},
    {.code = 3, .flagField = 1379, .test = FlagTest::Yes, .linked = TextLink(1380)},
    {.code = 34, .flagField = 1381, .test = FlagTest::Yes},
    {.code = 18, .flagField = 1382, .test = FlagTest::Yes, .linked = TextLink(1383)},
    {.code = 21, .flagField = 1374, .test = FlagTest::Yes},
    {.code = 26, .flagField = 1375, .test = FlagTest::Yes},
    {.code = 39, .flagField = 1384, .test = FlagTest::Yes},
    {.code = 40, .flagField = 1385, .test = FlagTest::Yes},
};

// Only for a Quebec trust.
constexpr CodeRow kCodeListB[] = {
    {.code = 27, .flagField = 1386, .test = FlagTest::Positive, .linked = AmountLink(1386)},
    {.code = 28, .flagField = 1387, .test = FlagTest::Positive, .linked = AmountLink(1387)},
    {.code = 4, .flagField = 1388, .test = FlagTest::Yes, .linked = TextLink(1389)},
    {.code = 31, .flagField = 1390, .test = FlagTest::Yes, .linked = TextLink(1391)},
    {.code = 22, .flagField = 1392, .test = FlagTest::Yes, .linked = TextLink(1393)},
    {.code = 8, .flagField = 1394, .test = FlagTest::Yes},
    {.code = 29, .flagField = 1395, .test = FlagTest::Yes},
    {.code = 38, .flagField = 1396, .test = FlagTest::Yes},
};

void PutTopRows(TableMgr& table, std::span<const CellRow> rows, bool onlyWithData) {
  for (const CellRow& row : rows) {
    if (!onlyWithData || HasData(row.field)) PutTopCell(table, row);
  }
}

// The taxation-year end one year on: its year, by the client's year rule, increased by
// one and written in place of what follows "dd-mm-" (a date ending there gets year 1; a
// shorter one is kept as it is).
void PutDateOneYearOn(TableMgr& table) {
  char text[kGetFieldBufferSize];
  GetField(kClientYearEndField, text);
  if (std::strlen(text) >= kYearEndYearOffset) {
    const int32_t next = SaturatingAdd(YearOfYearEnd(text), 1);
    std::snprintf(
        text + kYearEndYearOffset, sizeof text - kYearEndYearOffset, "%d", static_cast<int>(next));
  }
  table.AddCell(kDateOneYearOnKeyword, 0, text);
}

void TrustKind(TableMgr& table, Column& trustType, int codeField, int textField) {
  if (!AnyData(codeField, textField, kFieldListEnd)) return;
  if (FieldInt(codeField) != kFreeTextKind) {
    PutInt(trustType, kTrustKindKeyword, codeField);
    return;
  }
  const int nameIndex = table.AddName(FieldText(textField));
  PutNumber(trustType, kTrustKindKeyword, CodeWithName(kFreeTextKind, nameIndex));
}

void TrustTypeCells(TableMgr& table, Column& trustType) {
  const int type = FieldInt(kTrustTypeField);
  for (const TrustTypeRow& row : kTrustTypes) {
    if (row.type != type) continue;
    TrustKind(table, trustType, row.kindField, row.kindTextField);
    if (HasData(row.nameField)) {
      PutTopCell(table,
                 {.keyword = kTrustNameKeyword,
                  .field = row.nameField,
                  .form = CellForm::NumberText,
                  .number = row.type});
    }
    if (row.extra.keyword != 0 && HasData(row.extra.field)) PutTopCell(table, row.extra);
  }
}

bool PassesTest(const CodeRow& row) {
  const int linked = row.linked.keyword != 0 ? row.linked.field : kFieldListEnd;
  if (!AnyData(row.flagField, linked, kFieldListEnd)) return false;
  switch (row.test) {
    case FlagTest::Yes: return IsYes(row.flagField);
    case FlagTest::Positive: return IsPositive(row.flagField);
    case FlagTest::Data: break;
  }
  return true;
}

void PutCode(TableMgr& table, Column& list, const CodeRow& row) {
  if (row.linked.keyword == 0) {
    PutNumber(list, kCodeListKeyword, row.code);
    return;
  }
  Column* linked = table.NewColumn(row.linked.keyword, 0);
  PutNumber(list, kCodeListKeyword, row.code, linked);
  PutCell(*linked, row.linked);
}

void PutCodeList(TableMgr& table, std::span<const CodeRow> rows) {
  Column* list = table.NewColumn(kTrustTypeKeyword, 0);
  for (const CodeRow& row : rows) {
    if (PassesTest(row)) PutCode(table, *list, row);
  }
}

}  // namespace

void Identification(FixedRecord fixed, TableMgr& table) {
  fixed.SetName(FieldText(kClientNameField));
  PutTopRows(table, kAlwaysTopRows, false);
  fixed.SetMonthDay(FieldText(kClientYearEndField));
  PutDateOneYearOn(table);
  fixed.SetCode(FieldText(kCodeField));

  Column* trustType = NewFieldColumn(table, kTrustTypeKeyword, kTrustTypeField);
  PutInt(*trustType, kTrustTypeKeyword, kTrustTypeField);
  TrustTypeCells(table, *trustType);
  PutTopRows(table, kTopRowsWithData, true);

  PutCodeList(table, kCodeListA);
  if (FieldInt(kTrustProvinceField) == kQuebecProvince) PutCodeList(table, kCodeListB);
}

void IdentificationFields(FieldSet& fields) {
  fields.Add(kFieldsRead);
  for (const CellRow& row : kAlwaysTopRows) fields.Add(row.field);
  for (const CellRow& row : kTopRowsWithData) fields.Add(row.field);
  for (const TrustTypeRow& row : kTrustTypes) {
    fields.Add(row.kindField);
    fields.Add(row.kindTextField);
    fields.Add(row.nameField);
    if (row.extra.keyword != 0) fields.Add(row.extra.field);
  }
  for (std::span<const CodeRow> list :
       {std::span<const CodeRow>(kCodeListA), std::span<const CodeRow>(kCodeListB)}) {
    for (const CodeRow& row : list) {
      fields.Add(row.flagField);
      if (row.linked.keyword != 0) fields.Add(row.linked.field);
    }
  }
}

}  // namespace kx
