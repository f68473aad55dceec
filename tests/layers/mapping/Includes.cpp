// Fixture of the layer check's own test (never compiled): the mapping including both
// sides it joins, the reader side and the model, which it may, and storage, which stands
// on it and which it may not.
#include "extract/FieldAccess.h"
#include "converters/MappingProfile.h"
#include "model/TableMgr.h"
#include "storage/StoreClient.h"
