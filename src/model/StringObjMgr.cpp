/*
 * Copies texts into chained pages and records each copy in a slot of the base pool, which thereby
 * bounds the number of texts. GetNewString takes the slot first, then room for the characters, and
 * any failure on the way leaves the whole pool failed.
 */
#include "model/StringObjMgr.h"

#include "base/Diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kx {

namespace {
constexpr const char* kStringsPoolName = "Strings";
constexpr const char* kGetNewStringMallocMessage = "Malloc error in StringObjMgr::GetNewString\n";
constexpr char kSharedEmpty[] = "";
// Bytes of texts in one text page; a client's texts fit a page or two.
constexpr size_t kTextPageSize = 2048;
constexpr size_t kPageLinkSize = sizeof(unsigned char*);
}  // namespace

const char* StringObjMgr::EmptyString() { return kSharedEmpty; }

StringObjMgr::StringObjMgr(int objectsPerPage, int maxStrings)
    : ObjMgr(kStringsPoolName, sizeof(char*), objectsPerPage, maxStrings) {}

StringObjMgr::~StringObjMgr() {
  while (textPage_ != nullptr) {
    unsigned char* previous = nullptr;
    // The link must be read before its page is freed.
    std::memcpy(&previous, textPage_, kPageLinkSize);
    std::free(textPage_);
    textPage_ = previous;
  }
}

char* StringObjMgr::TextRoom(size_t bytes) {
  // The rest of a page is given up when a text does not fit: with 2040 of 2048 bytes used, a text
  // needing 10 starts a new page.
  if (textPage_ == nullptr || textCapacity_ - textUsed_ < bytes) {
    const size_t capacity = bytes > kTextPageSize ? bytes : kTextPageSize;
    auto* page = static_cast<unsigned char*>(std::malloc(kPageLinkSize + capacity));
    // Returns before the chain is touched, so the earlier pages stay linked and are still freed.
    if (page == nullptr) return nullptr;
    std::memcpy(page, &textPage_, kPageLinkSize);
    textPage_ = page;
    textUsed_ = 0;
    textCapacity_ = capacity;
  }
  char* room = reinterpret_cast<char*>(textPage_ + kPageLinkSize + textUsed_);
  textUsed_ += bytes;
  return room;
}

const char* StringObjMgr::GetNewString(const char* text) {
  if (Failed()) return kSharedEmpty;
  void* slot = GetNewObj();
  if (Failed()) return kSharedEmpty;  // the overflow slot holds nothing to free
  const char* copy = kSharedEmpty;
  if (text != nullptr && text[0] != '\0') {
    size_t length = std::strlen(text);
    char* bytes = TextRoom(length + 1);
    if (bytes == nullptr) {
      Diagnostic(kGetNewStringMallocMessage);
      // The slot is already taken, so it gets the shared empty string below, and later calls stop
      // at the first check.
      MarkFailed();
    } else {
      std::memcpy(bytes, text, length + 1);
      copy = bytes;
    }
  }
  std::memcpy(slot, &copy, sizeof copy);
  return copy;
}

}  // namespace kx
