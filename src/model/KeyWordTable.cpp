#include "model/KeyWordTable.h"

#include <cstring>
#include <new>

#include <kxwkw/SysFileIn.h>

#include "base/LittleEndian.h"

namespace kx {

namespace {

// Section 1 of "T1KW": the record count, then the records.
constexpr int KEYWORD_SECTION = 1;
constexpr uint32_t COUNT_SIZE = 2;

// Field offsets inside one 14-byte record.
constexpr int REC_KEYWORD = 0;
constexpr int REC_GROUP = 2;
constexpr int REC_VALUE_TYPE = 6;
constexpr int REC_DATA_TYPE = 8;
constexpr int REC_WORD10 = 10;
constexpr int REC_CLASS = 12;

// The word at offset 10 of the record given for a keyword that is absent.
constexpr uint16_t DEFAULT_WORD10 = 1;

// The signed 16-bit word of a record at the field offset.
int16_t ReadI16(const uint8_t* record, int offset) { return static_cast<int16_t>(GetLE16(record, offset)); }

}  // namespace

KeyWordTable::KeyWordTable(SysFileIn& file) {
  file.OpenSectionRead(KEYWORD_SECTION);
  uint8_t countBytes[COUNT_SIZE] = {0, 0};
  file.Read(countBytes, COUNT_SIZE);
  uint16_t count = GetLE16(countBytes, 0);
  if (count == 0) return;
  uint32_t size = static_cast<uint32_t>(count) * KEYWORD_REC_SIZE;
  records_ = new (std::nothrow) uint8_t[size];
  if (records_ == nullptr) return;
  if (!file.Read(records_, size)) {
    delete[] records_;
    records_ = nullptr;
    return;
  }
  count_ = count;
  Decode();
}

KeyWordTable::KeyWordTable(const uint8_t* section, uint32_t length) {
  if (section == nullptr || length < COUNT_SIZE) return;
  uint16_t count = GetLE16(section, 0);
  uint32_t size = static_cast<uint32_t>(count) * KEYWORD_REC_SIZE;
  if (count == 0 || length - COUNT_SIZE < size) return;
  records_ = new (std::nothrow) uint8_t[size];
  if (records_ == nullptr) return;
  std::memcpy(records_, section + COUNT_SIZE, size);
  count_ = count;
  Decode();
}

KeyWordTable::~KeyWordTable() { delete[] records_; }

void KeyWordTable::Decode() {
  decoded_.reserve(count_);
  for (int position = 0; position < count_; ++position) {
    const uint8_t* bytes = records_ + static_cast<size_t>(position) * KEYWORD_REC_SIZE;
    KeyWordRec rec;
    rec.keyword = ReadI16(bytes, REC_KEYWORD);
    rec.group = ReadI16(bytes, REC_GROUP);
    rec.valueType = ReadI16(bytes, REC_VALUE_TYPE);
    rec.dataType = ReadI16(bytes, REC_DATA_TYPE);
    rec.word10 = GetLE16(bytes, REC_WORD10);
    rec.cls = bytes[REC_CLASS];
    decoded_.push_back(rec);
    if (rec.group == 0 || rec.group == rec.keyword) groups_.push_back(rec.keyword);
  }
}

bool KeyWordTable::Find(int keyword, int* position) {
  if (count_ > 0 && cache_ < count_ && RecordAt(cache_).keyword == keyword) {
    if (position != nullptr) *position = cache_;
    return true;
  }
  int low = 0;
  int high = static_cast<int>(count_) - 1;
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
    result.word10 = DEFAULT_WORD10;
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
