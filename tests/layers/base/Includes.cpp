// Fixture of the layer check's own test (never compiled): the lowest layer including the
// host formats, which every layer may, and a higher layer and a host library, which it
// may not.
#include "base/Numbers.h"
#include "kxwhost/Formats.h"
#include "model/FixedRecord.h"
#include "kxwflat/kxwflat.h"
