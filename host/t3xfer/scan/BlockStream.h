// The client blocks of an extraction file by their place in it, as the run display and
// the review read them: in increasing order, while the run goes. A stream reads the file
// with the scan along with the run and keeps only the block last read, so that what is
// kept does not grow with the file; the blocks are counted beforehand only when the count
// is wanted first (the progress display's denominator), else when it is asked for.
#ifndef T3XFER_BLOCKSTREAM_H
#define T3XFER_BLOCKSTREAM_H

#include <string>
#include <vector>

#include "scan/ExtractScan.h"

namespace t3xfer {

class ScannedBlocks {
 public:
  virtual ~ScannedBlocks() = default;
  // The block at position block (from 1); null past the last block, and for a block
  // before the one last asked for when the source no longer has it.
  virtual const ScannedBlock* Block(int block) = 0;
  // The blocks of the file.
  virtual int Count() = 0;
};

// Blocks given as a list (all of them at hand).
class ListedBlocks : public ScannedBlocks {
 public:
  explicit ListedBlocks(std::vector<ScannedBlock> blocks) : blocks_(std::move(blocks)) {}
  const ScannedBlock* Block(int block) override;
  int Count() override { return static_cast<int>(blocks_.size()); }

 private:
  std::vector<ScannedBlock> blocks_;
};

// The blocks of a file read with an ExtractScan as they are asked for.
class BlockStream : public ScannedBlocks {
 public:
  // Opens the file and judges its header; count: counts the blocks first, in a pass of
  // its own that reads no field.
  const ExtractHeader& Open(const std::string& path, bool count);
  const ExtractHeader& Header() const { return scan_.Header(); }
  // Reads on to the block; a block before the last one read is no longer at hand (null).
  const ScannedBlock* Block(int block) override;
  // Counted at Open when asked, else by passing over the rest of the file once: the
  // blocks after the last one read are then no longer at hand (that one still is).
  int Count() override;
  // The empty lines after the last end line, once the stream reached the end of the file
  // (see ExtractScan::TrailingEmptyLines); the library reads them as block Ended() + 1.
  long TrailingEmptyLines() const { return ended_ ? scan_.TrailingEmptyLines() : 0; }
  // The blocks of the file once the stream reached its end; 0 before.
  int Ended() const { return ended_ ? scan_.BlocksRead() : 0; }

 private:
  ExtractScan scan_;
  ScannedBlock last_;   // the block last read (block 0: none yet)
  bool ended_ = false;  // the scan reached the end of the file
  int count_ = -1;      // the file's blocks, once known
};

}  // namespace t3xfer

#endif
