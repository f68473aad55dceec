// Converter for extraction files of type "FW3", with everything the library knows about
// the package: version tag, field sequence, the field hook that rewrites the package's
// encodings into the forms the mapping expects, and the package's mapping profile.
#ifndef KX_CONVERTERS_XFER3FERNWICK_H
#define KX_CONVERTERS_XFER3FERNWICK_H

#include "extract/XferProg.h"

namespace kx {

class XFer3Fernwick : public XferProg {
 public:
  XFer3Fernwick();
  bool FieldHook(int field, char* text) override;
  void AddHookReads(int field, FieldSet& reads) const override;
};

}  // namespace kx

#endif
