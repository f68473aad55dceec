// Fixture of the layer check's own test (never compiled): storage including the host
// formats, the mapping it stands on and the host calls, which it may, and the host
// libraries, the converters (declared before it, but not among its parts), the public
// header and the run, which it may not.
#include "kxwhost/Formats.h"
#include "mapping/MapClient.h"
#include "hostcalls/HostCalls.h"
#include "kxwflat/kxwflat.h"
#include "converters/PackageConverters.h"
#include "kxwkw/SysFileIn.h"
#include "kxwxfrt3/kxwxfrt3.h"
#include "run/Run.h"
