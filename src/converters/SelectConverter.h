// Converter selection: the header's type code names the source package.
#ifndef KX_CONVERTERS_SELECTCONVERTER_H
#define KX_CONVERTERS_SELECTCONVERTER_H

#include "extract/XferProg.h"

// Creates the converter for the header's type text and stores it through *out (null when
// it could not be created). Returns the XferType, or 0 for an unknown type code after
// printing "Unknown conversion type >%s<\n".
int SelectConverter(const char* typeText, XferProg** out /* OUT */);

// The type codes that select a converter, as a type text must begin (any case): the
// Quillan code, then the Fernwick code. For messages that list the known types.
constexpr int KNOWN_TYPE_CODE_COUNT = 2;
extern const char* const kKnownTypeCodes[KNOWN_TYPE_CODE_COUNT];

#endif
