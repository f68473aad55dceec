// Fixture of the layer check's own test (never compiled): the model including base, the
// host formats and the host calls, which it may, and a host library itself and the reader
// side, which it may not: the two sides stand side by side on base.
#include "base/Numbers.h"
#include "kxwhost/Formats.h"
#include "hostcalls/HostCalls.h"
#include "kxwflat/kxwflat.h"
#include "extract/FieldAccess.h"
