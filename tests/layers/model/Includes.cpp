// Fixture of the layer check's own test (never compiled): the model including base, the
// host formats and a host library of its own, which it may, and the reader side, which it
// may not: the two stand side by side on base.
#include "base/Numbers.h"
#include "kxwhost/Formats.h"
#include "kxwflat/kxwflat.h"
#include "extract/FieldAccess.h"
