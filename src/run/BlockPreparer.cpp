#include "run/BlockPreparer.h"

#include "extract/Reader.h"

#if !defined(KXW_RUN_ONE_THREAD)
#include <system_error>
#if defined(__linux__)
#include <sched.h>
#endif
#endif

namespace kx {

namespace {

#if !defined(KXW_RUN_ONE_THREAD)
// The processors the process may run on: those of its affinity where the system tells
// them, else the machine's.
unsigned UsableProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::thread::hardware_concurrency();
}

// Tells the processor that this is a wait loop.
inline void CpuRelax() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}
#endif

}  // namespace

BlockPreparer::BlockPreparer(KeyWordTable& keywords, bool ahead) : keywords_(keywords) {
#if !defined(KXW_RUN_ONE_THREAD)
  if (!ahead) return;
  spins_ = UsableProcessors() > 1 ? kSpins : 0;
  try {
    worker_ = std::thread(&BlockPreparer::Work, this);
    ahead_ = true;
  } catch (const std::system_error&) {
    ahead_ = false;  // no thread to be had: every block is prepared when it is asked for
  }
#else
  (void)ahead;
#endif
}

BlockPreparer::~BlockPreparer() {
#if !defined(KXW_RUN_ONE_THREAD)
  if (!ahead_) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  freed_.notify_one();
  worker_.join();
#endif
}

void BlockPreparer::Fill(PreparedBlock* block) {
  block->readLines.Clear();
  block->loaded = false;
  block->error = nullptr;
  try {
    {
      const HoldDiagnostics hold(&block->readLines);
      block->loaded = LoadClient();
    }
    if (block->loaded) PrepareClient(keywords_, &block->client);
  } catch (...) {
    block->error = std::current_exception();
  }
}

PreparedBlock& BlockPreparer::Next() {
  if (current_ != nullptr && current_->Last()) return *current_;
  if (!ahead_) {
    current_ = &slots_[0];
    Fill(current_);
    return *current_;
  }
#if !defined(KXW_RUN_ONE_THREAD)
  std::unique_lock<std::mutex> lock(mutex_);
  if (current_ != nullptr) {
    ++returned_;
    if (workerWaits_ && prepared_ - returned_ <= kSlots - kRefill) freed_.notify_one();
  }
  if (taken_ == prepared_) {
    // The next block is mostly a few microseconds away: waiting for it without the lock
    // and without sleeping spares both threads the cost of a wake-up.
    lock.unlock();
    for (int spin = 1; spin <= spins_ && prepared_.load(std::memory_order_acquire) == taken_;
         ++spin) {
      if (spin % kSpinsBetweenYields == 0) {
        std::this_thread::yield();  // the thread it waits for may need this processor
      } else {
        CpuRelax();
      }
    }
    lock.lock();
    while (taken_ == prepared_) {
      callerWaits_ = true;
      filled_.wait(lock);
    }
    callerWaits_ = false;
  }
  current_ = &slots_[taken_ % kSlots];
  ++taken_;
#endif
  return *current_;
}

#if !defined(KXW_RUN_ONE_THREAD)
void BlockPreparer::Work() {
  for (;;) {
    PreparedBlock* block = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (prepared_ - returned_ == kSlots) {
        // Full: wait until kRefill blocks are free, so that the caller wakes this thread
        // once for every kRefill blocks it stores rather than for every one.
        while (!stopping_ && prepared_ - returned_ > kSlots - kRefill) {
          workerWaits_ = true;
          freed_.wait(lock);
        }
        workerWaits_ = false;
      }
      if (stopping_) return;
      block = &slots_[prepared_ % kSlots];
    }
    Fill(block);
    // Nothing follows a block that was not loaded or could not be prepared.
    const bool last = block->Last();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      prepared_.store(prepared_ + 1, std::memory_order_release);
      if (callerWaits_) filled_.notify_one();
    }
    if (last) return;
  }
}
#endif

}  // namespace kx
