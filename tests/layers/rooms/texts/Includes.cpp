// Fixture of the room check's own test (never compiled): the bottom room including its
// own headers, the host formats, the reader's parts and the host libraries, which it
// may, and a room above it, which it may not.
#include "texts/Cp1252.h"
#include "kxwhost/Formats.h"
#include "extract/FieldAccess.h"
#include "kxwflat/kxwflat.h"
#include "scan/ExtractScan.h"
