/*
 * Copies texts one behind another into malloc'ed pages and records each copy's address in a slot
 * taken from the base pool. GetNewString takes the slot first and then asks TextRoom for the
 * bytes, and once either has failed callers get the shared empty string. The pages are chained
 * through a pointer at their start, which the destructor follows to free them.
 */
#include "model/StringObjMgr.h"

#include "base/Diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kx {

namespace {
constexpr const char* STRINGS_POOL_NAME = "Strings";
constexpr const char* GETNEWSTRING_MALLOC_MESSAGE = "Malloc error in StringObjMgr::GetNewString\n";
constexpr char SHARED_EMPTY[] = "";
// Bytes of texts in one text page; a client's texts fit a page or two.
constexpr size_t TEXT_PAGE_SIZE = 2048;
constexpr size_t PAGE_LINK_SIZE = sizeof(unsigned char*);
}  // namespace

const char* StringObjMgr::EmptyString() { return SHARED_EMPTY; }

StringObjMgr::StringObjMgr(int objectsPerPage, int maxStrings)
    : ObjMgr(STRINGS_POOL_NAME, sizeof(char*), objectsPerPage, maxStrings) {}

StringObjMgr::~StringObjMgr() {
  while (textPage_ != nullptr) {
    unsigned char* previous = nullptr;
    // The link has to be read before free releases the page that holds it.
    std::memcpy(&previous, textPage_, PAGE_LINK_SIZE);
    std::free(textPage_);
    textPage_ = previous;
  }
}

char* StringObjMgr::TextRoom(size_t bytes) {
  // With 2000 of 2048 bytes used, a request for 49 starts a new page and the 48 left over stay
  // unused.
  if (textPage_ == nullptr || textCapacity_ - textUsed_ < bytes) {
    const size_t capacity = bytes > TEXT_PAGE_SIZE ? bytes : TEXT_PAGE_SIZE;
    auto* page = static_cast<unsigned char*>(std::malloc(PAGE_LINK_SIZE + capacity));
    if (page == nullptr) return nullptr;
    std::memcpy(page, &textPage_, PAGE_LINK_SIZE);
    textPage_ = page;
    textUsed_ = 0;
    textCapacity_ = capacity;
  }
  char* room = reinterpret_cast<char*>(textPage_ + PAGE_LINK_SIZE + textUsed_);
  textUsed_ += bytes;
  return room;
}

const char* StringObjMgr::GetNewString(const char* text) {
  if (Failed()) return SHARED_EMPTY;
  void* slot = GetNewObj();
  if (Failed()) return SHARED_EMPTY;  // the overflow slot holds nothing to free
  const char* copy = SHARED_EMPTY;
  if (text != nullptr && text[0] != '\0') {
    size_t length = std::strlen(text);
    char* bytes = TextRoom(length + 1);
    if (bytes == nullptr) {
      Diagnostic(GETNEWSTRING_MALLOC_MESSAGE);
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
