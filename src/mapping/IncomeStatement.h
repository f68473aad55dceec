// The income statements of a trust: three business, three rental and one farm statement.
// All seven take the same shape in the host model (a Column of group 12002 with an
// owner, amounts, details, capital rows and income or expense lines); each is a
// configuration table of source fields and keywords that one algorithm, MapIncome, runs.
// The configurations are constant data; MapIncome writes only into the TableMgr given.
#ifndef KX_MAPPING_INCOMESTATEMENT_H
#define KX_MAPPING_INCOMESTATEMENT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "extract/FieldSet.h"
#include "mapping/Primitives.h"

namespace kx {

class TableMgr;
struct MappingProfile;

constexpr int kOwnerFields = 5;

// A detail: its keyword and the form of its Cell; the field comes from the statement.
struct DetailRow {
  int keyword;
  CellForm form;
};

// Capital row: class field, rate field, description field.
struct CapitalRow {
  int classField;
  int rateField;
  int descriptionField;
};

// The capital rows of a statement: kCapitalRows rows from the first class field, `step`
// fields apart, each rate after its class and each description just before it. The
// rental statements take the place and keyword of their descriptions from the package's
// profile instead, which may also give them no capital rows.
constexpr int kCapitalRows = 4;
struct CapitalSet {
  int firstClass = 0;  // 0: no capital rows
  int step = 0;
  bool describedByPackage = false;
};

// The rows a statement writes for a package, and the keyword of their descriptions.
struct CapitalRows {
  int descriptionKeyword = 0;
  size_t count = 0;
  std::array<CapitalRow, kCapitalRows> rows{};
  std::span<const CapitalRow> Rows() const { return {rows.data(), count}; }
};

// Income or expense line: code field, description field, amount field, second amount
// field, fallback code field (0 = none).
struct LineRow {
  int code;
  int description;
  int amount;
  int secondAmount;
  int fallbackCode;
};

struct IncomeStatement {
  const char* name = "";
  int scheduleNumber = 0;       // value and instance of the Cell 12002 ...
  int scheduleNumberField = 0;  // ... or, when not 0, the whole-number value of this field
  std::array<int, kOwnerFields> ownerFields = {};  // 0 = none
  std::array<int, 3> amountFields = {};            // p0, p1, p2 (0 = none)
  std::array<int, 2> amountKeywords = {};          // k0 for p0/p1, k1 for p2 (0 = none)
  CapitalSet capital = {};
  std::span<const int> detailFields = {};  // the first is the presence field
  std::span<const DetailRow> detailForms = {};
  std::span<const LineRow> lines = {};
};

// The seven statements in the order the mapping runs them.
std::span<const IncomeStatement> IncomeStatementTables();

// The capital rows of a statement for the package of the profile.
CapitalRows CapitalRowsOf(const IncomeStatement& statement, const MappingProfile& profile);

// Writes one statement; nothing when its presence field has no data.
void MapIncome(TableMgr& table, const IncomeStatement& statement);
// Adds the fields MapIncome may read of the statement for the profile's package.
void StatementFields(const IncomeStatement& statement, const MappingProfile& profile,
                     FieldSet& fields);

// The host line code of a source code text (-45 for an empty or non-numeric text).
int32_t LineCode(const char* text);
// The amount in cents of a field whose text is purely numeric, else 0.
int32_t NumericAmount(int field);

}  // namespace kx

#endif
