// Fixture of the host libraries' layer check (never compiled): the stand-in host
// including both host libraries, the formats and the library's public header, which it
// may.
#include "MemoryStore.h"
#include "kxwflat/kxwflat.h"
#include "kxwkw/SysFileIn.h"
#include "kxwhost/Formats.h"
#include "kxwxfrt3/kxwxfrt3.h"
