// Steps 5 and 6 of the mapping: the five line tables of group 30132, each a list of
// Cells of one keyword with a first and a second amount per line, and the donations of
// group 30268.
#include <array>

#include "extract/FieldAccess.h"
#include "mapping/Primitives.h"
#include "mapping/Schedules.h"
#include "model/TableMgr.h"

namespace kx {

namespace {

constexpr int kLineTableKeyword = 30132;

// N rows (first − r, second − r, data + dataStep × r) for r = 0 to N − 1: the tables run
// down a block of fields, their line numbers rising or falling with them.
template <size_t N>
constexpr std::array<AmountRow, N> FallingRows(int first, int second, int data, int dataStep) {
  std::array<AmountRow, N> rows{};
  for (size_t r = 0; r < N; ++r) {
    const int down = static_cast<int>(r);
    rows[r] = {.first = first - down, .second = second - down, .data = data + dataStep * down};
  }
  return rows;
}

constexpr auto kTableLineA = FallingRows<7>(874, 881, 1, 1);
constexpr AmountRow kTableLineB[] = {
    {.first = 890, .second = 899, .data = 45},
    {.first = 889, .second = 898, .data = 44},
    {.first = 888, .second = 897, .data = 18},
    {.first = 887, .second = 896, .data = 17},
    {.first = 886, .second = 895, .data = 16},
    {.first = 885, .second = 894, .data = 6},
    {.first = 884, .second = 893, .data = 4},
    {.first = 883, .second = 892, .data = 2},
    {.first = 882, .second = 891, .data = 1},
};
constexpr auto kTableLineC = FallingRows<20>(1106, 1126, 33, -1);
constexpr auto kTableLineDFirst = FallingRows<20>(1066, 1086, 33, -1);
constexpr auto kTableLineDSecond = FallingRows<20>(1146, 1166, 33, -1);

struct LineTable {
  int32_t instance;
  int keyword;
  std::span<const AmountRow> rows;
};

constexpr LineTable kLineTables[] = {
    {.instance = 6, .keyword = 30378, .rows = kTableLineA},
    {.instance = 2, .keyword = 30133, .rows = kTableLineB},
    {.instance = 1, .keyword = 30134, .rows = kTableLineC},
    {.instance = 8, .keyword = 30240, .rows = kTableLineDFirst},
    {.instance = 3, .keyword = 30240, .rows = kTableLineDSecond},
};

// Donations: first and second amount of each of five lines, data = line number.
constexpr int kDonationKeyword = 30268;
constexpr int32_t kDonationInstance = 1;
constexpr int kDonationAmountKeyword = 30272;
constexpr AmountRow kDonations[] = {
    {.first = 933, .second = 938, .data = 1},
    {.first = 932, .second = 937, .data = 2},
    {.first = 931, .second = 936, .data = 3},
    {.first = 930, .second = 935, .data = 4},
    {.first = 929, .second = 934, .data = 5},
};

bool AnyFirstAmount(std::span<const AmountRow> rows) {
  for (const AmountRow& row : rows) {
    if (HasData(row.first)) return true;
  }
  return false;
}

}  // namespace

void LineTables(TableMgr& table) {
  for (const LineTable& lines : kLineTables) {
    if (!AnyDataInRows(lines.rows)) continue;
    Column* column = table.NewColumn(kLineTableKeyword, lines.instance);
    PutNumber(*column, kLineTableKeyword, lines.instance);
    PutAmountRows(*column, lines.keyword, lines.rows);
  }
}

void LineTableFields(FieldSet& fields) {
  for (const LineTable& lines : kLineTables) {
    for (const AmountRow& row : lines.rows) {
      fields.Add(row.first);
      fields.Add(row.second);
    }
  }
  for (const AmountRow& row : kDonations) {
    fields.Add(row.first);
    fields.Add(row.second);
  }
}

// Only the first amounts decide whether there are donations.
void Donations(TableMgr& table) {
  if (!AnyFirstAmount(kDonations)) return;
  Column* column = table.NewColumn(kDonationKeyword, kDonationInstance);
  PutNumber(*column, kDonationKeyword, kDonationInstance);
  for (const AmountRow& row : kDonations) {
    PutAmounts(
        *column, kDonationAmountKeyword, FieldAmount(row.first), FieldAmount(row.second), row.data);
  }
}

}  // namespace kx
