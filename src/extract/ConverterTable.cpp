// Converter selection: the header's type code names the source package.
#include "extract/ConverterTable.h"

#include <cstdio>

#include "base/Diagnostics.h"
#include "base/NoCase.h"

namespace kx {

int SelectConverter(ConverterTable converters, const char* typeText, XferProg** out) {
  *out = nullptr;
  if (typeText == nullptr) typeText = "";
  for (const ConverterType& type : converters) {
    if (StartsWithNoCase(typeText, type.typeCode)) {
      *out = type.create();
      return type.xferType;
    }
  }
  Diagnostic("Unknown conversion type >%s<\n", typeText);
  return 0;
}

}  // namespace kx
