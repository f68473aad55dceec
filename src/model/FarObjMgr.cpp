#include "model/FarObjMgr.h"

namespace kx {

namespace {
constexpr const char* kFarObjMgrMallocMessage =
    "Malloc error in FarObjMgr::GetNewObj %s Pagenumber=%d\n";
}

FarObjMgr::FarObjMgr(const char* name, size_t objectSize, int objectsPerPage, int maxObjects)
    : ObjMgr(name, objectSize, objectsPerPage, maxObjects, kFarObjMgrMallocMessage) {}

}  // namespace kx
