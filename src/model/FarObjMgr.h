// FarObjMgr: the paged pool of the TableMgr's nodes (Columns, Cells, JCells). It is an
// ObjMgr in every respect; only its allocation-failure message names FarObjMgr.
#ifndef KX_MODEL_FAROBJMGR_H
#define KX_MODEL_FAROBJMGR_H

#include "model/ObjMgr.h"

namespace kx {

class FarObjMgr : public ObjMgr {
 public:
  FarObjMgr(const char* name, size_t objectSize, int objectsPerPage, int maxObjects);
};

}  // namespace kx

#endif
