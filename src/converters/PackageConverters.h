// The registration table of the source packages this library converts: their type codes
// and converters. The run hands it to the reader (XferLdr); the host's tools list its
// type codes.
#ifndef KX_CONVERTERS_PACKAGECONVERTERS_H
#define KX_CONVERTERS_PACKAGECONVERTERS_H

#include "extract/ConverterTable.h"

namespace kx {

// The Quillan row, then the Fernwick row.
ConverterTable PackageConverters();

}  // namespace kx

#endif
