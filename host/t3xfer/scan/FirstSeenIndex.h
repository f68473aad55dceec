// The first client block in which each text (a source account) was seen, and a value
// given with it, for a file of any length in memory that does not grow with it: a filter of fixed
// size answers "not seen" for most texts at once; the texts seen are kept in unlinked temporary
// files, the latest ones in a small buffer and the others in runs sorted by their hash, merged two
// by two as they come (so that a file of n texts has about log2(n / 1024) runs). A text
// the filter lets through is looked up in the buffer and in each run, one read of a
// page of the run, and compared whole. Without temporary files everything stays in
// memory.
#ifndef T3XFER_FIRSTSEENINDEX_H
#define T3XFER_FIRSTSEENINDEX_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace t3xfer {

class FirstSeenIndex {
 public:
  FirstSeenIndex();
  ~FirstSeenIndex();
  FirstSeenIndex(const FirstSeenIndex&) = delete;
  FirstSeenIndex& operator=(const FirstSeenIndex&) = delete;

  // The block the text was added with, and its value when value is not null; 0 (value
  // left as it is) when it was not added.
  int Find(std::string_view text, std::string* value /* OUT */ = nullptr);
  // Adds a text that is not in the index yet, with its block (above 0) and a value.
  void Add(std::string_view text, int block, std::string_view value = {});
  // Sorted runs on file, for tests: how the index grows.
  size_t Runs() const { return runs_.size(); }

  // One text seen: its hash, where its bytes are (the value's follow them) and its block
  // (a run's entries are written field by field, little-endian).
  struct Entry {
    uint64_t hash = 0;
    uint64_t textAt = 0;
    uint32_t textSize = 0;
    uint32_t valueSize = 0;
    int32_t block = 0;
  };
  struct Run;  // a sorted run of entries

 private:
  bool MayHave(uint64_t hash) const;
  void Remember(uint64_t hash);
  // The text of an entry equals text.
  bool SameText(const Entry& entry, std::string_view text);
  // The size bytes of texts kept from at; false when they cannot be read.
  bool ReadBytes(uint64_t at, uint32_t size, std::string* bytes /* OUT */);
  // The entry was found: its block, and its value when asked for.
  int Found(const Entry& entry, std::string* value);
  // Writes the buffer as a run and merges runs of like size.
  void FlushBuffer();
  int FindIn(Run& run, uint64_t hash, std::string_view text, std::string* value);

  std::vector<uint64_t> filter_;            // fixed size, bits set by Remember
  std::vector<Entry> buffer_;               // the latest entries, in the order added
  std::vector<std::unique_ptr<Run>> runs_;  // oldest (largest) first
  bool filesWritable_ = true;               // false once a run could not be written
  std::FILE* texts_ = nullptr;              // the texts' bytes, up to textsOnFile_
  bool textsWritable_ = true;               // false once a write to texts_ failed
  uint64_t textsOnFile_ = 0;                // bytes of texts written to texts_
  std::string textTail_;                    // the texts added after those
};

}  // namespace t3xfer

#endif
