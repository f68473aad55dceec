// Step 3 of the mapping: one Column of group 30138 for every beneficiary block (fields
// 37 x i + 1 to 37 x i + 37) that holds a beneficiary, with its kind, name, address and
// allocation share. How a share not in units is given comes from the package's profile.
#include "converters/BeneficiaryBlocks.h"
#include "converters/MappingProfile.h"
#include "extract/FieldAccess.h"
#include "mapping/AddressMap.h"
#include "mapping/Primitives.h"
#include "mapping/Schedules.h"
#include "model/TableMgr.h"

namespace kx {

namespace {

// Offsets within a block.
enum Offset : int {
  TYPE = 1,
  GIVEN_NAME = 2,
  SECOND_NAME = 3,
  RESIDENCE = 5,
  NAME = 7,
  INDIVIDUAL_ID = 8,
  TRUST_ID = 9,
  ORGANISATION_NAME = 10,
  ORGANISATION_ID = 11,
  BUSINESS_ID = 12,
  PROVINCE = 24,
  SHARE_KIND = 25,
  SHARE_UNITS = 26,
  SHARE_RATE = 27,
  SHARE_METHOD = 36,
};

// The offsets a beneficiary reads by name rather than through its tables (the address
// rows and the profile's share give the rest).
constexpr int kOffsetsRead[] = {TYPE,
                                GIVEN_NAME,
                                SECOND_NAME,
                                RESIDENCE,
                                NAME,
                                INDIVIDUAL_ID,
                                TRUST_ID,
                                ORGANISATION_NAME,
                                ORGANISATION_ID,
                                BUSINESS_ID,
                                PROVINCE,
                                SHARE_KIND,
                                SHARE_RATE,
                                SHARE_METHOD};

constexpr int BENEFICIARY_KEYWORD = 30138;

// Beneficiary types (value of Cell 30138) from field 1; 4 depends on field 12.
struct TypeRow {
  int source;
  int type;
};
constexpr TypeRow kTypes[] = {
    {.source = 2, .type = 1},
    {.source = 3, .type = 5},
    {.source = 5, .type = 10},
};
constexpr int TYPE_OTHER = 7;
constexpr int TYPE_INDIVIDUAL = 1;
constexpr int TYPE_SOURCE_BUSINESS = 4;
constexpr int TYPE_BUSINESS_WITH_ID = 6;
constexpr int TYPE_BUSINESS = 9;
constexpr int TYPE_TRUST = 5;

// Name Columns of the two branches.
constexpr int INDIVIDUAL_NAME_KEYWORD = 30139;
constexpr int INDIVIDUAL_GIVEN_NAME_KEYWORD = 30217;
constexpr int INDIVIDUAL_ID_KEYWORD = 30141;
constexpr int ORGANISATION_NAME_KEYWORD = 30218;
constexpr int BUSINESS_ID_KEYWORD = 30887;
constexpr int TRUST_ID_KEYWORD = 30143;
constexpr int ORGANISATION_ID_KEYWORD = 30219;

constexpr AddressRow kAddress[] = {
    {.position = 2, .keyword = 30013, .field = 21},
    {.position = 4, .keyword = 30014, .field = 20},
    {.position = 5, .keyword = 30015, .field = PROVINCE},
    {.position = 6, .keyword = 30017, .field = 23},
};

// Cells of every beneficiary after the name part.
constexpr int PROVINCE_KEYWORD = 30382;
constexpr int TYPE_SOURCE_KEYWORD = 30595;
constexpr int RESIDENCE_KEYWORD = 30110;

// Share Column and its Cells.
constexpr int SHARE_KEYWORD = 30264;
constexpr int32_t SHARE_INSTANCE = 1;
constexpr int SHARE_METHOD_KEYWORD = 30221;
constexpr int32_t METHOD_UNITS = 2;
constexpr int32_t METHOD_RATE = 1;
constexpr int SHARE_UNITS_KEYWORD = 30263;
constexpr int SHARE_RATE_KEYWORD = 30226;
constexpr double PERCENT = 100.0;

// The source fields of one block.
struct Block {
  int block;
  int operator()(int offset) const { return BeneficiaryField(block, offset); }
};

int WholeUnits(int field) { return RawFieldAmount(field) / CENTS_PER_UNIT; }

int BeneficiaryType(const Block& f) {
  const int source = FieldInt(f(TYPE));
  if (source == TYPE_SOURCE_BUSINESS) {
    return HasData(f(BUSINESS_ID)) ? TYPE_BUSINESS_WITH_ID : TYPE_BUSINESS;
  }
  for (const TypeRow& row : kTypes) {
    if (row.source == source) return row.type;
  }
  return TYPE_OTHER;
}

// Share code of field 25 in whole units: 0 gives 3, 1 gives 2, anything else 1.
int32_t ShareCode(const Block& f) {
  switch (WholeUnits(f(SHARE_KIND))) {
    case 0: return 3;
    case 1: return 2;
    default: return 1;
  }
}

void PutAddress(Column* target, const Block& f) {
  WriteAddressMap(AddressMap::From(target, kAddress, BeneficiaryField(f.block, 0)));
}

void PutIndividualName(TableMgr& table, Column& beneficiary, const Block& f) {
  Column* name = table.NewColumn(INDIVIDUAL_NAME_KEYWORD, 0);
  PutText(beneficiary, INDIVIDUAL_NAME_KEYWORD, f(NAME), name);
  if (HasData(f(SECOND_NAME))) {
    PutTextPair(*name, INDIVIDUAL_GIVEN_NAME_KEYWORD, f(GIVEN_NAME), f(SECOND_NAME));
  } else {
    PutText(*name, INDIVIDUAL_GIVEN_NAME_KEYWORD, f(GIVEN_NAME));
  }
  PutText(*name, INDIVIDUAL_ID_KEYWORD, f(INDIVIDUAL_ID));
  PutAddress(name, f);
}

void PutOrganisationName(TableMgr& table, Column& beneficiary, const Block& f, int type) {
  Column* name = table.NewColumn(ORGANISATION_NAME_KEYWORD, 0);
  PutText(beneficiary, ORGANISATION_NAME_KEYWORD, f(ORGANISATION_NAME), name);
  PutAddress(name, f);
  if (type == TYPE_BUSINESS_WITH_ID) PutText(beneficiary, BUSINESS_ID_KEYWORD, f(BUSINESS_ID));
  if (type == TYPE_TRUST) PutText(beneficiary, TRUST_ID_KEYWORD, f(TRUST_ID));
  PutText(beneficiary, ORGANISATION_ID_KEYWORD, f(ORGANISATION_ID));
}

void PutUnitsShare(Column& share, const Block& f) {
  PutNumber(share, SHARE_METHOD_KEYWORD, METHOD_UNITS);
  PutIntData(share, SHARE_UNITS_KEYWORD, f(SHARE_UNITS), ShareCode(f));
}

// part / base in single precision, then as a percentage; a zero base is not guarded and
// gives an infinite or not-a-number rate, which the image shows as empty.
float RatioOfParts(int partField, int baseField) {
  const float quotient =
      static_cast<float>(RawFieldAmount(partField)) / static_cast<float>(RawFieldAmount(baseField));
  return static_cast<float>(static_cast<double>(quotient) * PERCENT);
}

void PutRateShare(Column& share, const Block& f, const ShareRule& rule) {
  PutNumber(share, SHARE_METHOD_KEYWORD, METHOD_RATE);
  switch (rule.rate) {
    case ShareRate::OfRateField:
      PutReal(share,
              SHARE_RATE_KEYWORD,
              static_cast<float>(RawFieldAmount(f(SHARE_RATE))) / rule.rateScale,
              ShareCode(f));
      break;
    case ShareRate::PartsOfBases:
      for (const SharePart& part : rule.parts)
        PutReal(share, SHARE_RATE_KEYWORD, RatioOfParts(f(part.part), f(part.base)), part.data);
      break;
    case ShareRate::None: break;
  }
}

void PutShareByRule(Column& share, const Block& f, const ShareRule& rule) {
  if (rule.rate == ShareRate::None) return;
  const int method = WholeUnits(f(SHARE_METHOD));
  if (method == rule.unitsMethod) {
    PutUnitsShare(share, f);
  } else if (rule.rateMethod == EVERY_OTHER_METHOD || method == rule.rateMethod) {
    PutRateShare(share, f, rule);
  }
}

void PutShare(TableMgr& table, Column& beneficiary, const Block& f) {
  if (!AnyData(f(SHARE_KIND), f(SHARE_RATE), f(SHARE_METHOD), FIELD_LIST_END)) return;
  Column* share = NewSubColumn(table, beneficiary, SHARE_KEYWORD, SHARE_INSTANCE);
  PutShareByRule(*share, f, CurrentProfile().share);
}

void PutBeneficiary(TableMgr& table, const Block& f) {
  if (!AnyData(f(NAME), f(ORGANISATION_NAME), FIELD_LIST_END)) return;
  const int type = BeneficiaryType(f);
  Column* beneficiary = table.NewColumn(BENEFICIARY_KEYWORD, 0);
  PutNumber(*beneficiary, BENEFICIARY_KEYWORD, type);
  if (type == TYPE_INDIVIDUAL || type == TYPE_OTHER) {
    PutIndividualName(table, *beneficiary, f);
  } else {
    PutOrganisationName(table, *beneficiary, f, type);
  }
  PutInt(*beneficiary, PROVINCE_KEYWORD, f(PROVINCE));
  PutInt(*beneficiary, TYPE_SOURCE_KEYWORD, f(TYPE));
  PutShare(table, *beneficiary, f);
  if (HasData(f(RESIDENCE))) PutInt(*beneficiary, RESIDENCE_KEYWORD, f(RESIDENCE));
}

}  // namespace

void BeneficiaryFields(const MappingProfile& profile, FieldSet& fields) {
  const ShareRule& share = profile.share;
  for (int block = 0; block < BENEFICIARY_BLOCK_COUNT; ++block) {
    const Block f{block};
    for (int offset : kOffsetsRead) fields.Add(f(offset));
    for (const AddressRow& row : kAddress) fields.Add(f(row.field));
    if (share.rate != ShareRate::None) fields.Add(f(SHARE_UNITS));
    if (share.rate != ShareRate::PartsOfBases) continue;
    for (const SharePart& part : share.parts) {
      fields.Add(f(part.part));
      fields.Add(f(part.base));
    }
  }
}

void Beneficiaries(TableMgr& table) {
  for (int block = 0; block < BENEFICIARY_BLOCK_COUNT; ++block) PutBeneficiary(table, Block{block});
}

}  // namespace kx
