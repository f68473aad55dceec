// Step 2 of the mapping: the trust's own Column of group 30001, with its names, the
// Column 31395 and the two trustees as sub-Columns of group 30062.
#include <span>

#include "converters/MappingProfile.h"
#include "extract/FieldAccess.h"
#include "mapping/AddressMap.h"
#include "mapping/Primitives.h"
#include "mapping/Schedules.h"
#include "model/TableMgr.h"

namespace kx {

namespace {

constexpr int kTrustKeyword = 30001;

constexpr CellRow kTrustCells[] = {
    {.keyword = kTrustKeyword, .field = 1440, .form = CellForm::NumberText, .number = 0},
    {.keyword = 30486, .field = 1443, .form = CellForm::Text},
    {.keyword = 30627, .field = 1442, .form = CellForm::Int},
};

// Further names: a Cell 30524 with the first field's text, linking a Column 30524 that
// holds the second field as its Cell 30217.
constexpr int kOtherNameKeyword = 30524;
constexpr int kOtherNameTextKeyword = 30217;
struct NamePair {
  int nameField;
  int textField;
};
constexpr NamePair kOtherNames[] = {
    {.nameField = 1444, .textField = 1445},
    {.nameField = 1446, .textField = 1447},
};

// Always written: Cell 31395 = 1 linking a Column whose Cell 31387 holds field 1423.
constexpr int kContactKeyword = 31395;
constexpr int32_t kContactNumber = 1;
constexpr int kContactTextKeyword = 31387;
constexpr int kContactTextField = 1423;

constexpr int kTrusteeKeyword = 30062;

// Two trustees, numbered 1 and 2; a trustee exists when the field of its position 2 (the
// name) has data.
constexpr int kTrusteePresencePosition = 2;

// Address map positions, with the field of each trustee; the package's profile adds the
// rest (position 7).
constexpr TrusteeRow kTrusteeMap[] = {
    {.position = 1, .keyword = 30072, .fields = {1407, 1427}},
    {.position = 2, .keyword = 30013, .fields = {1421, 1424}},
    {.position = 3, .keyword = 30035, .fields = {1415, 1435}},
    {.position = 4, .keyword = 30014, .fields = {1408, 1426}},
    {.position = 5, .keyword = 30015, .fields = {1413, 1433}},
    {.position = 6, .keyword = 30017, .fields = {1412, 1432}},
    {.position = 8, .keyword = 11035, .fields = {1418, 1437}},
    {.position = 9, .keyword = 30756, .fields = {1419, 1438}},
    {.position = 10, .keyword = 30032, .fields = {1410, 1430}},
    {.position = 11, .keyword = 116, .fields = {1409, 1429}},
};

void PutOtherName(TableMgr& table, Column& trust, const NamePair& pair) {
  if (!HasData(pair.nameField)) return;
  Column* name = table.NewColumn(kOtherNameKeyword, 0);
  PutNumberText(trust, kOtherNameKeyword, 0, pair.nameField, name);
  PutText(*name, kOtherNameTextKeyword, pair.textField);
}

void PutContact(TableMgr& table, Column& trust) {
  Column* contact = table.NewColumn(kContactKeyword, 0);
  PutNumber(trust, kContactKeyword, kContactNumber, contact);
  PutText(*contact, kContactTextKeyword, kContactTextField);
}

bool HasTrustee(int index) {
  for (const TrusteeRow& row : kTrusteeMap) {
    if (row.position == kTrusteePresencePosition) return HasData(row.fields[index]);
  }
  return false;
}

void PutTrustee(TableMgr& table, Column& trust, int index) {
  if (!HasTrustee(index)) return;
  AddressMap map;
  map.target = NewSubColumn(table, trust, kTrusteeKeyword, index + 1);
  for (const TrusteeRow& row : kTrusteeMap) map.Set(row.position, row.keyword, row.fields[index]);
  for (const TrusteeRow& row : CurrentProfile().trusteeRows)
    map.Set(row.position, row.keyword, row.fields[index]);
  WriteAddressMap(map);
}

}  // namespace

void TrustScheduleFields(const MappingProfile& profile, FieldSet& fields) {
  for (const CellRow& cell : kTrustCells) fields.Add(cell.field);
  for (const NamePair& pair : kOtherNames) {
    fields.Add(pair.nameField);
    fields.Add(pair.textField);
  }
  fields.Add(kContactTextField);
  for (std::span<const TrusteeRow> rows :
       {std::span<const TrusteeRow>(kTrusteeMap), profile.trusteeRows}) {
    for (const TrusteeRow& row : rows) fields.Add(row.fields);
  }
}

void TrustSchedule(TableMgr& table) {
  Column* trust = table.NewColumn(kTrustKeyword, 0);
  for (const CellRow& cell : kTrustCells) PutCell(*trust, cell);
  for (const NamePair& pair : kOtherNames) PutOtherName(table, *trust, pair);
  PutContact(table, *trust);
  for (int index = 0; index < kTrusteeCount; ++index) PutTrustee(table, *trust, index);
}

}  // namespace kx
