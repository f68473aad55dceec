// MapIncome, the one algorithm of the seven income statements, with the line codes and
// the income or expense lines it writes.
#include "mapping/IncomeStatement.h"

#include <algorithm>
#include <cstring>

#include "base/Numbers.h"
#include "converters/MappingProfile.h"
#include "extract/FieldAccess.h"
#include "mapping/AddressMap.h"
#include "mapping/Primitives.h"
#include "model/TableMgr.h"

namespace kx {

namespace {

constexpr int kStatementKeyword = 12002;

// Owner sub-Column: 1 with the owner's address map, 2 (empty) when no owner field has data.
constexpr int kOwnerKeyword = 16420;
constexpr int32_t kOwnerGiven = 1;
constexpr int32_t kOwnerMissing = 2;
struct OwnerPosition {
  int position;
  int keyword;
};
// Entry i goes with ownerFields[i] of a statement, so both must keep the same order.
constexpr OwnerPosition kOwnerMap[kOwnerFields] = {
    {.position = 2, .keyword = 13611},
    {.position = 3, .keyword = 14624},
    {.position = 4, .keyword = 13612},
    {.position = 5, .keyword = 13613},
    {.position = 6, .keyword = 13614},
};

constexpr int kLineKeyword = 13572;
constexpr int kLineDescriptionKeyword = 13599;
constexpr int kLineAmountKeyword = 13575;

// Source code texts with their own host line code, tested in this order after "CEC" and
// before those of the package's profile.
constexpr const char* kCecPrefix = "CEC";
constexpr int32_t kCecCode = 49;
// Texts are compared whole, so a code is listed once per spelling. Without its row 45.1 would be
// read as the number 45 and give 52 instead of 68.
constexpr LineCodeText kTextCodes[] = {
    {.text = "10.1", .code = 52},
    {.text = "10.10", .code = 52},
    {.text = "1.3", .code = 65},
    {.text = "1.30", .code = 65},
    {.text = "1.2", .code = 67},
    {.text = "1.20", .code = 67},
    {.text = "45.1", .code = 68},
    {.text = "45.10", .code = 68},
    {.text = "41.2", .code = 73},
    {.text = "14.1", .code = 77},
    {.text = "10/12", .code = 1012},
};

// Capital Cells: the class with its rate, linking a Column with the description.
constexpr int kCapitalKeyword = 12302;
constexpr int kCapitalDescriptionKeyword = 13960;
// The description field's place: just before the class field.
constexpr int kCapitalDescriptionOffset = -1;

// Leading numbers with a host code of their own; others of 1 to 99 stand for themselves
// and all the rest are moved down by 45.
struct NumberCode {
  int32_t number;
  int32_t code;
};
// These rows are searched before the 1 to 99 range and take precedence over it: 50 gives 68, not
// 50.
constexpr NumberCode kNumberCodes[] = {
    {.number = 45, .code = 52},
    {.number = 50, .code = 68},
    {.number = 51, .code = 69},
    {.number = 52, .code = 70},
    {.number = 53, .code = 74},
    {.number = 54, .code = 78},
    {.number = 55, .code = 79},
    {.number = 56, .code = 80},
    {.number = 88, .code = 48},
};
constexpr int32_t kLowestOwnCode = 1;
constexpr int32_t kHighestOwnCode = 99;
constexpr int32_t kCodeShift = -45;

constexpr const char* kNumericCharacters = "1234567890. -+,";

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
    NewSubColumn(s.table, s.column, kOwnerKeyword, kOwnerMissing);
    return;
  }
  AddressMap map;
  map.target = NewSubColumn(s.table, s.column, kOwnerKeyword, kOwnerGiven);
  for (size_t i = 0; i < fields.size(); ++i)
    map.Set(kOwnerMap[i].position, kOwnerMap[i].keyword, fields[i]);
  WriteAddressMap(map);
}

void PutStatementAmounts(const Statement& s) {
  const auto& [p0, p1, p2] = s.config.amountFields;
  const auto& [k0, k1] = s.config.amountKeywords;
  // The third amount depends on this too: with p0 or k0 at 0, p2 is not written either.
  // StatementFields repeats the condition.
  if (p0 == 0 || k0 == 0) return;
  if (AnyData(p0, p1, kFieldListEnd)) {
    // With data in p1 both amounts go into one Cell, even when p0 itself is empty. For 100.00 and
    // 40.00 the Cell holds 10000 with 4000 attached.
    if (HasData(p1)) {
      PutAmountFields(s.column, k0, p0, p1);
    } else {
      PutAmount(s.column, k0, p0);
    }
  }
  if (p2 != 0 && k1 != 0 && HasData(p2)) PutAmount(s.column, k1, p2);
}

