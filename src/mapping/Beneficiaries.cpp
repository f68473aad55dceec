// Step 3 of the mapping: one Column of group 30138 for every beneficiary block (fields
// 37 x i + 1 to 37 x i + 37) that holds a beneficiary, with its kind, name, address and
// allocation share. How a share not in units is given comes from the package's profile.
#include "base/Numbers.h"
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
  kType = 1,
  kGivenName = 2,
  kSecondName = 3,
  kResidence = 5,
  kName = 7,
  kIndividualId = 8,
  kTrustId = 9,
  kOrganisationName = 10,
  kOrganisationId = 11,
  kBusinessId = 12,
  kProvince = 24,
  kShareKind = 25,
  kShareUnits = 26,
  kShareRate = 27,
  kShareMethod = 36,
};

// The offsets a beneficiary reads by name rather than through its tables (the address
// rows and the profile's share give the rest).
constexpr int kOffsetsRead[] = {kType,
                                kGivenName,
                                kSecondName,
                                kResidence,
                                kName,
                                kIndividualId,
                                kTrustId,
                                kOrganisationName,
                                kOrganisationId,
                                kBusinessId,
                                kProvince,
                                kShareKind,
                                kShareRate,
                                kShareMethod};

constexpr int kBeneficiaryKeyword = 30138;

// Beneficiary types (value of Cell 30138) from field 1; 4 depends on field 12.
struct TypeRow {
  int source;
  int type;
};
// Source 4 is missing here because BeneficiaryType settles it before the table is searched. A
// source without a row, an empty field 1 included, ends as type 7.
constexpr TypeRow kTypes[] = {
    {.source = 2, .type = 1},
    {.source = 3, .type = 5},
    {.source = 5, .type = 10},
};
constexpr int kTypeOther = 7;
constexpr int kTypeIndividual = 1;
constexpr int kTypeSourceBusiness = 4;
constexpr int kTypeBusinessWithId = 6;
constexpr int kTypeBusiness = 9;
constexpr int kTypeTrust = 5;

// Name Columns of the two branches.
constexpr int kIndividualNameKeyword = 30139;
constexpr int kIndividualGivenNameKeyword = 30217;
constexpr int kIndividualIdKeyword = 30141;
constexpr int kOrganisationNameKeyword = 30218;
constexpr int kBusinessIdKeyword = 30887;
constexpr int kTrustIdKeyword = 30143;
constexpr int kOrganisationIdKeyword = 30219;

constexpr AddressRow kAddress[] = {
    {.position = 2, .keyword = 30013, .field = 21},
    {.position = 4, .keyword = 30014, .field = 20},
    {.position = 5, .keyword = 30015, .field = kProvince},
    {.position = 6, .keyword = 30017, .field = 23},
};

// Cells of every beneficiary after the name part.
constexpr int kProvinceKeyword = 30382;
constexpr int kTypeSourceKeyword = 30595;
constexpr int kResidenceKeyword = 30110;

// Share Column and its Cells.
constexpr int kShareKeyword = 30264;
constexpr int32_t kShareInstance = 1;
constexpr int kShareMethodKeyword = 30221;
constexpr int32_t kMethodUnits = 2;
constexpr int32_t kMethodRate = 1;
constexpr int kShareUnitsKeyword = 30263;
constexpr int kShareRateKeyword = 30226;
constexpr double kPercent = 100.0;

// The source fields of one block.
struct Block {
  int block;
  // Turns an offset into a field number of the whole client: block 14 with offset 7 gives 37 x 14
  // + 7 = 525.
  int operator()(int offset) const { return BeneficiaryField(block, offset); }
};

// The raw amount is in cents and the integer division drops them, so "1" and "1.00" both give 1,
// and 1.75 would give 1 as well. Codes are compared in this form.
int WholeUnits(int field) { return RawFieldAmount(field) / kCentsPerUnit; }

