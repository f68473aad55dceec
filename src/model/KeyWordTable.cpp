#include "model/KeyWordTable.h"

#include <cstring>
#include <new>

#include "hostcalls/HostCalls.h"

#include "kxwhost/Formats.h"

namespace kx {

namespace {

using kxwhost::GetLE16;
// Section 1 of "T1KW": the record count, then the records.
constexpr uint32_t kCountSize = kxwhost::kKeywordCountSize;
constexpr uint32_t kRecordSize = kxwhost::KeywordRec::kSize;

// The word at offset 10 of the record given for a keyword that is absent.
constexpr uint16_t kDefaultWord10 = 1;

}  // namespace

KeyWordTable::KeyWordTable(HostSysFile* file) {
  HostSysFileOpenSection(file, kxwhost::kKeywordRecordSection);
  uint8_t countBytes[kCountSize] = {0, 0};
  HostSysFileRead(file, countBytes, kCountSize);
  uint16_t count = GetLE16(countBytes, 0);
  if (count == 0) return;
  uint32_t size = static_cast<uint32_t>(count) * kRecordSize;
  records_ = new (std::nothrow) uint8_t[size];
  if (records_ == nullptr) return;
  if (!HostSysFileRead(file, records_, size)) {
    delete[] records_;
    records_ = nullptr;
    return;
  }
  count_ = count;
  Decode();
}

KeyWordTable::KeyWordTable(const uint8_t* section, uint32_t length) {
  if (section == nullptr || length < kCountSize) return;
  uint16_t count = GetLE16(section, 0);
  uint32_t size = static_cast<uint32_t>(count) * kRecordSize;
  if (count == 0 || length - kCountSize < size) return;
  records_ = new (std::nothrow) uint8_t[size];
  if (records_ == nullptr) return;
  std::memcpy(records_, section + kCountSize, size);
  count_ = count;
  Decode();
}

KeyWordTable::~KeyWordTable() { delete[] records_; }

void KeyWordTable::Decode() {
  decoded_.reserve(count_);
  for (int position = 0; position < count_; ++position) {
    const uint8_t* bytes = records_ + static_cast<size_t>(position) * kRecordSize;
    const KeyWordRec rec = kxwhost::ReadKeywordRecord(bytes);
    decoded_.push_back(rec);
    if (rec.group == 0 || rec.group == rec.keyword) groups_.push_back(rec.keyword);
  }
}

bool KeyWordTable::Find(int keyword, int* position) {
  // Tries the last probed position first, which makes repeated lookups of one keyword cheap. After
  // a miss the cache holds the last position probed, which does no harm because the keyword is
  // compared again.
  if (count_ > 0 && cache_ < count_ && RecordAt(cache_).keyword == keyword) {
    if (position != nullptr) *position = cache_;
    return true;
  }
  int low = 0;
  int high = static_cast<int>(count_) - 1;
  // The search needs records in ascending signed order. With keywords -5, 100, 101 and 30217,
  // looking for 101 probes position 1 (100), moves low to 2 and finds it at position 2.
  while (low <= high) {
    int middle = (low + high) / 2;
    cache_ = middle;
    int probed = RecordAt(middle).keyword;
    if (probed == keyword) {
      if (position != nullptr) *position = middle;
      return true;
    }
    if (keyword < probed)
      high = middle - 1;
    else
      low = middle + 1;
  }
  if (position != nullptr) *position = -1;
  return false;
}

bool KeyWordTable::Get(int keyword, KeyWordRec* rec) {
  int position = -1;
  bool found = Find(keyword, &position);
  KeyWordRec result;
  if (found) {
    result = RecordAt(position);
  } else {
    result.word10 = kDefaultWord10;
  }
  if (rec != nullptr) *rec = result;
  return found;
}

int KeyWordTable::CountGroups() const {
  int groups = 0;
  for (int i = 0; i < count_; ++i) {
    KeyWordRec rec = RecordAt(i);
    if (rec.group == 0 || rec.group == rec.keyword) ++groups;
  }
  return groups;
}

bool KeyWordTable::FirstGroup(int* keyword) {
  walk_ = 0;
  return NextGroup(keyword);
}

bool KeyWordTable::NextGroup(int* keyword) {
  while (walk_ < count_) {
    // The position moves on before the test, so the next call resumes behind the group returned
    // here. The table holds one walk at a time: FirstGroup restarts it for every caller.
    KeyWordRec rec = RecordAt(walk_++);
    if (rec.group == 0 || rec.group == rec.keyword) {
      if (keyword != nullptr) *keyword = rec.keyword;
      return true;
    }
  }
  if (keyword != nullptr) *keyword = 0;
  return false;
}

}  // namespace kx
