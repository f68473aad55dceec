// A set of field numbers of the common numbering (1 to kCltFieldIdxSize): the fields
// that some part of the conversion reads. The mapping's schedules, the converters' field
// rules and the storing steps each add the fields they read, from the same tables and
// lists that drive their reading, so that what the conversion leaves unread can be told
// from a client block without converting it.
#ifndef KX_EXTRACT_FIELDSET_H
#define KX_EXTRACT_FIELDSET_H

#include <bitset>
#include <cstddef>
#include <span>
#include <vector>

#include "extract/Reader.h"

namespace kx {

class FieldSet {
 public:
  // Adds the field; 0, the list end 9999 and every number outside the numbering stand
  // for no field and are left out.
  void Add(int field) {
    if (InRange(field)) bits_.set(static_cast<size_t>(field));
  }
  void Add(std::span<const int> fields) {
    for (int field : fields) Add(field);
  }
  void Add(const FieldSet& other) { bits_ |= other.bits_; }
  bool Contains(int field) const {
    return InRange(field) && bits_.test(static_cast<size_t>(field));
  }
  size_t Count() const { return bits_.count(); }
  // The fields in increasing order.
  std::vector<int> Fields() const {
    std::vector<int> fields;
    for (int field = 1; field <= kCltFieldIdxSize; ++field)
      if (bits_.test(static_cast<size_t>(field))) fields.push_back(field);
    return fields;
  }
  bool operator==(const FieldSet&) const = default;

 private:
  static bool InRange(int field) { return field > 0 && field <= kCltFieldIdxSize; }
  std::bitset<kCltFieldIdxSize + 1> bits_;
};

}  // namespace kx

#endif
