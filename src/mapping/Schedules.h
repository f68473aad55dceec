// The twelve schedules that MapClient runs in order, each filling one area of the host
// data model from a fixed block of source fields of the current client. Every schedule
// decides from its own trigger fields what it writes; none stops or skips another. They
// write only into the TableMgr given (and the identification into the fixed
// record) and keep nothing between clients.
#ifndef KX_MAPPING_SCHEDULES_H
#define KX_MAPPING_SCHEDULES_H

#include "extract/FieldSet.h"
#include "model/FixedRecord.h"

namespace kx {

class TableMgr;
struct MappingProfile;

// The trust-type group: its Columns are numbered by the trust type of field 1399 and
// hold the kind Cell 30243.
constexpr int kTrustTypeKeyword = 30039;
constexpr int kTrustTypeField = 1399;
constexpr int kTrustKindKeyword = 30243;

// Step 1: name, dates and code of the fixed record; trust type and its code lists.
void Identification(FixedRecord fixed, TableMgr& table);
// Step 2: the trust (group 30001) with its two trustees.
void TrustSchedule(TableMgr& table);
// Step 3: the fifteen beneficiary blocks (group 30138).
void Beneficiaries(TableMgr& table);
// Step 4: three business, three rental and the farm statement (group 12002).
void IncomeSchedules(TableMgr& table);
// Step 5: the five line tables of group 30132.
void LineTables(TableMgr& table);
// Step 6: donations (group 30268).
void Donations(TableMgr& table);
// Step 7: the federal, provincial and (for a Quebec trust) Quebec instalments (group 30188).
void Instalments(TableMgr& table);
// Step 8: the two lists of foreign tax credits (groups 30513 and 30521).
void ForeignTaxCredits(TableMgr& table);
// Step 9: the capital gains amounts (group 12522).
void CapitalGains(TableMgr& table);
// Step 10: the deductions (group 30232).
void Deductions(TableMgr& table);
// Step 11: the trust's residence code (group 30567) with its trust kind.
void TrustResidence(TableMgr& table);
// Step 12: the five holdings of shares (group 31455).
void SharesHeld(TableMgr& table);

// The fields each file of schedules reads for a client of the profile's package, added
// from the tables and lists the schedules read them by.
void IdentificationFields(FieldSet& fields);
void TrustScheduleFields(const MappingProfile& profile, FieldSet& fields);
void BeneficiaryFields(const MappingProfile& profile, FieldSet& fields);
void IncomeScheduleFields(const MappingProfile& profile, FieldSet& fields);
// Steps 5 and 6.
void LineTableFields(FieldSet& fields);
// Steps 7 to 12.
void ReturnScheduleFields(FieldSet& fields);

}  // namespace kx

#endif
