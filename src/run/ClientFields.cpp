#include "run/ClientFields.h"

#include "converters/ValueParsers.h"
#include "extract/FieldAccess.h"

namespace {

constexpr int kYearOffset = 6;  // the year of a day-month-year date

}  // namespace

// The buffer is zeroed, so a date shorter than seven characters reads as 0.
int ClientYearEnd() {
  char date[GET_FIELD_BUFFER_SIZE] = {};
  GetField(CLIENT_YEAR_END_FIELD, date);
  return WholeValue(date + kYearOffset);
}
