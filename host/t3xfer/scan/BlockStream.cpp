#include "scan/BlockStream.h"

namespace t3xfer {

const ScannedBlock* ListedBlocks::Block(int block) {
  if (block < 1 || block > static_cast<int>(blocks_.size())) return nullptr;
  return &blocks_[static_cast<size_t>(block) - 1];
}

const ExtractHeader& BlockStream::Open(const std::string& path, bool count) {
  last_ = ScannedBlock{};
  ended_ = false;
  count_ = -1;
  if (count) {
    scan_.Open(path);
    while (scan_.Skip()) {
    }
    count_ = scan_.BlocksRead();
  }
  return scan_.Open(path);
}

const ScannedBlock* BlockStream::Block(int block) {
  while (!ended_ && last_.block < block) {
    if (!scan_.Next(&last_)) ended_ = true;  // the last block read stays at hand
  }
  return block >= 1 && last_.block == block ? &last_ : nullptr;
}

int BlockStream::Count() {
  if (count_ < 0) {
    while (!ended_ && scan_.Skip()) {
    }
    ended_ = true;
    count_ = scan_.BlocksRead();
  }
  return count_;
}

}  // namespace t3xfer
