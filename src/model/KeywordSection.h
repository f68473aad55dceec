// Builds the bytes of a keyword section (section 1 of "T1KW") for the model's tests:
// the uint16 record count, then 14-byte records written field by field, little-endian.
#ifndef KX_MODEL_KEYWORDSECTION_H
#define KX_MODEL_KEYWORDSECTION_H

#include <cstdint>
#include <vector>

#include "base/LittleEndian.h"
#include "model/KeyWordTable.h"

namespace kx {

struct KeywordSpec {
  int16_t keyword;
  int16_t group;
  int16_t valueType = 0;
  int16_t dataType = 0;
  uint8_t cls = 0;
};

// Writes a 16-bit word of the section at byte offset at.
inline void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
  PutLE16(out.data(), static_cast<int>(at), value);
}

// The section bytes of the records, in the order given (callers pass them sorted).
inline std::vector<uint8_t> KeywordSectionBytes(const std::vector<KeywordSpec>& specs) {
  std::vector<uint8_t> out(2 + specs.size() * KEYWORD_REC_SIZE, 0);
  PutU16(out, 0, static_cast<uint16_t>(specs.size()));
  for (size_t i = 0; i < specs.size(); ++i) {
    size_t at = 2 + i * KEYWORD_REC_SIZE;
    PutU16(out, at + 0, static_cast<uint16_t>(specs[i].keyword));
    PutU16(out, at + 2, static_cast<uint16_t>(specs[i].group));
    PutU16(out, at + 6, static_cast<uint16_t>(specs[i].valueType));
    PutU16(out, at + 8, static_cast<uint16_t>(specs[i].dataType));
    out[at + 12] = specs[i].cls;
  }
  return out;
}

// A keyword table holding the records.
class TestKeywords {
 public:
  explicit TestKeywords(const std::vector<KeywordSpec>& specs)
      : bytes_(KeywordSectionBytes(specs)), table_(bytes_.data(), static_cast<uint32_t>(bytes_.size())) {}
  KeyWordTable& table() { return table_; }

 private:
  std::vector<uint8_t> bytes_;
  KeyWordTable table_;
};

}  // namespace kx

#endif
