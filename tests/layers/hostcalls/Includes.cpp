// Fixture of the layer check's own test (never compiled): the host calls including both
// host libraries, which they may, and storage, a layer above them, which they may not.
#include "kxwflat/kxwflat.h"
#include "kxwkw/SysFileIn.h"
#include "storage/StoreClient.h"
