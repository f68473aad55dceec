#include "converters/XFer3Quillan.h"

#include "converters/FieldSequence.h"

XFer3Quillan::XFer3Quillan() {
  SetVersionTag("V2024");
  const std::vector<uint32_t> sequence = ExpandFieldRanges(QuillanFieldRanges());
  InitFieldSequence(sequence.data(), static_cast<uint32_t>(sequence.size()));
}

// Field rules arrive with the converter's hook.
bool XFer3Quillan::FieldHook(int, char*) { return false; }
