// The name lookup of a client's table: small codes may carry an index into a table of
// names (code + index x 128). TableMgr implements the lookup; the serialiser shows such a
// code with its name.
#ifndef KX_MODEL_NAMETABLE_H
#define KX_MODEL_NAMETABLE_H

#include <cstdint>

namespace kx {

class NameLookup {
 public:
  virtual ~NameLookup() = default;
  // The text of a valid name index (1 <= index < count), else null.
  virtual const char* GetName(int index) const = 0;
};

// code + nameIndex x 128 for a code below 127 and an index below 512; otherwise the code alone.
int32_t CodeWithName(int32_t code, int32_t nameIndex);
// The code, then "\xF1  " and its name when the value carries a known name index.
void CodeWithNameText(const NameLookup& names, int32_t value, char* out /* OUT: 71 bytes */);

}  // namespace kx

#endif
