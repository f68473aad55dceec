// The mapping primitives: each reads one or two source fields of the current client by
// field number (through the field accessors) and adds one Cell to a Column of the
// client's TableMgr. Every schedule is a table of rows naming one of these primitives,
// its keyword and its fields. The primitives hold no state; the Columns they write
// belong to the caller's TableMgr and live as long as it does.
#ifndef KX_MAPPING_PRIMITIVES_H
#define KX_MAPPING_PRIMITIVES_H

#include <cstdint>
#include <span>

#include "extract/FieldSet.h"

namespace kx {

class Column;
class TableMgr;
struct MappingProfile;

// JCell key of a Cell's second amount: the amount that applies to a trust of Quebec.
constexpr int32_t kSecondAmountKey = 2;
// Field of the trust's province code, and the code of Quebec in it.
constexpr int kTrustProvinceField = 1397;
constexpr int kQuebecProvince = 2;

// One row of an amount-row table: first field, second field, data word (0 = none).
struct AmountRow {
  int first;
  int second;
  int data;
};

// A Cell row: one Cell of a keyword filled from one field, in one of a few forms. The
// schedules' tables give their Cells as such rows, and PutCell is their one interpreter.
enum class CellForm {
  Int,          // value: the field's whole number; empty text
  Amount,       // value: the field's amount in cents; empty text
  Text,         // value 0; the field's text
  NumberText,   // value: the row's number; the field's text
  RealOfCents,  // value: the bits of the field's amount in cents as single precision; data 0
};
struct CellRow {
  int keyword = 0;
  int field = 0;
  CellForm form = CellForm::Text;
  int32_t number = 0;  // NumberText only
};
// Adds the row's Cell to the Column, linking sub when given.
void PutCell(Column& column, const CellRow& row, Column* sub = nullptr);
// Adds the row's Cell to the first Column of its keyword (made when none).
void PutTopCell(TableMgr& table, const CellRow& row);

// Cell primitives (those of one field are Cell rows put through PutCell). A field without
// data gives the value 0 or an empty text: schedules test HasData/AnyData first where an
// empty field must not produce a Cell.
// Value n, empty text.
void PutNumber(Column& column, int keyword, int32_t n, Column* sub = nullptr);
// Value: the field's whole number.
void PutInt(Column& column, int keyword, int field);
// Value: the field's amount in cents.
void PutAmount(Column& column, int keyword, int field, Column* sub = nullptr);
// Value 0, the field's text.
void PutText(Column& column, int keyword, int field, Column* sub = nullptr);
// Value n, the field's text.
void PutNumberText(Column& column, int keyword, int32_t n, int field, Column* sub = nullptr);
// Text "<a> <b>." with a read through the converter hook and b read raw.
void PutTextPair(Column& column, int keyword, int a, int b, Column* sub = nullptr);
// The field's whole number, or its amount, with the data word d.
void PutIntData(Column& column, int keyword, int field, int32_t data, Column* sub = nullptr);
void PutAmountData(Column& column, int keyword, int field, int32_t data, Column* sub = nullptr);
// Value word: the bits of x.
void PutReal(Column& column, int keyword, float x, int32_t data = 0, Column* sub = nullptr);
// Value: the bits of x; the field's text.
void PutRealText(Column& column, int keyword, int field, float x, Column* sub = nullptr);

// Amount Cell with the second amount as JCell key 2 for a Quebec trust; nothing when both
// are 0. The JCell needs a non-zero second amount that differs from the first.
void PutAmounts(Column& column, int keyword, int32_t first, int32_t second, int32_t data);
// As PutAmounts, but a second amount of 0 against a non-zero first one is recorded.
void PutAmountsKeepZero(Column& column, int keyword, int32_t first, int32_t second, int32_t data);
// PutAmounts of the amounts of fields a and b, no data word.
void PutAmountFields(Column& column, int keyword, int a, int b);
// An explicitly present line for field b records an explicit zero second amount.
void PutAmountFieldsData(Column& column, int keyword, int a, int b, int32_t data);
// One Cell of the keyword per row, in row order (rows whose amounts are both 0 add none).
void PutAmountRows(Column& column, int keyword, std::span<const AmountRow> rows);

// Column and top-level operations.
// New Column whose instance number is the whole-number value of the field.
Column* NewFieldColumn(TableMgr& table, int keyword, int field);
// New Column of (keyword, n), linked from a Cell (keyword, n) of the parent.
Column* NewSubColumn(TableMgr& table, Column& parent, int keyword, int32_t n);

// Predicates and readers.
// Some field of the list has data; some row's first or second field has data.
bool AnyDataInList(std::span<const int> fields);
bool AnyDataInRows(std::span<const AmountRow> rows);
// The field's amount is exactly 1.00, or its text is exactly "True".
bool IsYes(int field);
// The field's amount is above 0.
bool IsPositive(int field);
// Province code of the trust (field 1397 after the converter hook).
int TrustProvince();
// The mapping profile of the current client's package, from the reader's converter; the
// empty profile when there is no converter or it has none.
const MappingProfile& CurrentProfile();
// Nothing for field -1 or 0 or a field without data; else PutText or PutInt.
void PutFieldIfData(Column& column, int keyword, int field, bool asText);

// Adds the fields the primitives read of themselves, beside the fields they are given:
// the trust's province (TrustProvince, which the amounts of a Quebec trust ask).
void PrimitiveFields(FieldSet& fields);

// a + b without overflow, saturated to the int32 range.
int32_t SaturatingAdd(int32_t a, int32_t b);

}  // namespace kx

#endif
