// The entries of the account table: for every source account text, the account number
// and stamp of its first entry (a later entry of the same text, letter case ignored, is
// never found, so it is not kept). The memory they take stays the same however many
// clients a run converts:
// - the entries themselves go to a temporary file as they come (account, stamp, text);
// - their keys (the text's hash and the entry's place in that file) first go to a small
//   table in memory; when it is full, its keys are merged into a second temporary file
//   that holds every older key sorted by hash, one pass over the old file;
// - memory keeps the first hash of every page of that sorted file, so a lookup reads
//   one page of keys, and an entry only when its text's whole hash matches; and a
//   filter of 64 KB (a bit for every value of a hash's top 19 bits), so that a lookup
//   of a text not held mostly reads nothing.
// When a temporary file cannot be made or written (a full disk), the entries move to
// memory, or the keys stay in the table in memory, which then grows: nothing is lost.
//
// Lifetime: one per AccountTable; the temporary files go with it.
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
  // An entry's key: its folded text's hash and its place in the entries' store.
  struct Key {
    uint32_t hash = 0;
    uint32_t place = 0;
  };

  // The entry of the folded text; false when none is held.
  bool Search(const std::string& folded, uint32_t hash, Entry* entry /* OUT */) const;
  bool SearchRecent(const std::string& folded, uint32_t hash, Entry* entry /* OUT */) const;
  bool SearchSorted(const std::string& folded, uint32_t hash, Entry* entry /* OUT */) const;
  // True when the entry at place has the folded text (entry then holds it).
  bool Matches(uint32_t place, const std::string& folded, Entry* entry /* OUT */) const;

  // The entry stored at place; false when it cannot be read.
  bool ReadAt(uint32_t place, Entry* entry /* OUT */) const;
  // Stores the entry and gives its place; false when it can be stored nowhere.
  bool Write(const std::string& folded, int32_t account, int32_t stamp, uint32_t* place /* OUT */);
  // Reads the stored entries into memory and goes on there; false when they cannot be read.
  bool MoveToMemory();

  // Puts the key into the table in memory (which has room for it).
  void InsertRecent(const Key& key);
  // Merges the keys in memory into the sorted file; when that cannot be done, the table
  // in memory grows instead.
  void MergeRecent();
  // Twice the slots of the table in memory, its keys placed again.
  void GrowRecent();

  // The stored entries: account, stamp, text length, text.
  std::FILE* file_ = nullptr;
  std::string memory_;         // the same, when no temporary file could be made
  uint64_t size_ = 0;          // bytes stored
  mutable bool atEnd_ = true;  // the file's position is at its end, after a write

  // Keys not yet merged: open addressing, a slot of place 0 is free (places are kept + 1).
  std::vector<Key> recent_;
  size_t recentUsed_ = 0;
  bool merging_ = true;  // false once the sorted file failed: the keys stay in memory

  // Every older key, sorted by hash then place; 8 bytes a key.
  std::FILE* sorted_ = nullptr;
  uint64_t sortedCount_ = 0;
  std::vector<uint32_t> fences_;  // the hash of the first key of each page of the sorted file
  std::vector<uint64_t> filter_;  // a bit for every top of a hash in the sorted file, from the first merge

  // The folded text that the last Find did not find, until the next Add: an Add of it
  // right after (the usual lookup, then record) need not search again.
  mutable std::string lastMiss_;
  mutable bool lastMissValid_ = false;
};

}  // namespace kx

#endif
