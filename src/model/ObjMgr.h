// ObjMgr: the paged pool of fixed-size objects from which a TableMgr takes its Columns,
// Cells, JCells and string slots. Slots are handed out from pages of a fixed number of
// objects and are never freed singly; the pool frees all pages at once when destroyed.
//
// Lifetime: a slot stays valid, at the same address, until the pool is destroyed.
// When the pool's bound is passed or a page cannot be allocated, the pool prints its
// message, turns Failed() and from then on hands out one overflow slot again and again:
// never null, but its content is not kept. The owner must stop linking new objects then.
#ifndef KX_MODEL_OBJMGR_H
#define KX_MODEL_OBJMGR_H

#include <cstddef>
#include <cstdint>

namespace kx {

class ObjMgr {
 public:
  // The largest object size a pool accepts (the size of its overflow slot).
  static constexpr size_t kMaxObjectSize = 128;
  // The alignment of the overflow slot: enough for every pooled object (TableMgr.cpp
  // checks). Not that of std::max_align_t, 16 on 32-bit Windows, where the over-aligned
  // member made the 32-bit Windows build crash in the mapping tests.
  static constexpr size_t kSlotAlignment = 8;

  ObjMgr(const char* name, size_t objectSize, int objectsPerPage, int maxObjects);
  virtual ~ObjMgr();
  ObjMgr(const ObjMgr&) = delete;
  ObjMgr& operator=(const ObjMgr&) = delete;

  // A fresh, uninitialised slot; the overflow slot once the pool has failed.
  void* GetNewObj();
  // True once the bound was passed or an allocation failed (construction included).
  bool Failed() const { return failed_; }
  // Slots the pool can hold: maximum pages x objects per page.
  int Capacity() const { return maxPages_ * perPage_; }
  const char* Name() const { return name_; }

  // Page allocation, replaceable so that a failing allocation can be simulated; pages
  // are released with free(), so a replacement must allocate as malloc does.
  using PageAllocator = void* (*)(size_t bytes);
  // Installs an allocator (null restores malloc) and returns the previous one.
  static PageAllocator SetPageAllocator(PageAllocator allocator);

 protected:
  // For the pools that only change the allocation-failure message.
  ObjMgr(const char* name, size_t objectSize, int objectsPerPage, int maxObjects,
         const char* mallocMessage);
  // Slot `index` of page `page`; both must be of allocated pages.
  void* SlotAt(int page, int index) const;
  int CurrentPage() const { return currentPage_; }
  int UsedInCurrentPage() const { return used_; }
  int ObjectsPerPage() const { return perPage_; }
  void MarkFailed() { failed_ = true; }

 private:
  void* Overflow();
  bool AllocatePage(int page);

  size_t objectSize_;
  int perPage_;
  int maxPages_;
  int currentPage_ = 0;
  int used_ = 0;
  const char* name_;
  const char* mallocMessage_;
  unsigned char** pages_ = nullptr;
  bool failed_ = false;
  alignas(kSlotAlignment) unsigned char overflow_[kMaxObjectSize] = {};
};

}  // namespace kx

#endif