int BeneficiaryType(const Block& f) {
  const int source = FieldInt(f(kType));
  if (source == kTypeSourceBusiness) {
    // Data in field 12 alone separates the two business types: with it the type is 6, without it
    // 9. PutOrganisationName later writes that field only for type 6.
    return HasData(f(kBusinessId)) ? kTypeBusinessWithId : kTypeBusiness;
  }
  for (const TypeRow& row : kTypes) {
    if (row.source == source) return row.type;
  }
  return kTypeOther;
}

// Share code of field 25 in whole units: 0 gives 3, 1 gives 2, anything else 1.
int32_t ShareCode(const Block& f) {
  // An empty field 25 reads as 0 and so gives 3, the same as a written 0.
  switch (WholeUnits(f(kShareKind))) {
    case 0: return 3;
    case 1: return 2;
    default: return 1;
  }
}

void PutAddress(Column* target, const Block& f) {
  // The fields in kAddress are offsets within a block, so the block's offset 0 serves as the base.
  // For block 2 the base is 74, and the row with field 20 reads field 94.
  WriteAddressMap(AddressMap::From(target, kAddress, BeneficiaryField(f.block, 0)));
}

void PutIndividualName(TableMgr& table, Column& beneficiary, const Block& f) {
  // The Cell for field 7 goes into the beneficiary and links this Column, which takes the given
  // names, the identifier and the address. The Column is therefore made before the Cell that
  // refers to it.
  Column* name = table.NewColumn(kIndividualNameKeyword, 0);
  PutText(beneficiary, kIndividualNameKeyword, f(kName), name);
  // The two-part form is used only when there is a second name: "John" and "Q" become "John Q.",
  // while "John" alone goes through as plain text.
  if (HasData(f(kSecondName))) {
    PutTextPair(*name, kIndividualGivenNameKeyword, f(kGivenName), f(kSecondName));
  } else {
    PutText(*name, kIndividualGivenNameKeyword, f(kGivenName));
  }
  PutText(*name, kIndividualIdKeyword, f(kIndividualId));
  PutAddress(name, f);
}

void PutOrganisationName(TableMgr& table, Column& beneficiary, const Block& f, int type) {
  Column* name = table.NewColumn(kOrganisationNameKeyword, 0);
  PutText(beneficiary, kOrganisationNameKeyword, f(kOrganisationName), name);
  PutAddress(name, f);
  // Both identifiers go into the beneficiary itself, not into the name Column, and each depends on
  // the type: a trust number present in a block of type 10 is not written. Field 11 below has no
  // such condition.
  if (type == kTypeBusinessWithId) PutText(beneficiary, kBusinessIdKeyword, f(kBusinessId));
  if (type == kTypeTrust) PutText(beneficiary, kTrustIdKeyword, f(kTrustId));
  PutText(beneficiary, kOrganisationIdKeyword, f(kOrganisationId));
}

void PutUnitsShare(Column& share, const Block& f) {
  PutNumber(share, kShareMethodKeyword, kMethodUnits);
  // The share code travels as the data of the units Cell: 40 units with a field 25 of 1 give value
  // 40 and data 2.
  PutIntData(share, kShareUnitsKeyword, f(kShareUnits), ShareCode(f));
}

// part / base in single precision, then as a percentage; a zero base is not guarded and
// gives an infinite or not-a-number rate, which the image shows as empty.
float RatioOfParts(int partField, int baseField) {
  // Both amounts are in cents, so the scale cancels out. The quotient is held as a float before
  // the multiplication in double, and that rounding shows in the result: 1 / 3 gives 33.333336,
  // where an exact third times 100 would round to 33.333332. Merging the two steps changes stored
  // values.
  const float quotient =
      static_cast<float>(RawFieldAmount(partField)) / static_cast<float>(RawFieldAmount(baseField));
  return static_cast<float>(static_cast<double>(quotient) * kPercent);
}

void PutRateShare(Column& share, const Block& f, const ShareRule& rule) {
  PutNumber(share, kShareMethodKeyword, kMethodRate);
  switch (rule.rate) {
    case ShareRate::OfRateField:
      // The raw amount is in cents before it is divided by the profile's scale: a field of 0.5 is
      // 50, and a scale of 1000000 makes it 0.00005.
      PutReal(share,
              kShareRateKeyword,
              static_cast<float>(RawFieldAmount(f(kShareRate))) / rule.rateScale,
              ShareCode(f));
      break;
    case ShareRate::PartsOfBases:
      // Each part gets a rate Cell of its own under the same keyword, told apart by the data
      // number from the profile, not by the share code.
      for (const SharePart& part : rule.parts)
        PutReal(share, kShareRateKeyword, RatioOfParts(f(part.part), f(part.base)), part.data);
      break;
    case ShareRate::None: break;
  }
}

