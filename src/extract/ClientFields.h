// The fields of a client block that more than the mapping reads: the name, the
// taxation-year end (whose year is the client's year n) and the source account (the text
// by which a later conversion recognises the client). The run, the storing steps, the
// mapping and the host's tools all take the field numbers and the year rule from here.
#ifndef KX_EXTRACT_CLIENTFIELDS_H
#define KX_EXTRACT_CLIENTFIELDS_H

#include <cstddef>

namespace kx {

enum : int {
  kClientSourceAccountField = 1028,
  kClientNameField = 1031,
  kClientYearEndField = 1032,
};

// The year of a cleaned taxation-year end starts at its seventh character ("dd-mm-yyyy").
constexpr std::size_t kYearEndYearOffset = 6;

// The year of a cleaned taxation-year end text: the number from kYearEndYearOffset on,
// saturated to the int32 range; a text that ends at or before that offset gives 0.
int YearOfYearEnd(const char* text);

// The year n of the current block: YearOfYearEnd of its taxation-year end field, read
// through GetField.
int ClientYearEnd();

}  // namespace kx

#endif
