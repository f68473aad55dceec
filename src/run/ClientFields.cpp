#include "run/ClientFields.h"

#include <cstring>

#include "base/Numbers.h"
#include "extract/FieldAccess.h"

namespace kx {

namespace {

constexpr int kYearOffset = 6;  // the year of a day-month-year date

}  // namespace

// The number from the cleaned date's seventh character on, saturated to the int32
// range; a cleaned date shorter than that gives 0, whatever cleaning left behind in the
// buffer.
int ClientYearEnd() {
  char date[kGetFieldBufferSize] = {};
  GetField(kClientYearEndField, date);
  if (std::strlen(date) <= static_cast<size_t>(kYearOffset)) return 0;
  return WholeValue(date + kYearOffset);
}

}  // namespace kx
