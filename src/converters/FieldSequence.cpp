/*
 * Lists the field numbers of the ranges in the order given, both ends included and repeats kept.
 */
#include "converters/FieldSequence.h"

namespace kx {

std::vector<uint32_t> ExpandFieldRanges(std::span<const FieldRange> ranges) {
  std::vector<uint32_t> fields;
  for (const FieldRange& r : ranges)
    for (uint32_t f = r.first; f <= r.last; ++f) fields.push_back(f);
  return fields;
}

}  // namespace kx
