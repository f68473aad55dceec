// Field sequences of the source packages: which field number each line of a client block
// holds, in the order the extraction utility writes the lines. Kept as ascending ranges
// of field numbers and expanded once when a converter is built.
#ifndef KX_CONVERTERS_FIELDSEQUENCE_H
#define KX_CONVERTERS_FIELDSEQUENCE_H

#include <cstdint>
#include <span>
#include <vector>

namespace kx {

struct FieldRange {
  uint32_t first;
  uint32_t last;  // inclusive
};

std::vector<uint32_t> ExpandFieldRanges(std::span<const FieldRange> ranges);

// 1110 entries, 1 to 1443.
std::span<const FieldRange> FernwickFieldRanges();
// 1319 entries, 1 to 1447.
std::span<const FieldRange> QuillanFieldRanges();

}  // namespace kx

#endif
