// Accum: a byte buffer that grows by its growth step (or more, for a large append).
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "AccumTestSeam.h"
#include "kxwflat/kxwflat.h"

namespace {
// Allocations left before the test seam makes them fail; -1 when the seam is off. Atomic:
// the conversion library builds its images in Accum objects on a thread of its own.
std::atomic<int> g_allocationsAllowed{-1};

bool AllocationAllowed() {
  int left = g_allocationsAllowed.load();
  do {
    if (left < 0) return true;
    if (left == 0) return false;
  } while (!g_allocationsAllowed.compare_exchange_weak(left, left - 1));
  return true;
}
}  // namespace

void AccumFailAllocationsAfter(int allowed) { g_allocationsAllowed = allowed < 0 ? -1 : allowed; }

Accum::Accum(int initialSize, int growthStep) : growth_(growthStep > 0 ? growthStep : 1) {
  if (initialSize > 0 && AllocationAllowed()) {
    data_ = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(initialSize)));
    if (data_ != nullptr) capacity_ = initialSize;
  }
}

Accum::~Accum() { std::free(data_); }

bool Accum::AddData(const void* data, int count) {
  if (count < 0 || (count > 0 && data == nullptr)) return false;
  if (count == 0) return true;
  long long needed = static_cast<long long>(count_) + count;
  if (needed > 0x7FFFFFFF) return false;
  if (needed > capacity_) {
    long long capacity = static_cast<long long>(capacity_) + growth_;
    if (capacity < needed) capacity = needed;
    if (capacity > 0x7FFFFFFF) capacity = 0x7FFFFFFF;
    void* grown =
        AllocationAllowed() ? std::realloc(data_, static_cast<size_t>(capacity)) : nullptr;
    if (grown == nullptr) return false;
    data_ = static_cast<unsigned char*>(grown);
    capacity_ = static_cast<int>(capacity);
  }
  std::memcpy(data_ + count_, data, static_cast<size_t>(count));
  count_ = static_cast<int>(needed);
  return true;
}
