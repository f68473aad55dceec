// Converter for extraction files whose type begins "QL": version tag, field sequence and
// the field hook; the rules it shares with the other converter live once, in FieldRules.
#ifndef KX_CONVERTERS_XFER3QUILLAN_H
#define KX_CONVERTERS_XFER3QUILLAN_H

#include "extract/XferProg.h"

namespace kx {

class XFer3Quillan : public XferProg {
 public:
  XFer3Quillan();
  bool FieldHook(int field, char* text) override;
};

}  // namespace kx

#endif
