// The entries of the account table: for every source account text, the account number
// and stamp of its first entry (a later entry of the same text, letter case ignored, is
// never found, so it is not kept). The memory they take stays small however many
// clients a run converts: the entries themselves go to a temporary file (to memory when
// none can be made); memory holds an open-addressing table of 5 bytes a slot, the
// entry's place in the file and 8 bits of its text's hash, so that a lookup reads an
// entry from the file only when those 8 bits match (about one probe in 256 otherwise).
//
// Lifetime: one per AccountTable; the temporary file goes with it.
#ifndef KX_STORAGE_ACCOUNTENTRIES_H
#define KX_STORAGE_ACCOUNTENTRIES_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kx {

class AccountEntries {
 public:
  AccountEntries();
  ~AccountEntries();
  AccountEntries(const AccountEntries&) = delete;
  AccountEntries& operator=(const AccountEntries&) = delete;

  // Adds an entry, unless an entry of an equal text (letter case ignored) is held.
  void Add(const char* text, int32_t account, int32_t stamp);
  // The first entry of a text equal to text, letter case ignored; false when none.
  bool Find(const char* text, int32_t* account, int32_t* stamp /* OUT */) const;

 private:
  struct Entry {
    int32_t account = 0;
    int32_t stamp = 0;
    std::string folded;
  };
  // The slot of the folded text, or the free slot where it would go.
  size_t SlotOf(const std::string& folded, uint32_t hash, bool* found /* OUT */) const;
  // The entry stored at place; false when it cannot be read.
  bool ReadAt(uint32_t place, Entry* entry /* OUT */) const;
  // The entry at the file's position, which moves past it.
  bool ReadNext(Entry* entry /* OUT */) const;
  // Stores the entry and gives its place; false when it can be stored nowhere.
  bool Write(const std::string& folded, int32_t account, int32_t stamp, uint32_t* place /* OUT */);
  // Twice the slots, the stored entries placed again.
  void Grow();
  // Reads the stored entries into memory and goes on there; false when they cannot be read.
  bool MoveToMemory();

  std::vector<uint32_t> places_;  // place + 1 of the entry in the slot; 0 marks a free slot
  std::vector<uint8_t> tags_;     // the top 8 bits of the slot's text hash
  size_t used_ = 0;
  std::FILE* file_ = nullptr;  // the stored entries: account, stamp, text length, text
  std::string memory_;         // the same, when no temporary file could be made
  uint64_t size_ = 0;          // bytes stored
  mutable bool atEnd_ = true;  // the file's position is at its end, after a write
};

}  // namespace kx

#endif
