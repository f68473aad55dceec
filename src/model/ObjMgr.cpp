/*
 * Hands out fixed-size slots from pages that are allocated one at a time as they fill up.
 * GetNewObj takes the next slot of the current page and moves to a new page when that one is full.
 * Failure is permanent: once it is set, every call ends in the overflow slot.
 */
#include "model/ObjMgr.h"

#include "base/Diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kx {

namespace {

constexpr const char* kMaxPagesMessage = "Max pages of %d exceeded in %s object\n";
constexpr const char* kObjMgrMallocMessage = "Malloc error in ObjMgr::GetNewObj %s Pagenumber=%d\n";

void* MallocPage(size_t bytes) { return std::malloc(bytes); }

// Shared by every pool, so a replacement also affects the later pages of pools that already exist.
ObjMgr::PageAllocator g_pageAllocator = MallocPage;

// Pages needed for maxObjects, rounded up; at least one so that page 0 exists.
int PagesFor(int maxObjects, int perPage) {
  if (maxObjects <= 0) return 1;
  // For example, 500 objects at 32 per page give 531 / 32 = 16 pages, so the pool really holds
  // 512.
  return (maxObjects + perPage - 1) / perPage;
}

}  // namespace

ObjMgr::PageAllocator ObjMgr::SetPageAllocator(PageAllocator allocator) {
  PageAllocator previous = g_pageAllocator;
  g_pageAllocator = allocator != nullptr ? allocator : MallocPage;
  return previous;
}

ObjMgr::ObjMgr(const char* name, size_t objectSize, int objectsPerPage, int maxObjects)
    : ObjMgr(name, objectSize, objectsPerPage, maxObjects, kObjMgrMallocMessage) {}

ObjMgr::ObjMgr(const char* name, size_t objectSize, int objectsPerPage, int maxObjects,
               const char* mallocMessage)
    : objectSize_(objectSize),
      perPage_(objectsPerPage > 0 ? objectsPerPage : 1),
      maxPages_(PagesFor(maxObjects, perPage_)),
      name_(name != nullptr ? name : ""),
      mallocMessage_(mallocMessage) {
  if (objectSize_ == 0 || objectSize_ > kMaxObjectSize) {
    failed_ = true;
    return;
  }
  // The page pointers start as null, so the destructor may pass a page that was never allocated to
  // free().
  pages_ = new (std::nothrow) unsigned char*[static_cast<size_t>(maxPages_)]();
  if (pages_ == nullptr || !AllocatePage(0)) failed_ = true;
}

ObjMgr::~ObjMgr() {
  if (pages_ == nullptr) return;
  for (int page = 0; page <= currentPage_ && page < maxPages_; ++page) std::free(pages_[page]);
  delete[] pages_;
}

bool ObjMgr::AllocatePage(int page) {
  // Keeps the multiplication below from wrapping round to a page that is too small.
  if (objectSize_ > SIZE_MAX / static_cast<size_t>(perPage_)) return false;
  void* bytes = g_pageAllocator(objectSize_ * static_cast<size_t>(perPage_));
  pages_[page] = static_cast<unsigned char*>(bytes);
  return bytes != nullptr;
}

void* ObjMgr::Overflow() {
  // Clears what the previous caller stored, since all callers after a failure share this slot.
  std::memset(overflow_, 0, sizeof overflow_);
  return overflow_;
}

void* ObjMgr::GetNewObj() {
  if (failed_) return Overflow();
  if (used_ == perPage_) {
    int next = currentPage_ + 1;
    if (next >= maxPages_) {
      Diagnostic(kMaxPagesMessage, maxPages_, name_);
      failed_ = true;
      return Overflow();
    }
    if (!AllocatePage(next)) {
      Diagnostic(mallocMessage_, name_, next);
      failed_ = true;
      return Overflow();
    }
    // Moved on only after the allocation succeeded, so the current page is one that has memory.
    currentPage_ = next;
    used_ = 0;
  }
  return SlotAt(currentPage_, used_++);
}

void* ObjMgr::SlotAt(int page, int index) const {
  return pages_[page] + static_cast<size_t>(index) * objectSize_;
}

}  // namespace kx
