// The configurations of the seven income statements (three business, three rental and
// the farm statement) and IncomeSchedules, which runs them in that order. Regular row
// patterns are generated from their first field.
#include <array>
#include <initializer_list>

#include "mapping/IncomeStatement.h"
#include "mapping/Schedules.h"

namespace kx {

namespace {

// Builds the configurations of the income statements at compile time and feeds them to two
// consumers. LineRows expands a few segments into line rows, with LineAt laying out one row and
// Width spacing the rows; the results are gathered in kStatements with the capital sets, detail
// fields and detail forms. IncomeSchedules passes the entries to MapIncome to write a client's
// statements, while IncomeScheduleFields passes the same entries to StatementFields to collect
// field numbers. Since both loops read the one constant table, a new entry reaches both paths at
// once.
constexpr int kBusinessNumber = 1;
constexpr int kRentalNumber = 7;
constexpr int kFarmNumberField = 939;

constexpr int kAmountKeyword = 12294;
constexpr int kSecondAmountKeyword = 12725;

// Line row shapes: five consecutive fields (code, description, amount, second amount,
// fallback code); four (no description); three (no description, no fallback code).
enum class LineShape { Five, Four, Three };
struct LineSegment {
  LineShape shape;
  int first;
  int count;
};

// A member set to 0 marks a field that the shape lacks. With f = 563 a Five row takes 563 to 567;
// with f = 608 a Four row takes 608 to 611, its amount moving up to f + 1.
constexpr LineRow LineAt(LineShape shape, int f) {
  switch (shape) {
    case LineShape::Five:
      return {.code = f,
              .description = f + 1,
              .amount = f + 2,
              .secondAmount = f + 3,
              .fallbackCode = f + 4};
    case LineShape::Four:
      return {.code = f,
              .description = 0,
              .amount = f + 1,
              .secondAmount = f + 2,
              .fallbackCode = f + 3};
    case LineShape::Three: break;
  }
  // Three leaves the switch and is built here, which also gives the function a result on every
  // path. With f = 986 the row takes 986 to 988.
  return {.code = f, .description = 0, .amount = f + 1, .secondAmount = f + 2, .fallbackCode = 0};
}

// Must equal the number of fields LineAt uses for the shape: a smaller width would make
// neighbouring rows share fields, a larger one would skip some.
constexpr int Width(LineShape shape) {
  return shape == LineShape::Five ? 5 : shape == LineShape::Four ? 4 : 3;
}

// N has to be the sum of the segment counts, such as 9 + 7 = 16 for a business. Too few rows leave
// the tail at its initial value and surplus rows are dropped, both without a compile error.
template <size_t N>
constexpr std::array<LineRow, N> LineRows(std::initializer_list<LineSegment> segments) {
  std::array<LineRow, N> rows{};
  size_t next = 0;
  for (const LineSegment& segment : segments) {
    for (int r = 0; r < segment.count && next < N; ++r) {
      // The row index r restarts with each segment while next runs on, so segments of different
      // shapes end up in one gapless list.
      rows[next++] = LineAt(segment.shape, segment.first + Width(segment.shape) * r);
    }
  }
  return rows;
}

// Business lines from base b: nine rows of five fields, then seven rows of four.
constexpr std::array<LineRow, 16> BusinessLines(int b) {
  // The second segment starts at b + 45 because nine rows of five fields precede it: for b = 563
  // the lines cover 563 to 607, then 608 to 635.
  return LineRows<16>({
      {.shape = LineShape::Five, .first = b, .count = 9},
      {.shape = LineShape::Four, .first = b + 45, .count = 7},
  });
}

// The host's detail forms are written as Cell forms: its whole number as Int, its texts
// (the plain and the long text) as Text, its amount as Amount and its real of the cents
// amount as RealOfCents.
constexpr DetailRow kBusinessDetailForms[] = {
    {.keyword = 13635, .form = CellForm::Text},
    {.keyword = 14580, .form = CellForm::Text},
    {.keyword = 13616, .form = CellForm::Text},
    {.keyword = 13628, .form = CellForm::Text},
    {.keyword = 14216, .form = CellForm::Text},
    {.keyword = 13629, .form = CellForm::Text},
    {.keyword = 13621, .form = CellForm::Text},  // the long description
};
// Two entries more than the business list, 15199 and 14356, stand before the long description, so
// kFarmDetails holds 1025 and 1026 in those same places.
constexpr DetailRow kFarmDetailForms[] = {
    {.keyword = 13635, .form = CellForm::Text},
    {.keyword = 14580, .form = CellForm::Text},
    {.keyword = 13616, .form = CellForm::Text},
    {.keyword = 13628, .form = CellForm::Text},
    {.keyword = 14216, .form = CellForm::Text},
    {.keyword = 13629, .form = CellForm::Text},
    {.keyword = 15199, .form = CellForm::Text},
    {.keyword = 14356, .form = CellForm::Int},
    {.keyword = 13621, .form = CellForm::Text},  // the long description
};
constexpr DetailRow kRentalDetailForms[] = {
    {.keyword = 13635, .form = CellForm::Text},
    {.keyword = 13631, .form = CellForm::Amount},
    {.keyword = 13628, .form = CellForm::Text},
    {.keyword = 13629, .form = CellForm::Text},
    {.keyword = 13621, .form = CellForm::Text},  // the long description
    {.keyword = 13626, .form = CellForm::RealOfCents},
};

// Business 1
constexpr int kBusiness1Details[] = {641, 640, 642, 655, 656, 657, 659};
constexpr CapitalSet kBusiness1Capital{.firstClass = 644, .step = 3};
constexpr auto kBusiness1Lines = BusinessLines(563);

// Business 2
constexpr int kBusiness2Details[] = {745, 744, 746, 759, 760, 761, 763};
constexpr CapitalSet kBusiness2Capital{.firstClass = 748, .step = 3};
constexpr auto kBusiness2Lines = BusinessLines(667);

// Business 3
constexpr int kBusiness3Details[] = {849, 848, 850, 863, 864, 865, 867};
constexpr CapitalSet kBusiness3Capital{.firstClass = 852, .step = 3};
constexpr auto kBusiness3Lines = BusinessLines(771);

// Rental statements: capital rows as the package's profile describes them; six lines of
// five fields.
constexpr int kRental1Details[] = {1173, 1172, 1220, 1221, 1222, 1223};
constexpr CapitalSet kRental1Capital{.firstClass = 1205, .step = 4, .describedByPackage = true};
constexpr auto kRental1Lines = LineRows<6>({{.shape = LineShape::Five, .first = 1174, .count = 6}});

constexpr int kRental2Details[] = {1230, 1229, 1277, 1278, 1279, 1280};
// The rental statements repeat at a distance of 57 fields: the first class goes 1205, 1262, 1319.
// An owner field of 0 stays 0 and is not shifted.
constexpr CapitalSet kRental2Capital{.firstClass = 1262, .step = 4, .describedByPackage = true};
constexpr auto kRental2Lines = LineRows<6>({{.shape = LineShape::Five, .first = 1231, .count = 6}});

constexpr int kRental3Details[] = {1287, 1286, 1334, 1335, 1336, 1337};
constexpr CapitalSet kRental3Capital{.firstClass = 1319, .step = 4, .describedByPackage = true};
constexpr auto kRental3Lines = LineRows<6>({{.shape = LineShape::Five, .first = 1288, .count = 6}});

// Farm
constexpr int kFarmDetails[] = {1008, 1007, 1009, 1022, 1023, 1024, 1025, 1026, 1027};
constexpr CapitalSet kFarmCapital{.firstClass = 1011, .step = 3};
// The segments join without a gap: ten rows of four end at 985, five rows of three run from 986 to
// 1000, and the last row takes 1001 to 1004.
constexpr auto kFarmLines = LineRows<16>({
    {.shape = LineShape::Four, .first = 946, .count = 10},
    {.shape = LineShape::Three, .first = 986, .count = 5},
    {.shape = LineShape::Four, .first = 1001, .count = 1},
});

// Detail fields and forms correspond by position, so their lengths must agree. These checks look
// at the first business and the first rental only; the lists of the second and third must be kept
// at seven and six entries by hand.
static_assert(std::size(kBusiness1Details) == std::size(kBusinessDetailForms));
static_assert(std::size(kRental1Details) == std::size(kRentalDetailForms));
static_assert(std::size(kFarmDetails) == std::size(kFarmDetailForms));

// The order of the entries is the order in which the statements are written. Rentals set no amount
// fields or keywords, and the farm sets only the first two amount fields and one keyword. The farm
// also names a field for its schedule number where the others give a constant.
constexpr IncomeStatement kStatements[] = {
    {.name = "Business1",
     .scheduleNumber = kBusinessNumber,
     .ownerFields = {561, 556, 557, 559, 558},
     .amountFields = {637, 638, 639},
     .amountKeywords = {kAmountKeyword, kSecondAmountKeyword},
     .capital = kBusiness1Capital,
     .detailFields = kBusiness1Details,
     .detailForms = kBusinessDetailForms,
     .lines = kBusiness1Lines},
    {.name = "Business2",
     .scheduleNumber = kBusinessNumber,
     .ownerFields = {665, 660, 661, 663, 662},
     .amountFields = {741, 742, 743},
     .amountKeywords = {kAmountKeyword, kSecondAmountKeyword},
     .capital = kBusiness2Capital,
     .detailFields = kBusiness2Details,
     .detailForms = kBusinessDetailForms,
     .lines = kBusiness2Lines},
    {.name = "Business3",
     .scheduleNumber = kBusinessNumber,
     .ownerFields = {769, 764, 765, 767, 766},
     .amountFields = {845, 846, 847},
     .amountKeywords = {kAmountKeyword, kSecondAmountKeyword},
     .capital = kBusiness3Capital,
     .detailFields = kBusiness3Details,
     .detailForms = kBusinessDetailForms,
     .lines = kBusiness3Lines},
    {.name = "Rental1",
     .scheduleNumber = kRentalNumber,
     .ownerFields = {1171, 0, 1167, 1169, 1168},
     .capital = kRental1Capital,
     .detailFields = kRental1Details,
     .detailForms = kRentalDetailForms,
     .lines = kRental1Lines},
    {.name = "Rental2",
     .scheduleNumber = kRentalNumber,
     .ownerFields = {1228, 0, 1224, 1226, 1225},
     .capital = kRental2Capital,
     .detailFields = kRental2Details,
     .detailForms = kRentalDetailForms,
     .lines = kRental2Lines},
    {.name = "Rental3",
     .scheduleNumber = kRentalNumber,
     .ownerFields = {1285, 0, 1281, 1283, 1282},
     .capital = kRental3Capital,
     .detailFields = kRental3Details,
     .detailForms = kRentalDetailForms,
     .lines = kRental3Lines},
    {.name = "Farm",
     .scheduleNumberField = kFarmNumberField,
     .ownerFields = {945, 940, 941, 943, 942},
     .amountFields = {1005, 1006, 0},
     .amountKeywords = {kAmountKeyword, 0},
     .capital = kFarmCapital,
     .detailFields = kFarmDetails,
     .detailForms = kFarmDetailForms,
     .lines = kFarmLines},
};

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run.
std::span<const IncomeStatement> IncomeStatementTables() { return kStatements; }

// The profile is needed here because the fields to collect can depend on the package; each
// statement adds to the same set.
void IncomeScheduleFields(const MappingProfile& profile, FieldSet& fields) {
  for (const IncomeStatement& statement : kStatements) StatementFields(statement, profile, fields);
}

void IncomeSchedules(TableMgr& table) {
  for (const IncomeStatement& statement : kStatements) MapIncome(table, statement);
}

}  // namespace kx
