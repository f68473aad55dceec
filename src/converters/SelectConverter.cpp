/*
 * Compares the start of the type text with the two codes, ignoring case, and builds the matching
 * converter on the heap for the caller to delete. A match returns its XferType even when creation
 * left *out null, so callers must check the pointer too.
 */
#include "converters/SelectConverter.h"

#include <cstdio>
#include <new>

#include "base/NoCase.h"
#include "converters/XFer3Fernwick.h"
#include "converters/XFer3Quillan.h"

const char* const kKnownTypeCodes[KNOWN_TYPE_CODE_COUNT] = {"QL", "FW3"};

namespace {

const char* const kQuillanCode = kKnownTypeCodes[0];
const char* const kFernwickCode = kKnownTypeCodes[1];

// Creates a converter; null when memory runs out (constructors build vectors).
template <class Converter>
XferProg* MakeConverter() {
  try {
    return new (std::nothrow) Converter();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

int SelectConverter(const char* typeText, XferProg** out) {
  *out = nullptr;
  // Treated as an empty text, which matches neither code.
  if (typeText == nullptr) typeText = "";
  if (StartsWithNoCase(typeText, kQuillanCode)) {
    *out = MakeConverter<XFer3Quillan>();
    return XFER_TYPE_QUILLAN;
  }
  if (StartsWithNoCase(typeText, kFernwickCode)) {
    *out = MakeConverter<XFer3Fernwick>();
    return XFER_TYPE_FERNWICK;
  }
  printf("Unknown conversion type >%s<\n", typeText);
  return 0;
}
