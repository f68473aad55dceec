// The client blocks of an extraction file by their place in it, as the run display and
// the review read them: in increasing order, while the run goes. A stream reads the file
// with the scan along with the run and keeps only the block last read, so that what is
// kept does not grow with the file; the blocks are counted beforehand only when the count
// is wanted first (the progress display's denominator), else when it is asked for. The
// scan may also read on a thread of its own, a few blocks ahead of the one asked for, so
// that its reading of the file goes on beside the run's instead of after it.
#ifndef T3XFER_BLOCKSTREAM_H
#define T3XFER_BLOCKSTREAM_H

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scan/ExtractScan.h"
#include "scan/RepeatedTexts.h"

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
  BlockStream() = default;
  ~BlockStream() override;  // ends the reading ahead
  BlockStream(const BlockStream&) = delete;
  BlockStream& operator=(const BlockStream&) = delete;

  // Opens the file and judges its header; count: counts the blocks first, in a pass of
  // its own that reads no field. ahead: the blocks are then read on a thread of the
  // stream's own, a few ahead of the one asked for (on demand where no thread can be
  // started). The blocks asked for are the same either way. repeats, when not null:
  // every block's source account (not empty) is noted in it first, in a pass of its own
  // (which counts the blocks too).
  const ExtractHeader& Open(const std::string& path, bool count, bool ahead = false,
                            RepeatedTexts* repeats = nullptr);
  const ExtractHeader& Header() const { return scan_.Header(); }
  // Reads on to the block; a block before the last one read is no longer at hand (null).
  const ScannedBlock* Block(int block) override;
  // Counted at Open when asked, else by passing over the rest of the file once: the
  // blocks after the last one read are then no longer at hand (that one still is).
  int Count() override;
  // The empty lines after the last end line, once the stream reached the end of the file
  // (see ExtractScan::TrailingEmptyLines); the library reads them as blocks Ended() + 1
  // to Ended() + TrailingBlocks().
  long TrailingEmptyLines() const { return ended_ ? scan_.TrailingEmptyLines() : 0; }
  int TrailingBlocks() const { return ended_ ? scan_.TrailingBlocks() : 0; }
  // The blocks of the file once the stream reached its end; 0 before.
  int Ended() const { return ended_ ? scan_.BlocksRead() : 0; }

 private:
  // The next block, from the thread reading ahead or from the scan; false at the end.
  bool Next(ScannedBlock* block /* OUT */);
  // The thread's loop: reads blocks until the end of the file or a stop.
  void ReadAhead();
  // Stops and joins the thread; the blocks it read and were not taken are dropped.
  void StopAhead();

  ExtractScan scan_;    // used by the thread while it runs, else by the stream
  ScannedBlock last_;   // the block last read (block 0: none yet)
  bool ended_ = false;  // the scan reached the end of the file
  int count_ = -1;      // the file's blocks, once known

  std::thread reader_;
  std::mutex mutex_;  // guards what follows
  std::condition_variable changed_;
  std::deque<ScannedBlock> ready_;  // read by the thread, not taken yet
  bool readerEnded_ = false;        // the thread read the last block
  bool stop_ = false;               // the thread is to stop
  bool readerWaits_ = false;        // the thread waits for blocks to be taken
  bool taking_ = false;             // the stream waits for a block
};

}  // namespace t3xfer

#endif
