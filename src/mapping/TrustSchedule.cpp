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

constexpr int TRUST_KEYWORD = 30001;

struct TrustCell {
  enum class Put { NumberText, Text, Int } put;
  int keyword;
  int field;
};

constexpr TrustCell kTrustCells[] = {
    {TrustCell::Put::NumberText, TRUST_KEYWORD, 1440},
    {TrustCell::Put::Text, 30486, 1443},
    {TrustCell::Put::Int, 30627, 1442},
};

// Further names: a Cell 30524 with the first field's text, linking a Column 30524 that
// holds the second field as its Cell 30217.
constexpr int OTHER_NAME_KEYWORD = 30524;
constexpr int OTHER_NAME_TEXT_KEYWORD = 30217;
struct NamePair {
  int nameField;
  int textField;
};
constexpr NamePair kOtherNames[] = {{1444, 1445}, {1446, 1447}};

// Always written: Cell 31395 = 1 linking a Column whose Cell 31387 holds field 1423.
constexpr int CONTACT_KEYWORD = 31395;
constexpr int32_t CONTACT_NUMBER = 1;
constexpr int CONTACT_TEXT_KEYWORD = 31387;
constexpr int CONTACT_TEXT_FIELD = 1423;

constexpr int TRUSTEE_KEYWORD = 30062;

// Two trustees, numbered 1 and 2; a trustee exists when the field of its position 2 (the
// name) has data.
constexpr int TRUSTEE_PRESENCE_POSITION = 2;

// Address map positions, with the field of each trustee; the package's profile adds the
// rest (position 7).
constexpr TrusteeRow kTrusteeMap[] = {
    {1, 30072, {1407, 1427}}, {2, 30013, {1421, 1424}}, {3, 30035, {1415, 1435}},
    {4, 30014, {1408, 1426}}, {5, 30015, {1413, 1433}}, {6, 30017, {1412, 1432}},
    {8, 11035, {1418, 1437}}, {9, 30756, {1419, 1438}}, {10, 30032, {1410, 1430}},
    {11, 116, {1409, 1429}},
};

void PutTrustCell(Column& trust, const TrustCell& cell) {
  switch (cell.put) {
    case TrustCell::Put::NumberText:
      PutNumberText(trust, cell.keyword, 0, cell.field);
      break;
    case TrustCell::Put::Text:
      PutText(trust, cell.keyword, cell.field);
      break;
    case TrustCell::Put::Int:
      PutInt(trust, cell.keyword, cell.field);
      break;
  }
}

void PutOtherName(TableMgr& table, Column& trust, const NamePair& pair) {
  if (!HasData(pair.nameField)) return;
  Column* name = table.NewColumn(OTHER_NAME_KEYWORD, 0);
  PutNumberText(trust, OTHER_NAME_KEYWORD, 0, pair.nameField, name);
  PutText(*name, OTHER_NAME_TEXT_KEYWORD, pair.textField);
}

void PutContact(TableMgr& table, Column& trust) {
  Column* contact = table.NewColumn(CONTACT_KEYWORD, 0);
  PutNumber(trust, CONTACT_KEYWORD, CONTACT_NUMBER, contact);
  PutText(*contact, CONTACT_TEXT_KEYWORD, CONTACT_TEXT_FIELD);
}

bool HasTrustee(int index) {
  for (const TrusteeRow& row : kTrusteeMap) {
    if (row.position == TRUSTEE_PRESENCE_POSITION) return HasData(row.fields[index]);
  }
  return false;
}

void PutTrustee(TableMgr& table, Column& trust, int index) {
  if (!HasTrustee(index)) return;
  AddressMap map;
  map.target = NewSubColumn(table, trust, TRUSTEE_KEYWORD, index + 1);
  for (const TrusteeRow& row : kTrusteeMap) map.Set(row.position, row.keyword, row.fields[index]);
  for (const TrusteeRow& row : CurrentProfile().trusteeRows)
    map.Set(row.position, row.keyword, row.fields[index]);
  WriteAddressMap(map);
}

}  // namespace

void TrustSchedule(TableMgr& table) {
  Column* trust = table.NewColumn(TRUST_KEYWORD, 0);
  for (const TrustCell& cell : kTrustCells) PutTrustCell(*trust, cell);
  for (const NamePair& pair : kOtherNames) PutOtherName(table, *trust, pair);
  PutContact(table, *trust);
  for (int index = 0; index < TRUSTEE_COUNT; ++index) PutTrustee(table, *trust, index);
}

}  // namespace kx