void PutShareByRule(Column& share, const Block& f, const ShareRule& rule) {
  if (rule.rate == ShareRate::None) return;
  const int method = WholeUnits(f(kShareMethod));
  // The units method is tested first, so a profile whose rate takes every other method still
  // shares by units for this one. A method that matches neither writes nothing and leaves the
  // share Column empty.
  if (method == rule.unitsMethod) {
    PutUnitsShare(share, f);
  } else if (rule.rateMethod == kEveryOtherMethod || method == rule.rateMethod) {
    PutRateShare(share, f, rule);
  }
}

void PutShare(TableMgr& table, Column& beneficiary, const Block& f) {
  // Any one of these three fields brings about a share Column, made before the rule is looked at.
  // It therefore exists even when the rule then writes no Cell into it.
  if (!AnyData(f(kShareKind), f(kShareRate), f(kShareMethod), kFieldListEnd)) return;
  Column* share = NewSubColumn(table, beneficiary, kShareKeyword, kShareInstance);
  PutShareByRule(*share, f, CurrentProfile().share);
}

void PutBeneficiary(TableMgr& table, const Block& f) {
  // A block counts as a beneficiary only through field 7 or field 10. A type, a given name or an
  // address alone leaves no trace in the table.
  if (!AnyData(f(kName), f(kOrganisationName), kFieldListEnd)) return;
  const int type = BeneficiaryType(f);
  Column* beneficiary = table.NewColumn(kBeneficiaryKeyword, 0);
  PutNumber(*beneficiary, kBeneficiaryKeyword, type);
  // The type picks the branch, not the name field that is filled. Types 1 and 7 read field 7 as
  // the name, and all others read field 10.
  if (type == kTypeIndividual || type == kTypeOther) {
    PutIndividualName(table, *beneficiary, f);
  } else {
    PutOrganisationName(table, *beneficiary, f, type);
  }
  // Province and source type are written without a data test, so an empty field 1 still gives a
  // Cell with 0. The residence Cell below appears only when its field has data.
  PutInt(*beneficiary, kProvinceKeyword, f(kProvince));
  PutInt(*beneficiary, kTypeSourceKeyword, f(kType));
  PutShare(table, *beneficiary, f);
  if (HasData(f(kResidence))) PutInt(*beneficiary, kResidenceKeyword, f(kResidence));
}

}  // namespace

// Declares what PutBeneficiary and its helpers may read for the given profile, for every block.
// The two must change together: FieldsRead_test compares this list with the reads really made, and
// fails on a field that is read but not declared as well as on one declared but never read.
void BeneficiaryFields(const MappingProfile& profile, FieldSet& fields) {
  const ShareRule& share = profile.share;
  for (int block = 0; block < kBeneficiaryBlockCount; ++block) {
    const Block f{block};
    for (int offset : kOffsetsRead) fields.Add(f(offset));
    for (const AddressRow& row : kAddress) fields.Add(f(row.field));
    // PutShareByRule returns before it reaches the units when the profile has no rate rule, so
    // field 26 counts as read only for the other rules.
    if (share.rate != ShareRate::None) fields.Add(f(kShareUnits));
    // Only this rule reads the parts and bases, as the switch in PutRateShare shows. The offsets
    // come from the profile, so a new pair there is declared here without further change.
    if (share.rate != ShareRate::PartsOfBases) continue;
    for (const SharePart& part : share.parts) {
      fields.Add(f(part.part));
      fields.Add(f(part.base));
    }
  }
}

void Beneficiaries(TableMgr& table) {
  for (int block = 0; block < kBeneficiaryBlockCount; ++block) PutBeneficiary(table, Block{block});
}

}  // namespace kx
