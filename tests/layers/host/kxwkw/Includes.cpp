// Fixture of the host libraries' layer check (never compiled): kxwkw including its own
// headers and the formats, which it may, and kxwflat beside it and a room of t3xfer
// above it, which it may not.
#include "kxwkw/SysFileOut.h"
#include "kxwhost/Formats.h"
#include "kxwflat/kxwflat.h"
#include "texts/Cp1252.h"
