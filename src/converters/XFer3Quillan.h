// Converter for extraction files whose type begins "QL", with everything the library
// knows about the package: version tag, field sequence, the field hook and the package's
// mapping profile; the field rules it shares with the other converter live once, in
// FieldRules.
#ifndef KX_CONVERTERS_XFER3QUILLAN_H
#define KX_CONVERTERS_XFER3QUILLAN_H

#include "extract/XferProg.h"

namespace kx {

class XFer3Quillan : public XferProg {
 public:
  XFer3Quillan();
  bool FieldHook(int field, char* text) override;
  void AddHookReads(int field, FieldSet& reads) const override;
};

}  // namespace kx

#endif
