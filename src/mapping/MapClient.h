// The mapping driver: turns the source fields of the current client into the keyword
// Cells of its TableMgr by running the twelve schedules in their fixed order. The storing
// step calls it once per client, after the block is loaded and before the image is built.
#ifndef KX_MAPPING_MAPCLIENT_H
#define KX_MAPPING_MAPCLIENT_H

#include "extract/FieldSet.h"
#include "extract/XferProg.h"
#include "model/FixedRecord.h"

namespace kx {

class TableMgr;
struct MappingProfile;

// Maps the current client into the table; the identification also fills the fixed record.
void MapClient(FixedRecord fixed, TableMgr& table);
// Adds every field that MapClient may read of a client whose package has the profile:
// its schedules' and primitives' fields (the converter's hook may read more).
void MappedFields(const MappingProfile& profile, FieldSet& fields);

// Every field that some part of the conversion may read of a client block of the
// converter's package: the mapping's (with the package's profile), the client fields the
// run and the storing steps read besides (extract/ClientFields.h), and every field the
// converter's hook reads for one of them, and so on. A field of the block outside this
// set never reaches the host.
FieldSet FieldsRead(const XferProg& converter);

}  // namespace kx

#endif
