// The registration table through which the reader finds the converter of an extraction
// file: one row per source package, with the type code that selects it and the function
// that creates its converter. The run hands the table to XferLdr, so the reader names no
// package; a new package is one more row.
#ifndef KX_EXTRACT_CONVERTERTABLE_H
#define KX_EXTRACT_CONVERTERTABLE_H

#include <span>

#include "extract/XferProg.h"

namespace kx {

struct ConverterType {
  const char* typeCode;   // a header's type text must begin with it (any case)
  int xferType;           // what GetXferType reports for the package
  XferProg* (*create)();  // null when memory runs out
};

using ConverterTable = std::span<const ConverterType>;

// Creates the converter of the first row whose type code begins typeText and stores it
// through *out (null when it could not be created). Returns the row's XferType, or 0 for
// an unknown type code after printing "Unknown conversion type >%s<\n".
int SelectConverter(ConverterTable converters, const char* typeText, XferProg** out /* OUT */);

}  // namespace kx

#endif
