// Field sequences of the source packages: which field number each line of a client block
// holds, in the order the extraction utility writes the lines. Each converter keeps its
// package's sequence as ascending ranges of field numbers, expanded once when the
// converter is built.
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

}  // namespace kx

#endif
