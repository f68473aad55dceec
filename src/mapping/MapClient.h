// The mapping driver: turns the source fields of the current client into the keyword
// Cells of its TableMgr by running the twelve schedules in their fixed order. The storing
// step calls it once per client, after the block is loaded and before the image is built.
#ifndef KX_MAPPING_MAPCLIENT_H
#define KX_MAPPING_MAPCLIENT_H

#include "extract/FieldSet.h"
#include "model/FixedRecord.h"

namespace kx {

class TableMgr;
struct MappingProfile;

// Maps the current client into the table; the identification also fills the fixed record.
void MapClient(FixedRecord fixed, TableMgr& table);
// Adds every field that MapClient may read of a client whose package has the profile:
// its schedules' and primitives' fields (the converter's hook may read more).
void MappedFields(const MappingProfile& profile, FieldSet& fields);

}  // namespace kx

#endif
