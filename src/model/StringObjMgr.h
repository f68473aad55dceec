// StringObjMgr: the pool of a TableMgr's texts. Each slot holds the pointer to one copy
// of a text; empty texts share one constant empty string. The copies are laid one after
// another in text pages of the pool's own (a text longer than a page gets one of its own),
// so a copy costs no allocation of its own. Destroying the pool frees every text page.
//
// Lifetime: a copy lives until the pool is destroyed. Equal texts get separate copies.
// Once the pool has failed (bound passed or no memory) it hands out the empty string.
#ifndef KX_MODEL_STRINGOBJMGR_H
#define KX_MODEL_STRINGOBJMGR_H

#include "model/ObjMgr.h"

namespace kx {

class StringObjMgr : public ObjMgr {
 public:
  StringObjMgr(int objectsPerPage, int maxStrings);
  ~StringObjMgr() override;

  // The pool's copy of text (null reads as empty); the shared empty string for "".
  const char* GetNewString(const char* text);
  // The shared empty string, never freed.
  static const char* EmptyString();

 private:
  // Room for length + 1 bytes in the current text page, or in a new one; null when no
  // page can be had.
  char* TextRoom(size_t bytes);

  // Text pages form a chain: each begins with the pointer to the page before it.
  unsigned char* textPage_ = nullptr;
  size_t textUsed_ = 0;
  size_t textCapacity_ = 0;
};

}  // namespace kx

#endif
