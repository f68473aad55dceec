// ByteAccum: bytes gathered in one of the host's accumulators (kxwflat's Accum), reached
// through the host calls. The base of the image's TableAccum and of the ColumnAccum of
// one Column.
//
// Lifetime: the accumulator is the object's own and freed with it; Data() is valid until
// the next AddData.
#ifndef KX_MODEL_BYTEACCUM_H
#define KX_MODEL_BYTEACCUM_H

#include <memory>

#include "hostcalls/HostCalls.h"

namespace kx {

class ByteAccum {
 public:
  ByteAccum(int initialSize, int growthStep) : accum_(HostAccumNew(initialSize, growthStep)) {}
  // Appends count bytes; false when memory ran out (also for the accumulator itself).
  bool AddData(const void* data, int count) {
    return accum_ != nullptr && HostAccumAdd(accum_.get(), data, count) != 0;
  }
  const unsigned char* Data() const { return accum_ ? HostAccumData(accum_.get()) : nullptr; }
  int Count() const { return accum_ ? HostAccumCount(accum_.get()) : 0; }

 private:
  std::unique_ptr<HostAccum, HostDelete> accum_;
};

}  // namespace kx

#endif
