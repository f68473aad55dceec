// Fixture of the layer check's own test (never compiled): a storage test including
// kxwflat, which storage's tests may use to set up the host, and kxwkw, which they may not.
#include "kxwflat/kxwflat.h"
#include "kxwkw/SysFileIn.h"
