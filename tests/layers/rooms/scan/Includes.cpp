// Fixture of the room check's own test (never compiled): scan including the rooms of its
// set, which it may, and the log above it, which it may not.
#include "files/KeywordRecord.h"
#include "texts/Cp1252.h"
#include "log/RunRecorder.h"
