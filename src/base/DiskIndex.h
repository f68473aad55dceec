// An index of byte texts (keys), each with a payload of bytes, that keeps the first
// payload added for a key, for any number of keys in memory that stays the same however
// many are added:
// - the records (key and payload) go to a temporary file as they come, 4 KB at a time;
// - their index keys (a 32-bit hash of the key and the record's place in that file)
//   first go to a small table in memory; when it is half full, its keys become a run
//   sorted by hash in a temporary file of its own, merged in the same pass with the
//   newest runs that hold no more keys than it (a binary counter: runs of 1, 2, 4, ...
//   tables' worth of keys, one for each bit set in the count of tables written). n keys
//   are in at most log2(n / table) + 1 runs and each key is written once for each level
//   it rises, so the merges' work grows as n log n, not as n squared;
// - memory keeps the first hash of every page of each run, so a lookup reads one page
//   of keys from each run, and a record only when its key's hash matches; and one bit
//   filter for all keys (four bits for each, set from the index key's hash), so that a
//   lookup of a key not held mostly reads nothing. The filter starts at 128 KB and
//   doubles, set again from the index keys, whenever it holds more than one key for
//   every 16 of its bits (up to kMaxFilterBits), so that it passes about 1 key in 400
//   not held at any count.
// When a temporary file cannot be made or written (a full disk), the records from then
// on stay in memory, or the runs stay as they are and the keys stay in the table in
// memory, which then grows: nothing is lost. Where there are no temporary files
// (kTemporaryFiles), everything stays in memory from the start.
//
// Lifetime: the temporary files go with the index. Not for use by several threads.
#ifndef KX_BASE_DISKINDEX_H
#define KX_BASE_DISKINDEX_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/TemporaryFile.h"

namespace kx {

class DiskIndex {
 public:
  // The table of the newest keys has this many slots by default; a run is written when
  // half of them are used.
  static constexpr size_t kRecentSlots = 8192;
  // Records past this many bytes in all are not kept (places are 32-bit, and a 32-bit
  // file offset must reach them).
  static constexpr uint64_t kMaxBytes = 0x7FFFFFF0u;
  // The filter's bits at the start and at most (16 MB: past 8 million keys it passes
  // more keys not held).
  static constexpr size_t kMinFilterBits = size_t{1} << 20;
  static constexpr size_t kMaxFilterBits = size_t{1} << 27;

  // The hash of a key; the index keeps its high 32 bits (KeyHash).
  using Hash = uint64_t (*)(std::string_view key);
  static uint64_t DefaultHash(std::string_view key);

  // recentSlots: the slots of the table of the newest keys, a power of two of at least
  // 2 (tests take few, so that a few thousand keys make many runs); files: where the
  // temporary files come from; hash: the keys' hash (tests give a weak one, so that keys
  // share hashes).
  explicit DiskIndex(size_t recentSlots = kRecentSlots, TemporaryFiles files = {},
                     Hash hash = DefaultHash);
  ~DiskIndex();
  DiskIndex(const DiskIndex&) = delete;
  DiskIndex& operator=(const DiskIndex&) = delete;

  // Adds key with its payload, unless key is held: then the first payload stays. False
  // when key was held, or when the records have no room for it (it is not found later).
  bool Add(std::string_view key, std::string_view payload);
  // The payload added with key; false (payload emptied) when key is not held.
  bool Find(std::string_view key, std::string* payload /* OUT */) const;
  // The sorted runs of keys on file (for tests: how the merges went).
  size_t Runs() const { return runs_.size(); }
  // The bits of the filter now (for tests: how it grew).
  size_t FilterBits() const { return filter_.size() * 64; }

 private:
  // An index key: the hash of the record's key and the record's place + 1 in the store
  // (0: a free slot of the table in memory).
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
  static uint32_t KeyHash(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

  bool MayHold(uint32_t keyHash) const;
  void Remember(uint32_t keyHash);
  // Doubles the filter and sets it again from every index key, when it holds too many
  // keys for its size; when a run cannot be read, it passes every key from then on.
  void GrowFilter();

  // The payload of key; false when it is not held.
  bool Search(std::string_view key, uint32_t keyHash, std::string* payload /* OUT */) const;
  bool SearchRecent(std::string_view key, uint32_t hash, std::string* payload /* OUT */) const;
  bool SearchRun(const Run& run, std::string_view key, uint32_t hash,
                 std::string* payload /* OUT */) const;
  // True when the record at place has key (payload then holds its payload).
  bool Matches(uint32_t place, std::string_view key, std::string* payload /* OUT */) const;
  // The bytes of the record store from at; false when they cannot be read.
  bool ReadAt(uint64_t at, size_t size, char* bytes /* OUT */) const;

  // Stores the record and gives its place; false when there is no room for it.
  bool Write(std::string_view key, std::string_view payload, uint32_t* place /* OUT */);

  // A new temporary file, the failure told when none can be made.
  std::FILE* NewFile() const;
  void Failed() const;

  // Puts the key into the table in memory (which has room for it).
  void InsertRecent(const Key& key);
  // Writes the keys in memory as a run, merged with the newest runs no larger than it;
  // when that cannot be done, the runs stay as they are and the table in memory grows.
  void MergeRecent();
  // Twice the slots of the table in memory, its keys placed again.
  void GrowRecent();

  Hash hash_;
  TemporaryFiles files_;

  // The stored records: key length, payload length, key, payload. Those before onFile_
  // are in the file, the others in memory_ (all of them when no file could be made).
  std::FILE* file_ = nullptr;
  std::string memory_;
  uint64_t onFile_ = 0;  // bytes in the file
  uint64_t size_ = 0;    // bytes stored
  bool writing_ = true;  // false once a write to the file failed: the records stay in memory

  std::vector<uint64_t> filter_;  // bits set by Remember for every key held
  uint64_t keys_ = 0;             // keys held
  bool filterGrows_ = true;       // false once setting a larger filter failed

  // Keys not yet merged: open addressing.
  std::vector<Key> recent_;
  size_t recentUsed_ = 0;
  bool merging_ = true;  // false once a merge failed: the keys stay in memory

  // Every older key, in runs: the largest (oldest) first, each larger than the next.
  std::vector<Run> runs_;

  // The key that the last Find did not find, until the next Add: an Add of it right
  // after (the usual lookup, then record) need not search again.
  mutable std::string lastMiss_;
  mutable uint32_t lastMissKeyHash_ = 0;  // its KeyHash
  mutable bool lastMissValid_ = false;
};

}  // namespace kx

#endif
