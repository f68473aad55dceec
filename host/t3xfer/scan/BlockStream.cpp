#include "scan/BlockStream.h"

#include <system_error>
#include <utility>

namespace t3xfer {
namespace {

// Blocks the thread reads ahead of the one taken: enough that the run never waits for
// the scan, few enough that what is kept does not matter. A thread that has read that
// many waits until half of them were taken, so that it is woken once in a while, not
// for every block.
constexpr size_t kAhead = 256;
constexpr size_t kResume = kAhead / 2;

}  // namespace

const ScannedBlock* ListedBlocks::Block(int block) {
  if (block < 1 || block > static_cast<int>(blocks_.size())) return nullptr;
  return &blocks_[static_cast<size_t>(block) - 1];
}

BlockStream::~BlockStream() { StopAhead(); }

const ExtractHeader& BlockStream::Open(const std::string& path, bool count, bool ahead,
                                       RepeatedTexts* repeats) {
  StopAhead();
  last_ = ScannedBlock{};
  ended_ = false;
  count_ = -1;
  if (repeats != nullptr) {
    scan_.Open(path);
    std::string sourceAccount;
    while (scan_.NextSourceAccount(&sourceAccount)) {
      if (!sourceAccount.empty()) repeats->Note(sourceAccount);
    }
    if (count) count_ = scan_.BlocksRead();
  }
  if (count && count_ < 0) {
    scan_.Open(path);
    while (scan_.Skip()) {
    }
    count_ = scan_.BlocksRead();
  }
  const ExtractHeader& header = scan_.Open(path);
  if (ahead && header.opened == kx::kXferLdrOpened) {
    stop_ = false;
    readerEnded_ = false;
    try {
      reader_ = std::thread(&BlockStream::ReadAhead, this);
    } catch (const std::system_error&) {
      // No thread: the blocks are read on demand.
    }
  }
  return header;
}

void BlockStream::ReadAhead() {
  for (;;) {
    ScannedBlock block;
    const bool read = scan_.Next(&block);
    std::unique_lock<std::mutex> lock(mutex_);
    if (!read) {
      readerEnded_ = true;
      changed_.notify_all();
      return;
    }
    ready_.push_back(std::move(block));
    if (taking_) changed_.notify_all();
    if (ready_.size() >= kAhead) {
      readerWaits_ = true;
      changed_.wait(lock, [&] { return stop_ || ready_.size() <= kResume; });
      readerWaits_ = false;
    }
    if (stop_) return;
  }
}

void BlockStream::StopAhead() {
  if (!reader_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  reader_.join();
  ready_.clear();
}

bool BlockStream::Next(ScannedBlock* block) {
  if (!reader_.joinable()) return scan_.Next(block);
  std::unique_lock<std::mutex> lock(mutex_);
  taking_ = true;
  changed_.wait(lock, [&] { return !ready_.empty() || readerEnded_; });
  taking_ = false;
  if (ready_.empty()) return false;
  *block = std::move(ready_.front());
  ready_.pop_front();
  if (readerWaits_ && ready_.size() <= kResume) changed_.notify_all();
  return true;
}

const ScannedBlock* BlockStream::Block(int block) {
  while (!ended_ && last_.block < block) {
    if (!Next(&last_)) ended_ = true;  // the last block read stays at hand
  }
  return block >= 1 && last_.block == block ? &last_ : nullptr;
}

int BlockStream::Count() {
  if (count_ < 0) {
    StopAhead();
    while (!ended_ && scan_.Skip()) {
    }
    ended_ = true;
    count_ = scan_.BlocksRead();
  }
  return count_;
}

}  // namespace t3xfer