// The first detail Cell links the Column that holds the further details.
void PutDetails(const Statement& s) {
  const auto fields = s.config.detailFields;
  const auto forms = s.config.detailForms;
  // The two spans are walked in step, so the shorter one sets the limit; a field without a form is
  // not written.
  const size_t count = std::min(fields.size(), forms.size());
  if (count == 0 || !HasData(fields[0])) return;
  // The Column is made and linked even if no further detail has data, so it can stay empty. The
  // first detail is written as text whatever its form says.
  Column* details = s.table.NewColumn(forms[0].keyword, 0);
  PutText(s.column, forms[0].keyword, fields[0], details);
  for (size_t i = 1; i < count; ++i) {
    if (!HasData(fields[i])) continue;
    PutCell(*details, {.keyword = forms[i].keyword, .field = fields[i], .form = forms[i].form});
  }
}

void PutCapital(const Statement& s) {
  const CapitalRows capital = CapitalRowsOf(s.config, CurrentProfile());
  for (const CapitalRow& row : capital.Rows()) {
    if (!HasData(row.classField)) continue;
    Column* column = NewFieldColumn(s.table, kCapitalKeyword, row.classField);
    // FieldAmount returns hundredths, so the division brings the value back to units, in double
    // precision before it is narrowed to float.
    const float rate =
        static_cast<float>(FieldAmount(row.rateField) / static_cast<double>(kCentsPerUnit));
    PutRealText(s.column, kCapitalKeyword, row.classField, rate, column);
    PutText(*column, capital.descriptionKeyword, row.descriptionField);
  }
}

bool FindTextCode(const char* text, std::span<const LineCodeText> codes, int32_t* code /* OUT */) {
  for (const LineCodeText& row : codes) {
    if (std::strcmp(text, row.text) == 0) {
      *code = row.code;
      return true;
    }
  }
  return false;
}

// One line Column (instance: the line code) under the statement.
void IncomeLine(const Statement& s, int32_t code, int descriptionField, int32_t amount,
                int32_t secondAmount, int32_t fallbackCode) {
  // A code of 0 or less counts as missing, which is what an empty text yields (-45), and the
  // fallback steps in. With no usable code, or an amount of 0 or less, the line is dropped.
  if ((code <= 0 && fallbackCode <= 0) || amount <= 0) return;
  const int32_t lineCode = code > 0 ? code : fallbackCode;
  Column* line = s.table.NewColumn(kLineKeyword, lineCode);
  PutNumber(s.column, kLineKeyword, lineCode, line);
  if (HasData(descriptionField)) PutText(*line, kLineDescriptionKeyword, descriptionField);
  // A second amount that repeats the first is left out: 500.00 and 500.00 give one value, 500.00
  // and 300.00 give both.
  if (secondAmount <= 0 || secondAmount == amount) {
    PutNumber(*line, kLineAmountKeyword, amount);
  } else {
    PutAmountsKeepZero(*line, kLineAmountKeyword, amount, secondAmount, 0);
  }
}

int32_t FieldLineCode(int field) { return field == 0 ? LineCode("") : LineCode(FieldText(field)); }

void PutLines(const Statement& s) {
  for (const LineRow& row : s.config.lines) {
    if (!AnyData(row.code, row.fallbackCode, kFieldListEnd)) continue;
    IncomeLine(s,
               FieldLineCode(row.code),
               row.description,
               NumericAmount(row.amount),
               NumericAmount(row.secondAmount),
               FieldLineCode(row.fallbackCode));
  }
}

}  // namespace

