// The mapping driver: the schedules in their fixed order, all of them for every client.
#include "mapping/MapClient.h"

#include "converters/MappingProfile.h"
#include "extract/ClientFields.h"
#include "mapping/Primitives.h"
#include "mapping/Schedules.h"

namespace kx {

namespace {

using Schedule = void (*)(TableMgr&);

// Steps 2 to 12; step 1, the identification, also fills the fixed record.
constexpr Schedule kSchedules[] = {
    TrustSchedule,
    Beneficiaries,
    IncomeSchedules,
    LineTables,
    Donations,
    Instalments,
    ForeignTaxCredits,
    CapitalGains,
    Deductions,
    TrustResidence,
    SharesHeld,
};

}  // namespace

void MapClient(FixedRecord fixed, TableMgr& table) {
  Identification(fixed, table);
  for (Schedule schedule : kSchedules) schedule(table);
}

void MappedFields(const MappingProfile& profile, FieldSet& fields) {
  IdentificationFields(fields);
  TrustScheduleFields(profile, fields);
  BeneficiaryFields(profile, fields);
  IncomeScheduleFields(profile, fields);
  LineTableFields(fields);
  ReturnScheduleFields(fields);
  PrimitiveFields(fields);
}

FieldSet FieldsRead(const XferProg& converter) {
  static constexpr MappingProfile kNoProfile{};
  const MappingProfile* profile = converter.Profile();
  FieldSet fields;
  MappedFields(profile != nullptr ? *profile : kNoProfile, fields);
  constexpr int kClientFields[] = {
      kClientSourceAccountField, kClientNameField, kClientYearEndField};
  fields.Add(kClientFields);
  // A hook may read fields whose own hook reads further ones: added until none is new.
  for (size_t before = 0; before != fields.Count();) {
    before = fields.Count();
    for (int field : fields.Fields()) converter.AddHookReads(field, fields);
  }
  return fields;
}

}  // namespace kx
