// Positions of client blocks in increasing order, kept as runs of consecutive positions:
// the stored clients of a conversion that are not durable yet are most of the blocks of
// up to a second, and take one run when nothing else came between them.
#ifndef T3XFER_BLOCKRANGES_H
#define T3XFER_BLOCKRANGES_H

#include <cstddef>
#include <deque>

namespace t3xfer {

class BlockRanges {
 public:
  // Adds a position above every one held.
  void Push(size_t position) {
    if (!runs_.empty() && runs_.back().first + runs_.back().count == position) {
      ++runs_.back().count;
    } else {
      runs_.push_back({position, 1});
    }
    ++size_;
  }
  bool Empty() const { return size_ == 0; }
  size_t Size() const { return size_; }
  size_t Front() const { return runs_.front().first; }
  // The position n places after the front (n < Size()).
  size_t At(size_t n) const {
    for (const Run& run : runs_) {
      if (n < run.count) return run.first + n;
      n -= run.count;
    }
    return runs_.back().first + runs_.back().count - 1;
  }
  // Removes the first n positions (at most all), calling each(first, last) for every run
  // of them removed.
  template <class Each>
  void PopFront(size_t n, Each each) {
    while (n > 0 && !runs_.empty()) {
      Run& run = runs_.front();
      const size_t taken = run.count < n ? run.count : n;
      each(run.first, run.first + taken - 1);
      run.first += taken;
      run.count -= taken;
      size_ -= taken;
      n -= taken;
      if (run.count == 0) runs_.pop_front();
    }
  }
  void PopFront(size_t n) {
    PopFront(n, [](size_t, size_t) {});
  }

 private:
  struct Run {
    size_t first;
    size_t count;
  };
  std::deque<Run> runs_;
  size_t size_ = 0;
};

}  // namespace t3xfer

#endif
