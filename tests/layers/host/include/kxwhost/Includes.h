// Fixture of the host libraries' layer check (never compiled): the formats, under every
// host library, including their own header, which they may, and kxwkw, which they may not.
#include "kxwhost/Formats.h"
#include "kxwkw/Export.h"
