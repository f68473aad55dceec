// The host keyword file as t3xfer writes and reads it: section file "T1KW", section 1 a
// uint16 count followed by 14-byte keyword records sorted by keyword, section 2 the
// display names {int16 keyword, NUL-terminated name}.
#ifndef T3XFER_KEYWORDRECORD_H
#define T3XFER_KEYWORDRECORD_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace t3xfer {

constexpr const char* kKeywordSectionFile = "T1KW";
constexpr uint16_t kRecordSection = 1;
constexpr uint16_t kNameSection = 2;

// Byte offsets of a 14-byte keyword record; the bytes not named here are 0.
namespace KwRec {
constexpr int kKeyword = 0;    // int16
constexpr int kGroup = 2;      // int16
constexpr int kValueType = 6;  // int16
constexpr int kDataType = 8;   // int16
constexpr int kClass = 12;     // byte
constexpr int kSize = 14;
}  // namespace KwRec
constexpr int kCountSize = 2;  // uint16 record count before the records
constexpr int kNameKeywordSize = 2;  // int16 keyword before each display name

struct KeywordRecord {
  int16_t keyword = 0;
  int16_t group = 0;
  int16_t valueType = 0;
  int16_t dataType = 0;
  uint8_t cls = 0;
};

// A keyword file in memory.
struct KeywordFile {
  std::vector<KeywordRecord> records;  // in file order
  std::map<int, std::string> names;    // display names by keyword
};

// Section 1: the count and the records, in the order given.
std::vector<unsigned char> EncodeRecords(const std::vector<KeywordRecord>& records);
// Section 2: the names in keyword order.
std::vector<unsigned char> EncodeNames(const std::map<int, std::string>& names);
// Reads a keyword file; false with *error set when it is missing, not a keyword file or
// damaged.
bool ReadKeywordFile(const std::string& path, KeywordFile* file /* OUT */, std::string* error /* OUT */);

}  // namespace t3xfer

#endif
