#include "converters/XFer3Fernwick.h"

#include "converters/FieldSequence.h"

XFer3Fernwick::XFer3Fernwick() {
  SetVersionTag("V2024");
  const std::vector<uint32_t> sequence = ExpandFieldRanges(FernwickFieldRanges());
  InitFieldSequence(sequence.data(), static_cast<uint32_t>(sequence.size()));
}

// Field rules arrive with the converter's hook.
bool XFer3Fernwick::FieldHook(int, char*) { return false; }
