#include "extract/XferProg.h"

#include "base/Diagnostics.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace kx {

XferProg::XferProg() = default;

XferProg::~XferProg() { delete[] fieldIndex_; }

// The base converter rewrites nothing and handles no field.
bool XferProg::FieldHook(int, char*) { return false; }

// The base converter's hook reads nothing.
void XferProg::AddHookReads(int, FieldSet&) const {}

// The base converter has nothing to finish at the end of a block.
void XferProg::EndClientHook() {}

// Builds the direct index from field number to 1-based line; a field listed twice maps
// to its later line.
bool XferProg::InitFieldSequence(const uint32_t* sequence, uint32_t count) {
  delete[] fieldIndex_;
  fieldIndex_ = nullptr;
  sequenceCount_ = 0;
  highestField_ = 0;
  if (sequence == nullptr || count == 0) return false;
  uint32_t highest = sequence[count - 1];
  for (uint32_t j = 0; j < count; ++j) {
    if (sequence[j] > highest) highest = sequence[j];
  }
  const size_t entries = static_cast<size_t>(highest) + 1;
  fieldIndex_ = new (std::nothrow) uint32_t[entries]();
  if (fieldIndex_ == nullptr) {
    Diagnostic("malloc failure in InitFieldSequence\n");
    return false;
  }
  for (uint32_t j = 0; j < count; ++j) fieldIndex_[sequence[j]] = j + 1;
  sequenceCount_ = count;
  highestField_ = highest;
  return true;
}

// A bound check and one array read.
uint32_t XferProg::FieldLineNo(uint32_t field) const {
  if (fieldIndex_ == nullptr || field > highestField_) return 0;
  return fieldIndex_[field];
}

// Keeps at most 127 characters of the tag.
void XferProg::SetVersionTag(const char* tag) {
  if (tag == nullptr) tag = "";
  strncpy(versionTag_, tag, sizeof versionTag_ - 1);
  versionTag_[sizeof versionTag_ - 1] = '\0';
}

}  // namespace kx
