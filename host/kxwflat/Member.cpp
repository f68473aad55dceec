// Family file members and their records: a member carries its ids, the permanent record
// and records 22 and 23, all held in memory until the family file is committed.
#include <cstring>

#include "kxwflat/kxwflat.h"

CMemRec::~CMemRec() = default;

bool CMemRec::ReadRec(void* buffer, int capacity, int* length, int) {
  if (length != nullptr) *length = 0;
  if (capacity < 0 || (buffer == nullptr && capacity > 0)) return false;
  size_t copied = std::min(bytes_.size(), static_cast<size_t>(capacity));
  if (copied > 0) std::memcpy(buffer, bytes_.data(), copied);
  if (length != nullptr) *length = static_cast<int>(copied);
  return copied == bytes_.size();
}

bool CMemRec::WriteRec(const void* bytes, int length, int) {
  if (length < 0 || (bytes == nullptr && length > 0)) return false;
  try {
    const auto* first = static_cast<const unsigned char*>(bytes);
    SetBytes(std::vector<unsigned char>(first, first + length));
    return true;
  } catch (...) {
    return false;  // no memory: the record keeps its bytes
  }
}

CFamMem::~CFamMem() = default;

void CFamMem::Init(CKxDbRec* rec, int) {
  if (rec == nullptr) return;
  identifier_ = rec->Account();
  memberId_ = rec->Account();
}

CFamMemAllData::CFamMemAllData(CFamFile* file, int) : file_(file) {}

CFamMemAllData::~CFamMemAllData() = default;

CMemRec* CFamMemAllData::GetRec(int recordNo, int, bool) {
  if (recordNo == kxwhost::kMemberRecordLater) return &rec22_;
  if (recordNo == kxwhost::kMemberRecordYearN) return &rec23_;
  return nullptr;
}

CMemRecPerm* CFamMemAllData::GetPermRec() { return &perm_; }

void CFamMemAllData::Restore(int32_t memberId, int32_t identifier) {
  memberId_ = memberId;
  identifier_ = identifier;
}
