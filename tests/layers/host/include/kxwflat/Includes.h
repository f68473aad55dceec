// Fixture of the host libraries' layer check (never compiled): a public header of
// kxwflat is held to kxwflat's set too: the formats it may include, a room of t3xfer it
// may not.
#include "kxwhost/Formats.h"
#include "commands/Commands.h"
