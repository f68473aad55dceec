// One row per source package: the type code an extraction header begins with, the
// package's XferType and its converter.
#include "converters/PackageConverters.h"

#include <new>

#include "converters/XFer3Fernwick.h"
#include "converters/XFer3Quillan.h"

namespace kx {

namespace {

// Creates a converter; null when memory runs out (constructors build vectors).
template <class Converter>
XferProg* MakeConverter() {
  try {
    return new (std::nothrow) Converter();
  } catch (...) {
    return nullptr;
  }
}

constexpr ConverterType kPackageConverters[] = {
    {"QL", kXferTypeQuillan, MakeConverter<XFer3Quillan>},
    {"FW3", kXferTypeFernwick, MakeConverter<XFer3Fernwick>},
};

}  // namespace

ConverterTable PackageConverters() { return kPackageConverters; }

}  // namespace kx
