// Fixture of the room check's own test (never compiled): reports including scan, which
// it may, a room declared before it but outside its set, and one above it.
#include "scan/BlockOutcome.h"
#include "log/AccountInLog.h"
#include "display/RunDisplay.h"
