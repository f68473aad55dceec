// The registration table of the source packages this library converts: their type codes,
// XferTypes and converters. The run hands it to the reader (XferLdr); the host's tools
// list its type codes. Everything else about a package lives in its converter's file
// (version tag, field sequence, field rules, mapping profile): a further package is one
// more converter and one more row here.
#ifndef KX_CONVERTERS_PACKAGECONVERTERS_H
#define KX_CONVERTERS_PACKAGECONVERTERS_H

#include "extract/ConverterTable.h"

namespace kx {

// The packages' XferTypes, as GetXferType reports them for an open extraction file.
enum : int { kXferTypeFernwick = 2, kXferTypeQuillan = 3 };

// The Quillan row, then the Fernwick row.
ConverterTable PackageConverters();

}  // namespace kx

#endif
