// The mapping driver: the schedules in their fixed order, all of them for every client.
#include "mapping/MapClient.h"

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

}  // namespace kx
