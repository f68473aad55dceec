// The test seam of kxwflat's byte accumulators, so that a test can make an Accum
// allocation fail at the exact one it is about. Exported by kxwflat like the rest of its
// interface, but declared only here: this header is not installed, and only tests
// include it (as "kxwflat/AccumTestSeam.h", through the target kxwflat_testseam).
#ifndef KXWFLAT_ACCUMTESTSEAM_H
#define KXWFLAT_ACCUMTESTSEAM_H

#include "kxwflat/kxwflat.h"

// When allowed is 0 or more, every Accum allocation (the initial buffer and each growth)
// fails once that many further allocations have succeeded; -1, the default, ends the
// seam. Process-wide.
KXWFLAT_API void AccumFailAllocationsAfter(int allowed);

#endif
