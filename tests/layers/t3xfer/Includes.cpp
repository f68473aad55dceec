// Fixture of the layer check's own test (never compiled): t3xfer including the host
// formats, the reader's parts, the host libraries and the public header, which it may,
// and the record model, the run and the storing steps, which it may not.
#include "kxwhost/Formats.h"
#include "base/Texts.h"
#include "extract/FieldAccess.h"
#include "model/FixedRecord.h"
#include "converters/PackageConverters.h"
#include "kxwflat/kxwflat.h"
#include "kxwxfrt3/kxwxfrt3.h"
#include "run/Run.h"
#include "storage/AccountTable.h"
