// Fixture of the room check's own test (never compiled): a room's tests are held to the
// room's set too.
#include "scan/BlockOutcome.h"
#include "reports/ReportWriter.h"
