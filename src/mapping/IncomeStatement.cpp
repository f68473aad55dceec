// MapIncome, the one algorithm of the seven income statements, with the line codes and
// the income or expense lines it writes.
#include "mapping/IncomeStatement.h"

#include <algorithm>
#include <cstring>

#include "base/Numbers.h"
#include "extract/FieldAccess.h"
#include "extract/Reader.h"
#include "mapping/AddressMap.h"
#include "mapping/Primitives.h"
#include "model/TableMgr.h"

namespace kx {

namespace {

constexpr int STATEMENT_KEYWORD = 12002;

// Owner sub-Column: 1 with the owner's address map, 2 (empty) when no owner field has data.
constexpr int OWNER_KEYWORD = 16420;
constexpr int32_t OWNER_GIVEN = 1;
constexpr int32_t OWNER_MISSING = 2;
struct OwnerPosition {
  int position;
  int keyword;
};
constexpr OwnerPosition kOwnerMap[OWNER_FIELDS] = {
    {2, 13611}, {3, 14624}, {4, 13612}, {5, 13613}, {6, 13614},
};

constexpr int LINE_KEYWORD = 13572;
constexpr int LINE_DESCRIPTION_KEYWORD = 13599;
constexpr int LINE_AMOUNT_KEYWORD = 13575;

// Source code texts with their own host line code, tested in this order after "CEC".
constexpr const char* CEC_PREFIX = "CEC";
constexpr int32_t CEC_CODE = 49;
struct TextCode {
  const char* text;
  int xferType;  // 0: every converter
  int32_t code;
};
constexpr TextCode kTextCodes[] = {
    {"10.1", 0, 52},
    {"10.10", 0, 52},
    {"1.3", 0, 65},
    {"1.30", 0, 65},
    {"1.2", 0, 67},
    {"1.20", 0, 67},
    {"45.1", 0, 68},
    {"45.10", 0, 68},
    {"41.2", 0, 73},
    {"1.4", XFER_TYPE_QUILLAN, 75},
    {"47.1", XFER_TYPE_QUILLAN, 76},
    {"14.1", 0, 77},
    {"10/12", 0, 1012},
};

// Leading numbers with a host code of their own; others of 1 to 99 stand for themselves
// and all the rest are moved down by 45.
struct NumberCode {
  int32_t number;
  int32_t code;
};
constexpr NumberCode kNumberCodes[] = {
    {45, 52}, {50, 68}, {51, 69}, {52, 70}, {53, 74}, {54, 78}, {55, 79}, {56, 80}, {88, 48},
};
constexpr int32_t LOWEST_OWN_CODE = 1;
constexpr int32_t HIGHEST_OWN_CODE = 99;
constexpr int32_t CODE_SHIFT = -45;

constexpr const char* NUMERIC_CHARACTERS = "1234567890. -+,";

// The statement being written.
struct Statement {
  TableMgr& table;
  Column& column;
  const IncomeStatement& config;
};

void PutOwner(const Statement& s) {
  const auto& fields = s.config.ownerFields;
  bool any = false;
  for (int field : fields) {
    if (field != 0 && HasData(field)) {
      any = true;
      break;
    }
  }
  if (!any) {
    NewSubColumn(s.table, s.column, OWNER_KEYWORD, OWNER_MISSING);
    return;
  }
  AddressMap map;
  map.target = NewSubColumn(s.table, s.column, OWNER_KEYWORD, OWNER_GIVEN);
  for (size_t i = 0; i < fields.size(); ++i)
    map.Set(kOwnerMap[i].position, kOwnerMap[i].keyword, fields[i]);
  WriteAddressMap(map);
}

void PutStatementAmounts(const Statement& s) {
  const auto& [p0, p1, p2] = s.config.amountFields;
  const auto& [k0, k1] = s.config.amountKeywords;
  if (p0 == 0 || k0 == 0) return;
  if (AnyData(p0, p1, FIELD_LIST_END)) {
    if (HasData(p1)) {
      PutAmountFields(s.column, k0, p0, p1);
    } else {
      PutAmount(s.column, k0, p0);
    }
  }
  if (p2 != 0 && k1 != 0 && HasData(p2)) PutAmount(s.column, k1, p2);
}

void PutDetail(Column& details, const DetailRow& row, int field) {
  switch (row.form) {
    case DetailForm::Whole:
      PutInt(details, row.keyword, field);
      break;
    case DetailForm::Text:
    case DetailForm::LongText:
      PutText(details, row.keyword, field);
      break;
    case DetailForm::RealCents:
      PutReal(details, row.keyword, static_cast<float>(FieldAmount(field)));
      break;
    case DetailForm::Number:
      PutNumber(details, row.keyword, WholeValue(FieldText(field)));
      break;
    case DetailForm::Amount:
      PutAmount(details, row.keyword, field);
      break;
  }
}

// The first detail Cell links the Column that holds the further details.
void PutDetails(const Statement& s) {
  const auto fields = s.config.detailFields;
  const auto forms = s.config.detailForms;
  const size_t count = std::min(fields.size(), forms.size());
  if (count == 0 || !HasData(fields[0])) return;
  Column* details = s.table.NewColumn(forms[0].keyword, 0);
  PutText(s.column, forms[0].keyword, fields[0], details);
  for (size_t i = 1; i < count; ++i) {
    if (HasData(fields[i])) PutDetail(*details, forms[i], fields[i]);
  }
}

const CapitalSet* CapitalFor(const IncomeStatement& config) {
  const int xferType = GetXferType();
  for (const CapitalSet& set : config.capital) {
    if (set.xferType == 0 || set.xferType == xferType) return &set;
  }
  return nullptr;
}

void PutCapital(const Statement& s) {
  const CapitalSet* set = CapitalFor(s.config);
  if (set == nullptr) return;
  for (const CapitalRow& row : set->rows) {
    if (!HasData(row.classField)) continue;
    Column* capital = NewFieldColumn(s.table, set->classKeyword, row.classField);
    const float rate = static_cast<float>(FieldAmount(row.rateField) / static_cast<double>(CENTS_PER_UNIT));
    PutRealText(s.column, set->classKeyword, row.classField, rate, capital);
    PutText(*capital, set->descriptionKeyword, row.descriptionField);
  }
}

// One line Column (instance: the line code) under the statement.
void IncomeLine(const Statement& s, int32_t code, int descriptionField, int32_t amount,
                int32_t secondAmount, int32_t fallbackCode) {
  if ((code <= 0 && fallbackCode <= 0) || amount <= 0) return;
  const int32_t lineCode = code > 0 ? code : fallbackCode;
  Column* line = s.table.NewColumn(LINE_KEYWORD, lineCode);
  PutNumber(s.column, LINE_KEYWORD, lineCode, line);
  if (HasData(descriptionField)) PutText(*line, LINE_DESCRIPTION_KEYWORD, descriptionField);
  if (secondAmount <= 0 || secondAmount == amount) {
    PutNumber(*line, LINE_AMOUNT_KEYWORD, amount);
  } else {
    PutAmountsKeepZero(*line, LINE_AMOUNT_KEYWORD, amount, secondAmount, 0);
  }
}

int32_t FieldLineCode(int field) { return field == 0 ? LineCode("") : LineCode(FieldText(field)); }

void PutLines(const Statement& s) {
  for (const LineRow& row : s.config.lines) {
    if (!AnyData(row.code, row.fallbackCode, FIELD_LIST_END)) continue;
    IncomeLine(s, FieldLineCode(row.code), row.description, NumericAmount(row.amount),
               NumericAmount(row.secondAmount), FieldLineCode(row.fallbackCode));
  }
}

}  // namespace

void MapIncome(TableMgr& table, const IncomeStatement& config) {
  if (config.detailFields.empty() || !HasData(config.detailFields[0])) return;
  const int32_t number = config.scheduleNumberField != 0 ? FieldInt(config.scheduleNumberField)
                                                         : config.scheduleNumber;
  Column* column = table.NewColumn(STATEMENT_KEYWORD, number);
  PutNumber(*column, STATEMENT_KEYWORD, number);
  const Statement s{table, *column, config};
  PutOwner(s);
  PutStatementAmounts(s);
  PutDetails(s);
  PutCapital(s);
  PutLines(s);
}

int32_t LineCode(const char* text) {
  if (std::strncmp(text, CEC_PREFIX, std::strlen(CEC_PREFIX)) == 0) return CEC_CODE;
  const int xferType = GetXferType();
  for (const TextCode& row : kTextCodes) {
    if ((row.xferType == 0 || row.xferType == xferType) && std::strcmp(text, row.text) == 0) {
      return row.code;
    }
  }
  const int32_t n = WholeValue(text);
  for (const NumberCode& row : kNumberCodes) {
    if (row.number == n) return row.code;
  }
  if (n >= LOWEST_OWN_CODE && n <= HIGHEST_OWN_CODE) return n;
  return SaturatingAdd(n, CODE_SHIFT);
}

int32_t NumericAmount(int field) {
  if (field == 0) return 0;
  char text[GET_FIELD_BUFFER_SIZE];
  GetField(field, text);
  if (text[0] == '\0') return 0;
  if (text[std::strspn(text, NUMERIC_CHARACTERS)] != '\0') return 0;
  return FieldAmount(field);
}

}  // namespace kx
