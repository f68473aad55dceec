// Writing address-like groups of fields into one Column.
#include "mapping/AddressMap.h"

#include "mapping/Primitives.h"

namespace kx {

AddressMap AddressMap::From(Column* target, std::span<const AddressRow> rows, int base) {
  AddressMap map;
  map.target = target;
  for (const AddressRow& row : rows) {
    // A row field of 0 is passed on without the base, so that Set still sees 0 and leaves the
    // position unused. With a base of 74, adding it would turn the 0 into field 74.
    map.Set(row.position, row.keyword, row.field == 0 ? 0 : base + row.field);
  }
  return map;
}

void AddressMap::Set(int position, int keyword, int field) {
  if (position < 1 || position > kAddressPositions || field == 0) return;
  positions[static_cast<size_t>(position - 1)] = Position{keyword, field};
}

void WriteAddressMap(const AddressMap& map) {
  if (map.target == nullptr) return;
  for (size_t index = 0; index < map.positions.size(); ++index) {
    const AddressMap::Position& position = map.positions[index];
    // The index counts from 0, so index 4 is position 5, the one not written as text.
    const bool asText = static_cast<int>(index) + 1 != kAddressNumberPosition;
    PutFieldIfData(*map.target, position.keyword, position.field, asText);
  }
}

}  // namespace kx
