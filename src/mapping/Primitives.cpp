// The mapping primitives: one Cell per call, read from the current client's fields.
#include "mapping/Primitives.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "base/DecimalText.h"
#include "base/Numbers.h"
#include "base/Texts.h"
#include "converters/MappingProfile.h"
#include "extract/FieldAccess.h"
#include "extract/Reader.h"
#include "model/TableMgr.h"

namespace kx {

namespace {

// Two field texts of at most 80 characters and the separators fit this buffer.
constexpr int kTextPairSize = 256;
// Marks a position or field that is not in use.
constexpr int kNoField = -1;

// A Cell's value word is an int32, so a real travels as its bit pattern, not as a converted
// number: 1.0f becomes 0x3F800000, not 1.
int32_t Bits(float x) { return std::bit_cast<int32_t>(x); }

// The amounts are compared first, so the province field is read only when they differ. Equal
// amounts need no second one in any province.
bool HasSecondAmount(int32_t first, int32_t second) {
  return second != first && TrustProvince() == kQuebecProvince;
}

}  // namespace

// The switch has no default: a form added to CellForm needs its own case here, or its rows add no
// Cell. The first four forms store a text beside the value, while RealOfCents stores a data word
// of 0 instead.
void PutCell(Column& column, const CellRow& row, Column* sub) {
  switch (row.form) {
    case CellForm::Int: column.AddCell(row.keyword, FieldInt(row.field), "", sub); return;
    case CellForm::Amount: column.AddCell(row.keyword, FieldAmount(row.field), "", sub); return;
    case CellForm::Text: column.AddCell(row.keyword, 0, FieldText(row.field), sub); return;
    case CellForm::NumberText:
      column.AddCell(row.keyword, row.number, FieldText(row.field), sub);
      return;
    case CellForm::RealOfCents:
      // The amount stays in cents: 12.50 is stored as the bits of 1250.0f, not of 12.5f. Single
      // precision holds whole cents exactly up to 16,777,216 (167,772.16); larger amounts may be
      // rounded.
      column.AddCellData(row.keyword, Bits(static_cast<float>(FieldAmount(row.field))), 0, sub);
      return;
  }
}

void PutTopCell(TableMgr& table, const CellRow& row) {
  PutCell(*table.GetColumn(row.keyword, 0), row);
}

void PutNumber(Column& column, int keyword, int32_t n, Column* sub) {
  column.AddCell(keyword, n, "", sub);
}

void PutInt(Column& column, int keyword, int field) {
  PutCell(column, {.keyword = keyword, .field = field, .form = CellForm::Int});
}

void PutAmount(Column& column, int keyword, int field, Column* sub) {
  PutCell(column, {.keyword = keyword, .field = field, .form = CellForm::Amount}, sub);
}

void PutText(Column& column, int keyword, int field, Column* sub) {
  PutCell(column, {.keyword = keyword, .field = field, .form = CellForm::Text}, sub);
}

void PutNumberText(Column& column, int keyword, int32_t n, int field, Column* sub) {
  PutCell(
      column, {.keyword = keyword, .field = field, .form = CellForm::NumberText, .number = n}, sub);
}

void PutTextPair(Column& column, int keyword, int a, int b, Column* sub) {
  char pair[kTextPairSize];
  // b is read before a, whose field hook may read other fields raw, b among them.
  const char* second = RawFieldText(b);
  // The blank and the period are written whatever the texts hold: "Jane" and "Q" give "Jane Q.",
  // and an empty b gives "Jane .".
  char* at = JoinTexts(pair, FieldText(a), " ", second);
  AppendText(at, pair + sizeof pair - 1, ".");
  column.AddCell(keyword, 0, pair, sub);
}

void PutIntData(Column& column, int keyword, int field, int32_t data, Column* sub) {
  column.AddCellData(keyword, FieldInt(field), data, sub);
}

void PutAmountData(Column& column, int keyword, int field, int32_t data, Column* sub) {
  column.AddCellData(keyword, FieldAmount(field), data, sub);
}

void PutReal(Column& column, int keyword, float x, int32_t data, Column* sub) {
  column.AddCellData(keyword, Bits(x), data, sub);
}

// x comes from the caller and is not checked against the field, whose text is stored beside it as
// it reads.
void PutRealText(Column& column, int keyword, int field, float x, Column* sub) {
  column.AddCell(keyword, Bits(x), FieldText(field), sub);
}

void PutAmounts(Column& column, int keyword, int32_t first, int32_t second, int32_t data) {
  if (first == 0 && second == 0) return;
  column.AddCellData(keyword, first, data);
  // AddJCell names no Cell and belongs to the one just added, so it must directly follow
  // AddCellData. A Quebec trust with 0 and 500 gets a Cell of 0 with a JCell of 500; with 1000 and
  // 0 it gets the Cell alone.
  if (second != 0 && HasSecondAmount(first, second)) {
    column.AddJCell(kSecondAmountKey, second, data);
  }
}

void PutAmountsKeepZero(Column& column, int keyword, int32_t first, int32_t second, int32_t data) {
  if (first == 0 && second == 0) return;
  column.AddCellData(keyword, first, data);
  // Without the zero test of PutAmounts, 1000 and 0 give a Quebec trust a JCell of 0.
  if (HasSecondAmount(first, second)) column.AddJCell(kSecondAmountKey, second, data);
}

void PutAmountFields(Column& column, int keyword, int a, int b) {
  PutAmounts(column, keyword, FieldAmount(a), FieldAmount(b), 0);
}

void PutAmountFieldsData(Column& column, int keyword, int a, int b, int32_t data) {
  // An empty line and an absent one both read as amount 0, so the presence of the line has to be
  // asked separately.
  const bool secondHasLine = HasFieldLine(b) != 0;
  const int32_t first = FieldAmount(a);
  const int32_t second = FieldAmount(b);
  if (secondHasLine) {
    PutAmountsKeepZero(column, keyword, first, second, data);
  } else {
    PutAmounts(column, keyword, first, second, data);
  }
}

void PutAmountRows(Column& column, int keyword, std::span<const AmountRow> rows) {
  for (const AmountRow& row : rows) {
    // A row with data word 0 goes through PutAmounts, so it never records an explicit zero second
    // amount, even when its second field has a line.
    if (row.data != 0) {
      PutAmountFieldsData(column, keyword, row.first, row.second, row.data);
    } else {
      PutAmountFields(column, keyword, row.first, row.second);
    }
  }
}

Column* NewFieldColumn(TableMgr& table, int keyword, int field) {
  return table.NewColumn(keyword, FieldInt(field));
}

Column* NewSubColumn(TableMgr& table, Column& parent, int keyword, int32_t n) {
  // The sub Column is made first because the parent's Cell needs its pointer.
  Column* sub = table.NewColumn(keyword, n);
  PutNumber(parent, keyword, n, sub);
  return sub;
}

bool AnyDataInList(std::span<const int> fields) {
  for (int field : fields) {
    if (AnyData(field, kFieldListEnd)) return true;
  }
  return false;
}

bool AnyDataInRows(std::span<const AmountRow> rows) {
  for (const AmountRow& row : rows) {
    if (AnyData(row.first, row.second, kFieldListEnd)) return true;
  }
  return false;
}

bool IsYes(int field) {
  constexpr const char* kYesWord = "True";
  // Amounts are in cents, so "1" and "1.00" both match here. The text comparison below is
  // case-sensitive: "true" is not a yes.
  if (FieldAmount(field) == kCentsPerUnit) return true;
  return std::strcmp(FieldText(field), kYesWord) == 0;
}

bool IsPositive(int field) { return FieldAmount(field) > 0; }

int TrustProvince() {
  char text[kGetFieldBufferSize];
  GetField(kTrustProvinceField, text);
  return WholeValue(text);
}

const MappingProfile& CurrentProfile() {
  // Static, because the function returns a reference to it that must outlive the call.
  static constexpr MappingProfile kNone{};
  const XferProg* converter = CurrentConverter();
  const MappingProfile* profile = converter != nullptr ? converter->Profile() : nullptr;
  return profile != nullptr ? *profile : kNone;
}

void PutFieldIfData(Column& column, int keyword, int field, bool asText) {
  // The two unused markers are tested first, so HasData is not asked about them.
  if (field == kNoField || field == 0 || !HasData(field)) return;
  if (asText) {
    PutText(column, keyword, field);
  } else {
    PutInt(column, keyword, field);
  }
}

void PrimitiveFields(FieldSet& fields) { fields.Add(kTrustProvinceField); }

int32_t SaturatingAdd(int32_t a, int32_t b) {
  // The sum is formed in 64 bits, where two int32 values cannot overflow, and then clamped:
  // 2147483647 + 1 stays 2147483647.
  return SaturateToInt32(static_cast<int64_t>(a) + static_cast<int64_t>(b));
}

}  // namespace kx
