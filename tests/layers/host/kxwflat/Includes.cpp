// Fixture of the host libraries' layer check (never compiled): kxwflat including its own
// headers and the formats, which it may, and a room of t3xfer, a part of the library,
// the library's public header and kxwkw, which it may not.
#include "kxwflat/ConversionLog.h"
#include "kxwhost/Formats.h"
#include "scan/ExtractScan.h"
#include "base/Texts.h"
#include "kxwxfrt3/kxwxfrt3.h"
#include "kxwkw/SysFileIn.h"
