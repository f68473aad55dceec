#include "extract/ClientFields.h"

#include <cstring>

#include "base/Numbers.h"
#include "extract/FieldAccess.h"

namespace kx {

// Whatever cleaning left behind in a buffer past the text's end is never read.
int YearOfYearEnd(const char* text) {
  if (std::strlen(text) <= kYearEndYearOffset) return 0;
  return WholeValue(text + kYearEndYearOffset);
}

int ClientYearEnd() {
  char date[kGetFieldBufferSize] = {};
  GetField(kClientYearEndField, date);
  return YearOfYearEnd(date);
}

}  // namespace kx
