// The name lookup of a client's table: small codes may carry an index into a table of
// names (code + index x 128). TableMgr implements it; the value parsers only look up.
#ifndef KX_MODEL_NAMETABLE_H
#define KX_MODEL_NAMETABLE_H

class NameLookup {
 public:
  virtual ~NameLookup() = default;
  // The text of a valid name index (1 <= index < count), else null.
  virtual const char* GetName(int index) const = 0;
};

#endif
