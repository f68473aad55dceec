// A page allocator for the model's tests that lets a given number of page allocations
// succeed and then fails every one, so that the pools' and the table manager's answers
// to a failed page can be checked. The limit holds while a PageLimit lives.
#ifndef KX_MODEL_PAGELIMIT_H
#define KX_MODEL_PAGELIMIT_H

#include <cstdlib>

#include "model/ObjMgr.h"

namespace kx {

// Installs the limited allocator for its lifetime and restores the previous one after.
class PageLimit {
 public:
  explicit PageLimit(int pages) : previous_(ObjMgr::SetPageAllocator(LimitedPages)) {
    PagesLeft() = pages;
  }
  ~PageLimit() { ObjMgr::SetPageAllocator(previous_); }
  PageLimit(const PageLimit&) = delete;
  PageLimit& operator=(const PageLimit&) = delete;

 private:
  static int& PagesLeft() {
    static int pages = 0;
    return pages;
  }
  static void* LimitedPages(size_t bytes) {
    if (PagesLeft() <= 0) return nullptr;
    --PagesLeft();
    return std::malloc(bytes);
  }

  ObjMgr::PageAllocator previous_;
};

}  // namespace kx

#endif
