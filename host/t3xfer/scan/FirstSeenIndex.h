// The first client block in which each text (a source account) was seen, and a value
// given with it, for a file of any length in memory that does not grow with it: the
// library's disk-backed index (base/DiskIndex), keyed by the text's bytes, with the
// block and the value as its payload, in the run's temporary folder (a file that cannot
// be made or written is noted as the folder's failure). Without temporary files
// everything stays in memory.
#ifndef T3XFER_FIRSTSEENINDEX_H
#define T3XFER_FIRSTSEENINDEX_H

#include <cstddef>
#include <string>
#include <string_view>

#include "base/DiskIndex.h"

namespace t3xfer {

class FirstSeenIndex {
 public:
  FirstSeenIndex();

  // The block the text was added with, and its value when value is not null; 0 (value
  // left as it is) when it was not added.
  int Find(std::string_view text, std::string* value /* OUT */ = nullptr) const;
  // Adds a text that is not in the index yet, with its block (above 0) and a value; a
  // text held keeps its first block and value.
  void Add(std::string_view text, int block, std::string_view value = {});
  // Sorted runs on file, for tests: how the index grows.
  size_t Runs() const { return index_.Runs(); }

 private:
  kx::DiskIndex index_;
};

}  // namespace t3xfer

#endif