// Works out the capital field numbers for both PutCapital and StatementFields, so the fields
// written and the fields collected agree. Row r has its class at firstClass + step * r; a class
// field 1020 with offset -1 has its rate in 1021 and its description in 1019.
CapitalRows CapitalRowsOf(const IncomeStatement& statement, const MappingProfile& profile) {
  const CapitalSet& set = statement.capital;
  CapitalDescription description{kCapitalDescriptionOffset, kCapitalDescriptionKeyword};
  if (set.describedByPackage) description = profile.rentalCapital;
  CapitalRows capital;
  // An offset of 0 would make the description the class field itself, so it serves as the mark for
  // no capital rows.
  if (set.firstClass == 0 || description.offset == 0) return capital;
  capital.descriptionKeyword =
      description.keyword != 0 ? description.keyword : kCapitalDescriptionKeyword;
  for (int r = 0; r < kCapitalRows; ++r) {
    const int classField = set.firstClass + set.step * r;
    capital.rows[capital.count++] = {.classField = classField,
                                     .rateField = classField + 1,
                                     .descriptionField = classField + description.offset};
  }
  return capital;
}

void MapIncome(TableMgr& table, const IncomeStatement& config) {
  if (config.detailFields.empty() || !HasData(config.detailFields[0])) return;
  const int32_t number = config.scheduleNumberField != 0 ? FieldInt(config.scheduleNumberField)
                                                         : config.scheduleNumber;
  Column* column = table.NewColumn(kStatementKeyword, number);
  PutNumber(*column, kStatementKeyword, number);
  const Statement s{table, *column, config};
  PutOwner(s);
  PutStatementAmounts(s);
  PutDetails(s);
  PutCapital(s);
  PutLines(s);
}

// Has to follow the conditions of MapIncome: a field read there but not added here would be
// missing from the set. The profile is passed in, whereas MapIncome takes the current one.
void StatementFields(const IncomeStatement& config, const MappingProfile& profile,
                     FieldSet& fields) {
  // The first detail field decides whether the statement is written at all.
  if (!config.detailFields.empty()) fields.Add(config.detailFields[0]);
  // Cut to the same count as in PutDetails. With no forms this adds nothing, which is why the
  // first field is added separately.
  fields.Add(
      config.detailFields.first(std::min(config.detailFields.size(), config.detailForms.size())));
  fields.Add(config.scheduleNumberField);
  fields.Add(config.ownerFields);
  const auto& [p0, p1, p2] = config.amountFields;
  const auto& [k0, k1] = config.amountKeywords;
  if (p0 != 0 && k0 != 0) {
    fields.Add(p0);
    fields.Add(p1);
    if (k1 != 0) fields.Add(p2);
  }
  const CapitalRows capital = CapitalRowsOf(config, profile);
  for (const CapitalRow& row : capital.Rows()) {
    fields.Add(row.classField);
    fields.Add(row.rateField);
    fields.Add(row.descriptionField);
  }
  for (const LineRow& row : config.lines) {
    fields.Add(row.code);
    fields.Add(row.description);
    fields.Add(row.amount);
    fields.Add(row.secondAmount);
    fields.Add(row.fallbackCode);
  }
}

// Special texts are tried before the number because reading the number drops what follows the
// point: 1.4 gives 75 where the package's profile lists it and otherwise 1. The profile is the
// current one, so the result depends on the package being mapped.
int32_t LineCode(const char* text) {
  if (std::strncmp(text, kCecPrefix, std::strlen(kCecPrefix)) == 0) return kCecCode;
  int32_t code = 0;
  if (FindTextCode(text, kTextCodes, &code)) return code;
  if (FindTextCode(text, CurrentProfile().lineCodeTexts, &code)) return code;
  const int32_t n = WholeValue(text);
  for (const NumberCode& row : kNumberCodes) {
    if (row.number == n) return row.code;
  }
  if (n >= kLowestOwnCode && n <= kHighestOwnCode) return n;
  // Plain subtraction could overflow for very low numbers; -2147483647 ends at the lowest int32_t
  // value instead. 0 gives -45 and 100 gives 55.
  return SaturatingAdd(n, kCodeShift);
}

int32_t NumericAmount(int field) {
  if (field == 0) return 0;
  char text[kGetFieldBufferSize];
  GetField(field, text);
  if (text[0] == '\0') return 0;
  // An empty text would pass this test, so it was answered above. strspn returns the index of the
  // first character outside the set; only when that is the closing zero is the whole text allowed.
  if (text[std::strspn(text, kNumericCharacters)] != '\0') return 0;
  return FieldAmount(field);
}

}  // namespace kx
