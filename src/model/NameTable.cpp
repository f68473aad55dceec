// Codes that carry a name index, and their display text.
#include "model/NameTable.h"

#include <cstddef>

#include "base/DecimalText.h"

namespace kx {

namespace {

// A combined code is code + name index x kNameIndexUnit.
constexpr int32_t kNameIndexUnit = 128;

}  // namespace

int32_t CodeWithName(int32_t code, int32_t nameIndex) {
  constexpr uint32_t kCodeLimit = 127;
  constexpr uint32_t kNameIndexLimit = 512;
  if (static_cast<uint32_t>(code) < kCodeLimit &&
      static_cast<uint32_t>(nameIndex) < kNameIndexLimit) {
    return code + nameIndex * kNameIndexUnit;
  }
  return code;
}
void CodeWithNameText(const NameLookup& names, int32_t value, char* out) {
  constexpr std::size_t kNamedCodeText = 71;  // 70 characters and the terminator
  if (value < kNameIndexUnit) {
    WriteDecimal(out, value);
    return;
  }
  const char* name = names.GetName(value / kNameIndexUnit);
  char* at = WriteDecimal(out, value % kNameIndexUnit);
  if (name == nullptr) return;
  const char* last = out + kNamedCodeText - 1;
  AppendText(AppendText(at, last, "\xF1  "), last, name);
}

}  // namespace kx
