// The 150-byte fixed client record at the start of a member's permanent record, as
// `t3xfer show` presents it: a table of named fields at their offsets, each rendered as
// text and as a JSON value.
#ifndef T3XFER_FIXEDRECORD_H
#define T3XFER_FIXEDRECORD_H

#include <cstddef>
#include <string>
#include <vector>

#include "kxwhost/Formats.h"

namespace t3xfer {

struct FixedFieldValue {
  const char* name;
  std::string text;  // for people
  std::string json;  // a JSON value
};

// The fields of a fixed record of at least kxwhost::FixedRec::kSize bytes.
std::vector<FixedFieldValue> DecodeFixedRecord(const unsigned char* record);

// The client name of a fixed record of at least kxwhost::FixedRec::kSize bytes, trailing
// blanks removed.
std::string FixedRecordName(const unsigned char* record);

// A text field of width bytes: up to its first NUL, trailing blanks removed.
std::string TrimmedField(const unsigned char* field, size_t width);

}  // namespace t3xfer

#endif
