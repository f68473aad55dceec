#include "Block.h"

#include <memory>
#include <stdexcept>

#include "converters/PackageConverters.h"
#include "extract/XferProg.h"

using namespace kx;

namespace kxgen::detail {
namespace {

// The version of the extraction utility that each package's header names.
const char* UtilityVersion(Package package) {
  return package == Package::Quillan ? "24.1" : "2024.2";
}

// The line order of the package's converter, rebuilt from its field index, and the header
// with the package's type code and the converter's version tag.
Sequence BuildSequence(Package package) {
  const int xferType = package == Package::Quillan ? kXferTypeQuillan : kXferTypeFernwick;
  std::unique_ptr<XferProg> converter;
  const char* typeCode = "";
  for (const ConverterType& row : PackageConverters()) {
    if (row.xferType != xferType) continue;
    converter.reset(row.create());
    typeCode = row.typeCode;
  }
  if (converter == nullptr || !converter->Ready())
    throw std::logic_error("no converter for the package");
  if (converter->HighestField() > static_cast<uint32_t>(kHighestField))
    throw std::logic_error("field beyond the generator's range");
  Sequence s;
  s.fields.assign(converter->SequenceCount(), 0);
  s.lineOf.assign(kHighestField + 1, -1);
  for (uint32_t field = 1; field <= converter->HighestField(); ++field) {
    const uint32_t line = converter->FieldLineNo(field);
    if (line == 0) continue;
    s.fields[line - 1] = field;
    s.lineOf[field] = static_cast<int>(line - 1);
  }
  s.header = std::string("#{") + typeCode + " T3 extract " + UtilityVersion(package) + " " +
             converter->VersionTag() + "\n";
  return s;
}

}  // namespace

const Sequence& SequenceOf(Package package) {
  static const Sequence fernwick = BuildSequence(Package::Fernwick);
  static const Sequence quillan = BuildSequence(Package::Quillan);
  return package == Package::Quillan ? quillan : fernwick;
}

}  // namespace kxgen::detail
