// The host keyword file as t3xfer writes and reads it: section file "T1KW", section 1 a
// uint16 count followed by 14-byte keyword records sorted by keyword, section 2 the
// display names {int16 keyword, NUL-terminated name}. The layout is the host's
// (kxwhost/Formats.h).
#ifndef T3XFER_KEYWORDRECORD_H
#define T3XFER_KEYWORDRECORD_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kxwhost/Formats.h"

namespace t3xfer {

// A keyword record; t3xfer writes its word 10 as 0. Section 1 is written by
// kxwhost::KeywordSectionBytes.
using kxwhost::KeywordRecord;

// A keyword file in memory.
struct KeywordFile {
  std::vector<KeywordRecord> records;  // in file order
  std::map<int, std::string> names;    // display names by keyword
};

// Section 2: the names in keyword order.
std::vector<unsigned char> EncodeNames(const std::map<int, std::string>& names);
// Reads a keyword file; false with *error set when it is missing, not a keyword file or
// damaged.
bool ReadKeywordFile(const std::string& path, KeywordFile* file /* OUT */,
                     std::string* error /* OUT */);

}  // namespace t3xfer

#endif
