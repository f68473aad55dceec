// The first client block in which each text (a source account) was seen, for a file of
// any length in little memory: a filter answers "not seen" for most texts at once; the
// texts seen are kept in unlinked temporary files, the latest ones in a small buffer and
// the others in runs sorted by their hash, merged two by two as they come (so that a file
// of n texts has about log2(n / 1024) runs). A text the filter lets through is looked up
// in the buffer and in each run, one read of a page of the run, and compared whole. The
// filter keeps its size (128 KB) up to 131,072 texts and then doubles whenever the texts
// reach one for every 8 of its bits (rebuilt from the runs' hashes), so that it goes on
// letting through about 1 text in 40 that were never added: 1 byte a text beyond them,
// 1 MB at a million. Without temporary files everything stays in memory.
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
  // filterBits: the filter's size at first, a power of two of at least 64 (tests take
  // few, so that a few thousand texts make it grow).
  explicit FirstSeenIndex(size_t filterBits = kFilterBits);
  ~FirstSeenIndex();
  FirstSeenIndex(const FirstSeenIndex&) = delete;
  FirstSeenIndex& operator=(const FirstSeenIndex&) = delete;

  // The block the text was added with; 0 when it was not added.
  int Find(std::string_view text);
  // Adds a text that is not in the index yet, with its block (above 0).
  void Add(std::string_view text, int block);
  // Sorted runs on file, for tests: how the index grows.
  size_t Runs() const { return runs_.size(); }
  // The filter's size in bits, for tests.
  size_t FilterBits() const { return filterBits_; }
  static constexpr size_t kFilterBits = size_t{1} << 20;

  // One text seen: its hash, where its bytes are and its block (a run's entries are
  // written field by field, little-endian).
  struct Entry {
    uint64_t hash = 0;
    uint64_t textAt = 0;
    uint32_t textSize = 0;
    int32_t block = 0;
  };
  struct Run;  // a sorted run of entries

 private:
  bool MayHave(uint64_t hash) const;
  void Remember(uint64_t hash);
  // Doubles the filter when the texts reach one for every kBitsPerText of its bits.
  void GrowFilter();
  // The text of an entry equals text.
  bool SameText(const Entry& entry, std::string_view text);
  // Writes the buffer as a run and merges runs of like size.
  void FlushBuffer();
  int FindIn(Run& run, uint64_t hash, std::string_view text);

  size_t filterBits_;                       // a power of two
  std::vector<uint64_t> filter_;            // filterBits_ bits, set by Remember
  size_t added_ = 0;                        // texts added
  bool filterGrows_ = true;                 // false once the runs could not be read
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
