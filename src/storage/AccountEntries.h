// The entries of the account table: for every source account text, the account number
// and stamp of its first entry (a later entry of the same text, letter case ignored, is
// never found, so it is not kept). The memory they take stays the same however many
// clients a run converts:
// - the entries themselves go to a temporary file as they come (account, stamp, text),
//   4 KB at a time;
// - their keys (the text's hash and the entry's place in that file) first go to a small
//   table in memory; when it is half full, its keys become a run sorted by hash in a
//   temporary file of its own, merged in the same pass with the newest runs that hold
//   no more keys than it (a binary counter: runs of 1, 2, 4, ... tables' worth of
//   keys, one for each bit set in the count of tables written). n keys are in at most
//   log2(n / 4,096) + 1 runs and each key is written once for each level it rises, so
//   the merges' work grows as n log n, not as n squared;
// - memory keeps the first hash of every page of each run, so a lookup reads one page
//   of keys from each run, and an entry only when its text's whole hash matches; and
//   one filter of 64 KB for all runs (a bit for every value of a hash's top 19 bits), so
//   that a lookup of a text not held mostly reads nothing.
// The temporary files are made in the folder TMPDIR names (else /tmp) and removed from it
// at once. When a temporary file cannot be made or written (a full disk), the entries from then
// on stay in memory, or the runs stay as they are and the keys stay in the table in
// memory, which then grows: nothing is lost.
//
// Lifetime: one per AccountTable; the temporary files go with it.
#ifndef KX_STORAGE_ACCOUNTENTRIES_H
#define KX_STORAGE_ACCOUNTENTRIES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class AccountEntries {
 public:
  // The table of the newest keys has this many slots by default; a run is written when
  // half of them are used.
  static constexpr size_t kRecentSlots = 8192;
  // Whether the table uses temporary files at all. Windows' tmpfile() makes its file in
  // the root folder of the current drive, which an ordinary user may not write (and under
  // Wine it is not safe across processes running at once): there the entries and keys
  // stay in memory, as they do elsewhere when no temporary file can be made.
#ifdef _WIN32
  static constexpr bool kUsesFiles = false;
#else
  static constexpr bool kUsesFiles = true;
#endif

  // recentSlots: the slots of the table of the newest keys, a power of two of at least 2
  // (tests take few, so that a few thousand keys make many runs).
  explicit AccountEntries(size_t recentSlots = kRecentSlots);
  ~AccountEntries();
  AccountEntries(const AccountEntries&) = delete;
  AccountEntries& operator=(const AccountEntries&) = delete;

  // Adds an entry, unless an entry of an equal text (letter case ignored) is held.
  void Add(const char* text, int32_t account, int32_t stamp);
  // The first entry of a text equal to text, letter case ignored; false when none.
  bool Find(const char* text, int32_t* account, int32_t* stamp /* OUT */) const;
  // The sorted runs of keys on file (for tests: how the merges went).
  size_t Runs() const { return runs_.size(); }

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
  struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  // Keys sorted by hash then place in a temporary file (unbuffered: read and written a
  // page at a time), 8 bytes a key.
  struct Run {
    std::unique_ptr<std::FILE, CloseFile> file;
    uint64_t count = 0;
    std::vector<uint32_t> fences;  // the hash of the first key of each page
  };
  class RunReader;

  // The order of keys in a run: by hash, then place.
  static bool Before(const Key& a, const Key& b);

  // The entry of the folded text; false when none is held.
  bool Search(const std::string& folded, uint32_t hash, Entry* entry /* OUT */) const;
  bool SearchRecent(const std::string& folded, uint32_t hash, Entry* entry /* OUT */) const;
  bool SearchRuns(const std::string& folded, uint32_t hash, Entry* entry /* OUT */) const;
  bool SearchRun(const Run& run, const std::string& folded, uint32_t hash,
                 Entry* entry /* OUT */) const;
  // True when the entry at place has the folded text (entry then holds it).
  bool Matches(uint32_t place, const std::string& folded, Entry* entry /* OUT */) const;

  // The entry stored at place; false when it cannot be read.
  bool ReadAt(uint32_t place, Entry* entry /* OUT */) const;
  // Stores the entry and gives its place; false when there is no room for it.
  bool Write(const std::string& folded, int32_t account, int32_t stamp, uint32_t* place /* OUT */);

  // Puts the key into the table in memory (which has room for it).
  void InsertRecent(const Key& key);
  // Writes the keys in memory as a run, merged with the newest runs no larger than it;
  // when that cannot be done, the runs stay as they are and the table in memory grows.
  void MergeRecent();
  // Twice the slots of the table in memory, its keys placed again.
  void GrowRecent();

  // The stored entries: account, stamp, text length, text. Those before onFile_ are in
  // the file, the others in memory_ (all of them when no temporary file could be made).
  std::FILE* file_ = nullptr;
  std::string memory_;
  uint64_t onFile_ = 0;  // bytes in the file
  uint64_t size_ = 0;    // bytes stored
  bool writing_ = true;  // false once a write to the file failed: the entries stay in memory

  // Keys not yet merged: open addressing, a slot of place 0 is free (places are kept + 1).
  std::vector<Key> recent_;
  size_t recentUsed_ = 0;
  bool merging_ = true;  // false once a merge failed: the keys stay in memory

  // Every older key, in runs: the largest (oldest) first, each larger than the next.
  std::vector<Run> runs_;
  std::vector<uint64_t> filter_;  // a bit for every top of a hash in the runs, from the first merge

  // The folded text that the last Find did not find, until the next Add: an Add of it
  // right after (the usual lookup, then record) need not search again.
  mutable std::string lastMiss_;
  mutable bool lastMissValid_ = false;
};

}  // namespace kx

#endif
