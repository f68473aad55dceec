// The host's keyword table, loaded once per run from section 1 of the "T1KW" system file:
// one 14-byte record per keyword with its group and how its values are shown. The table
// manager builds its index from the group keywords; the serialiser reads the records.
//
// Lifetime: the table owns a copy of the records and lives for the run; it keeps no
// reference to the reader or bytes it was loaded from.
#ifndef KX_MODEL_KEYWORDTABLE_H
#define KX_MODEL_KEYWORDTABLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kxwhost/Formats.h"

struct HostSysFile;

namespace kx {

// One keyword record, read field by field from its 14 little-endian bytes (the host's
// layout, kxwhost::KeywordRec). word10 is 1 in the default record.
using KeyWordRec = kxwhost::KeywordRecord;

class KeyWordTable {
 public:
  // Reads section 1 through the host's opened reader; an unreadable section gives 0
  // records.
  explicit KeyWordTable(HostSysFile* file);
  // From a section's bytes (count and records), as the file reader delivers them.
  KeyWordTable(const uint8_t* section, uint32_t length);
  ~KeyWordTable();
  KeyWordTable(const KeyWordTable&) = delete;
  KeyWordTable& operator=(const KeyWordTable&) = delete;

  bool Find(int keyword, int* position /* OUT: -1 when absent */);
  // The keyword's record, or the default record (word10 = 1, all else 0) when absent.
  bool Get(int keyword, KeyWordRec* rec /* OUT */);
  int CountGroups() const;
  bool FirstGroup(int* keyword /* OUT */);
  bool NextGroup(int* keyword /* OUT */);
  // The keywords the group walk gives, in table order (made once, when the table is
  // loaded): every table manager of the run builds its index from them.
  const std::vector<int32_t>& GroupKeywords() const { return groups_; }
  uint16_t Count() const { return count_; }

 private:
  KeyWordRec RecordAt(int position) const { return decoded_[static_cast<size_t>(position)]; }
  // Decodes the records once and lists the group keywords.
  void Decode();
  uint8_t* records_ = nullptr;
  std::vector<KeyWordRec> decoded_;  // the records read field by field, in table order
  std::vector<int32_t> groups_;
  uint16_t count_ = 0;
  int cache_ = 0;
  int walk_ = 0;
};

}  // namespace kx

#endif
