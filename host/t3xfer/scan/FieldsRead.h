// The fields of a client block that some part of the conversion reads, per source
// package: the mapping's, the client fields the run and the storing steps read, and the
// fields the package's converter reads for them. t3xfer links the library's reader only,
// so the build derives this table from the mapping's own tables (kx::FieldsRead, by
// src/mapping/WriteFieldsRead.cpp) instead of keeping a copy: the two cannot disagree.
// A field of a block outside its package's set never reaches the host.
#ifndef T3XFER_FIELDSREAD_H
#define T3XFER_FIELDSREAD_H

#include <span>

namespace t3xfer {

// The fields read of a block of the package of this XferType, in increasing order; none
// for an XferType of no package.
std::span<const int> FieldsReadOf(int xferType);

}  // namespace t3xfer

#endif
