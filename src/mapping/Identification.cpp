// Step 1 of the mapping: the fixed record's name, date and code, the top-level
// identification Cells, the trust-type Column and the two code lists of group 30039.
#include <cstdio>
#include <cstring>
#include <span>

#include "base/Numbers.h"
#include "extract/FieldAccess.h"
#include "mapping/Primitives.h"
#include "mapping/Schedules.h"
#include "model/NameTable.h"
#include "model/TableMgr.h"

namespace kx {

namespace {

constexpr int NAME_FIELD = 1031;
constexpr int DATE_FIELD = 1032;
constexpr int CODE_FIELD = 1029;
constexpr int DATE_ONE_YEAR_ON_KEYWORD = 30003;
// The year of a date text starts after "dd-mm-".
constexpr size_t DATE_YEAR_OFFSET = 6;

// Kind code whose free text travels through the name table.
constexpr int32_t FREE_TEXT_KIND = 3;
constexpr int TRUST_NAME_KEYWORD = 30040;

constexpr int CODE_LIST_KEYWORD = 30044;

enum class TopPut { Int, Text };

struct TopRow {
  int keyword;
  int field;
  TopPut put;
};

// Steps 2 and 3: written for every client.
constexpr TopRow kAlwaysTopRows[] = {
    {30011, 1028, TopPut::Text},
    {30012, 1030, TopPut::Text},
};

// Step 9: written for every trust type, each when its field has data.
constexpr TopRow kTopRowsWithData[] = {
    {30010, TRUST_PROVINCE_FIELD, TopPut::Int},
    {30036, 1366, TopPut::Int},
    {30041, 1398, TopPut::Text},
};

// Trust types with a kind (code field, free-text field) and a name Cell 30040 whose
// value is the type; type 1 also has a whole-number Cell.
struct TrustTypeRow {
  int type;
  int kindField;
  int kindTextField;
  int nameField;
  int extraKeyword;  // 0: none
  int extraField;
};

constexpr TrustTypeRow kTrustTypes[] = {
    {1, 1400, 1401, 1368, 30822, 1369},
    {2, 1404, 1405, 1367, 0, 0},
};

enum class FlagTest { Data, Yes, Positive };
enum class Link { None, Text, Amount };

// Keyword of the Column a code Cell links, by link kind.
constexpr int TEXT_LINK_KEYWORD = 30244;
constexpr int AMOUNT_LINK_KEYWORD = 30681;

// A code of a code list: written when AnyData(flag field, linked field) holds and the
// flag field passes its test; a linked field gets its own Column under the code Cell.
struct CodeRow {
  int code;
  int flagField;
  FlagTest test;
  Link link;
  int linkedField;  // 0: none
};

constexpr CodeRow kCodeListA[] = {
    {17, 1373, FlagTest::Data, Link::Text, 1373}, {10, 1376, FlagTest::Yes, Link::None, 0},
    {6, 1377, FlagTest::Yes, Link::Text, 1378},   {3, 1379, FlagTest::Yes, Link::Text, 1380},
    {34, 1381, FlagTest::Yes, Link::None, 0},     {18, 1382, FlagTest::Yes, Link::Text, 1383},
    {21, 1374, FlagTest::Yes, Link::None, 0},     {26, 1375, FlagTest::Yes, Link::None, 0},
    {39, 1384, FlagTest::Yes, Link::None, 0},     {40, 1385, FlagTest::Yes, Link::None, 0},
};

// Only for a Quebec trust.
constexpr CodeRow kCodeListB[] = {
    {27, 1386, FlagTest::Positive, Link::Amount, 1386},
    {28, 1387, FlagTest::Positive, Link::Amount, 1387},
    {4, 1388, FlagTest::Yes, Link::Text, 1389},
    {31, 1390, FlagTest::Yes, Link::Text, 1391},
    {22, 1392, FlagTest::Yes, Link::Text, 1393},
    {8, 1394, FlagTest::Yes, Link::None, 0},
    {29, 1395, FlagTest::Yes, Link::None, 0},
    {38, 1396, FlagTest::Yes, Link::None, 0},
};

void PutTopRows(TableMgr& table, std::span<const TopRow> rows, bool onlyWithData) {
  for (const TopRow& row : rows) {
    if (onlyWithData && !HasData(row.field)) continue;
    if (row.put == TopPut::Int) {
      PutTopInt(table, row.keyword, row.field);
    } else {
      PutTopText(table, row.keyword, row.field);
    }
  }
}

// The date of field 1032 one year on: the year after "dd-mm-" is increased by one.
void PutDateOneYearOn(TableMgr& table) {
  char text[GET_FIELD_BUFFER_SIZE];
  GetField(DATE_FIELD, text);
  const size_t length = std::strlen(text);
  if (length > DATE_YEAR_OFFSET) {
    char* year = text + DATE_YEAR_OFFSET;
    const int32_t next = SaturatingAdd(WholeValue(year), 1);
    std::snprintf(year, sizeof text - DATE_YEAR_OFFSET, "%d", static_cast<int>(next));
  } else if (length == DATE_YEAR_OFFSET) {
    text[length] = '1';
    text[length + 1] = '\0';
  }
  table.AddCell(DATE_ONE_YEAR_ON_KEYWORD, 0, text);
}

void TrustKind(TableMgr& table, Column& trustType, int codeField, int textField) {
  if (!AnyData(codeField, textField, FIELD_LIST_END)) return;
  if (FieldInt(codeField) != FREE_TEXT_KIND) {
    PutInt(trustType, TRUST_KIND_KEYWORD, codeField);
    return;
  }
  const int nameIndex = table.AddName(FieldText(textField));
  PutNumber(trustType, TRUST_KIND_KEYWORD, CodeWithName(FREE_TEXT_KIND, nameIndex));
}

void TrustTypeCells(TableMgr& table, Column& trustType) {
  const int type = FieldInt(TRUST_TYPE_FIELD);
  for (const TrustTypeRow& row : kTrustTypes) {
    if (row.type != type) continue;
    TrustKind(table, trustType, row.kindField, row.kindTextField);
    if (HasData(row.nameField))
      PutTopNumberText(table, TRUST_NAME_KEYWORD, row.nameField, row.type);
    if (row.extraKeyword != 0 && HasData(row.extraField)) {
      PutTopInt(table, row.extraKeyword, row.extraField);
    }
  }
}

bool PassesTest(const CodeRow& row) {
  const int linked = row.linkedField != 0 ? row.linkedField : FIELD_LIST_END;
  if (!AnyData(row.flagField, linked, FIELD_LIST_END)) return false;
  switch (row.test) {
    case FlagTest::Yes:
      return IsYes(row.flagField);
    case FlagTest::Positive:
      return IsPositive(row.flagField);
    case FlagTest::Data:
      break;
  }
  return true;
}

void PutCode(TableMgr& table, Column& list, const CodeRow& row) {
  if (row.link == Link::None) {
    PutNumber(list, CODE_LIST_KEYWORD, row.code);
    return;
  }
  const int keyword = row.link == Link::Text ? TEXT_LINK_KEYWORD : AMOUNT_LINK_KEYWORD;
  Column* linked = table.NewColumn(keyword, 0);
  PutNumber(list, CODE_LIST_KEYWORD, row.code, linked);
  if (row.link == Link::Text) {
    PutText(*linked, keyword, row.linkedField);
  } else {
    PutAmount(*linked, keyword, row.linkedField);
  }
}

void PutCodeList(TableMgr& table, std::span<const CodeRow> rows) {
  Column* list = table.NewColumn(TRUST_TYPE_KEYWORD, 0);
  for (const CodeRow& row : rows) {
    if (PassesTest(row)) PutCode(table, *list, row);
  }
}

}  // namespace

void Identification(FixedRecord fixed, TableMgr& table) {
  fixed.SetName(FieldText(NAME_FIELD));
  PutTopRows(table, kAlwaysTopRows, false);
  fixed.SetMonthDay(FieldText(DATE_FIELD));
  PutDateOneYearOn(table);
  fixed.SetCode(FieldText(CODE_FIELD));

  Column* trustType = NewFieldColumn(table, TRUST_TYPE_KEYWORD, TRUST_TYPE_FIELD);
  PutInt(*trustType, TRUST_TYPE_KEYWORD, TRUST_TYPE_FIELD);
  TrustTypeCells(table, *trustType);
  PutTopRows(table, kTopRowsWithData, true);

  PutCodeList(table, kCodeListA);
  if (FieldInt(TRUST_PROVINCE_FIELD) == QUEBEC_PROVINCE) PutCodeList(table, kCodeListB);
}

}  // namespace kx
