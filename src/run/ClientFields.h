// The fields the run reads of every client block itself, besides the mapping: the name,
// the taxation-year end (whose year is the client's year n) and the source account
// (which the storing steps read). The host's tools read them through these same
// functions; FieldsRead adds every field some part of the conversion reads.
#ifndef KX_RUN_CLIENTFIELDS_H
#define KX_RUN_CLIENTFIELDS_H

#include "extract/FieldSet.h"
#include "extract/XferProg.h"
#include "storage/StoreClient.h"

namespace kx {

enum : int {
  kClientSourceAccountField = kSourceAccountField,
  kClientNameField = 1031,
  kClientYearEndField = 1032,
};

// The fields the run itself reads of every block (ConvertClient, ClientYearEnd).
inline constexpr int kRunFieldsRead[] = {kClientNameField, kClientYearEndField};

// Every field that some part of the conversion may read of a client block of the
// converter's package: the mapping's (with the package's profile), the storing steps',
// the run's own, and every field the converter's hook reads for one of them (and so on).
// A field of the block outside this set never reaches the host.
FieldSet FieldsRead(const XferProg& converter);

// The year n of the current block: the number from the seventh character of the cleaned
// taxation-year end on, saturated to the int32 range; an empty or short date gives 0.
int ClientYearEnd();

}  // namespace kx

#endif
