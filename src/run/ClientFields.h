// The fields the run reads of every client block itself, besides the mapping: the name,
// the taxation-year end (whose year is the client's year n) and the source account.
// The storing steps and the host's tools read them through these same functions.
#ifndef KX_RUN_CLIENTFIELDS_H
#define KX_RUN_CLIENTFIELDS_H

namespace kx {

enum : int {
  kClientSourceAccountField = 1028,
  kClientNameField = 1031,
  kClientYearEndField = 1032,
};

// The year n of the current block: the number from the seventh character of the cleaned
// taxation-year end on, saturated to the int32 range; an empty or short date gives 0.
int ClientYearEnd();

}  // namespace kx

#endif
