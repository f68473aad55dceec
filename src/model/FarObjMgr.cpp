/*
 * Passes the pool's settings unchanged to ObjMgr, together with a printf-style failure message
 * that takes a string and an int.
 */
#include "model/FarObjMgr.h"

namespace kx {

namespace {
constexpr const char* FAROBJMGR_MALLOC_MESSAGE =
    "Malloc error in FarObjMgr::GetNewObj %s Pagenumber=%d\n";
}

FarObjMgr::FarObjMgr(const char* name, size_t objectSize, int objectsPerPage, int maxObjects)
    : ObjMgr(name, objectSize, objectsPerPage, maxObjects, FAROBJMGR_MALLOC_MESSAGE) {}

}  // namespace kx
