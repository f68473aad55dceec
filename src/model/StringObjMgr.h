// StringObjMgr: the pool of a TableMgr's texts. Each slot holds the pointer to one
// separately allocated copy of a text; empty texts share one constant empty string.
// Destroying the pool frees every copy it made.
//
// Lifetime: a copy lives until the pool is destroyed. Equal texts get separate copies.
// Once the pool has failed (bound passed or no memory) it hands out the empty string.
#ifndef KX_MODEL_STRINGOBJMGR_H
#define KX_MODEL_STRINGOBJMGR_H

#include "model/ObjMgr.h"

class StringObjMgr : public ObjMgr {
 public:
  StringObjMgr(int objectsPerPage, int maxStrings);
  ~StringObjMgr() override;

  // The pool's copy of text (null reads as empty); the shared empty string for "".
  const char* GetNewString(const char* text);
  // The shared empty string, never freed.
  static const char* EmptyString();
};

#endif
