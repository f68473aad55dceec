// Keyword sections (section 1 of "T1KW") and keyword tables for the model's tests, made
// with the host format's own writer of the section.
#ifndef KX_MODEL_KEYWORDSECTION_H
#define KX_MODEL_KEYWORDSECTION_H

#include <cstdint>
#include <vector>

#include "kxwhost/Formats.h"
#include "model/KeyWordTable.h"

namespace kx {

// A keyword record as the tests write it; the fields not given are 0.
using KeywordSpec = kxwhost::KeywordRecord;
// The section bytes of the records, in the order given (callers pass them sorted).
using kxwhost::KeywordSectionBytes;

// A keyword table holding the records.
class TestKeywords {
 public:
  explicit TestKeywords(const std::vector<KeywordSpec>& specs)
      : bytes_(KeywordSectionBytes(specs)),
        table_(bytes_.data(), static_cast<uint32_t>(bytes_.size())) {}
  KeyWordTable& table() { return table_; }

 private:
  std::vector<uint8_t> bytes_;
  KeyWordTable table_;
};

}  // namespace kx

#endif
