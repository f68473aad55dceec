// AddressMap describes an address-like group of source fields (a trustee, a beneficiary's
// address, an income statement's owner) to be written into one Column: eleven positions,
// each a keyword and a field. Schedules fill a map from their rows and write it at once.
// A map lives from its filling to the end of WriteAddressMap; its Column belongs to the
// client's TableMgr.
#ifndef KX_MAPPING_ADDRESSMAP_H
#define KX_MAPPING_ADDRESSMAP_H

#include <array>
#include <span>

namespace kx {

class Column;

constexpr int kAddressPositions = 11;
// The position that holds a province code, written as a whole number.
constexpr int kAddressNumberPosition = 5;

// One used position of a map, as the schedules' tables give it.
struct AddressRow {
  int position;  // 1 to 11
  int keyword;
  int field;
};

struct AddressMap {
  struct Position {
    int keyword = -1;
    int field = -1;  // -1: not in use
  };
  Column* target = nullptr;
  std::array<Position, kAddressPositions> positions{};  // positions[0] is position 1

  // A map for the target with the rows' positions set; each field is offset by base.
  static AddressMap From(Column* target, std::span<const AddressRow> rows, int base = 0);
  // Sets one position (1 to 11); a field of 0 leaves the position unused.
  void Set(int position, int keyword, int field);
};

// Writes the used positions with data in order 1 to 11 (position 5 as a whole number,
// the others as text); nothing without a target.
void WriteAddressMap(const AddressMap& map);

}  // namespace kx

#endif
