#include "run/ClientFields.h"

#include <cstring>

#include "base/Numbers.h"
#include "converters/MappingProfile.h"
#include "extract/FieldAccess.h"
#include "mapping/MapClient.h"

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

FieldSet FieldsRead(const XferProg& converter) {
  static constexpr MappingProfile kNoProfile{};
  const MappingProfile* profile = converter.Profile();
  FieldSet fields;
  MappedFields(profile != nullptr ? *profile : kNoProfile, fields);
  fields.Add(kSourceAccountField);
  fields.Add(kRunFieldsRead);
  // A hook may read fields whose own hook reads further ones: added until none is new.
  for (size_t before = 0; before != fields.Count();) {
    before = fields.Count();
    for (int field : fields.Fields()) converter.AddHookReads(field, fields);
  }
  return fields;
}

}  // namespace kx
