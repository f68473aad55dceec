#include "model/StringObjMgr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr const char* STRINGS_POOL_NAME = "Strings";
constexpr const char* GETNEWSTRING_MALLOC_MESSAGE = "Malloc error in StringObjMgr::GetNewString\n";
constexpr char SHARED_EMPTY[] = "";
}  // namespace

const char* StringObjMgr::EmptyString() { return SHARED_EMPTY; }

StringObjMgr::StringObjMgr(int objectsPerPage, int maxStrings)
    : ObjMgr(STRINGS_POOL_NAME, sizeof(char*), objectsPerPage, maxStrings) {}

StringObjMgr::~StringObjMgr() {
  for (int page = 0; page <= CurrentPage(); ++page) {
    int used = page < CurrentPage() ? ObjectsPerPage() : UsedInCurrentPage();
    for (int i = 0; i < used; ++i) {
      char* copy = nullptr;
      std::memcpy(&copy, SlotAt(page, i), sizeof copy);
      if (copy != SHARED_EMPTY) std::free(copy);
    }
  }
}

const char* StringObjMgr::GetNewString(const char* text) {
  if (Failed()) return SHARED_EMPTY;
  void* slot = GetNewObj();
  if (Failed()) return SHARED_EMPTY;  // the overflow slot holds nothing to free
  const char* copy = SHARED_EMPTY;
  if (text != nullptr && text[0] != '\0') {
    size_t length = std::strlen(text);
    char* bytes = static_cast<char*>(std::malloc(length + 1));
    if (bytes == nullptr) {
      std::printf(GETNEWSTRING_MALLOC_MESSAGE);
      MarkFailed();
    } else {
      std::memcpy(bytes, text, length + 1);
      copy = bytes;
    }
  }
  std::memcpy(slot, &copy, sizeof copy);
  return copy;
}
