// The entries of the account table: for every source account text, the account number
// and stamp of its first entry (a later entry of the same text, letter case ignored, is
// never found, so it is not kept). They are kept in a disk-backed index (base/DiskIndex),
// keyed by the text in upper case, so that the memory they take stays the same however
// many clients a run converts; when no temporary file can be made or written they stay
// in memory, and nothing is lost.
//
// Lifetime: one per AccountTable; the temporary files go with it.
#ifndef KX_STORAGE_ACCOUNTENTRIES_H
#define KX_STORAGE_ACCOUNTENTRIES_H

#include <cstddef>
#include <cstdint>

#include "base/DiskIndex.h"

namespace kx {

class AccountEntries {
 public:
  // The table of the newest keys has this many slots by default; a run is written when
  // half of them are used.
  static constexpr size_t kRecentSlots = DiskIndex::kRecentSlots;

  // recentSlots: the slots of the table of the newest keys, a power of two of at least 2.
  explicit AccountEntries(size_t recentSlots = kRecentSlots);

  // Adds an entry, unless an entry of an equal text (letter case ignored) is held.
  void Add(const char* text, int32_t account, int32_t stamp);
  // The first entry of a text equal to text, letter case ignored; false (both 0) when none.
  bool Find(const char* text, int32_t* account, int32_t* stamp /* OUT */) const;
  // The sorted runs of keys on file (for tests).
  size_t Runs() const { return index_.Runs(); }

 private:
  DiskIndex index_;
};

}  // namespace kx

#endif
