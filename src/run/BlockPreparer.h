// The client blocks of the open extraction file, read (LoadClient) and prepared
// (PrepareClient) in file order for the run to store. Ahead, a thread of the preparer's
// own reads and maps up to kBlocksAhead blocks while the caller's thread stores the block
// before them; that thread touches the reader, the keyword table and its own blocks only
// (its one host object: the Accum of each image it builds, made and deleted there), and
// its messages are held in the blocks for the caller's thread to print. Otherwise (asked for, no
// thread could be started, or a build whose runs use one thread) each block is read and prepared on
// the caller's thread when it is asked for. Either way the blocks and their messages are the same.
//
// REQUIRES: the reader's file is open and the keyword table lives until the preparer is
// destroyed; while it lives nothing else uses the reader or the keyword table.
#ifndef KX_RUN_BLOCKPREPARER_H
#define KX_RUN_BLOCKPREPARER_H

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>

#include "base/Diagnostics.h"
#include "storage/PreparedClient.h"

#if !defined(KXW_RUN_ONE_THREAD)
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace kx {

class KeyWordTable;

struct PreparedBlock {
  // The messages of reading the block: printed whether or not the client is stored.
  HeldDiagnostics readLines;
  // False at the end of the file (or when reading failed): no block, and none after it.
  bool loaded = false;
  // An exception of reading the block or its name or year; the run passes it on where it
  // would have been thrown.
  std::exception_ptr error;
  PreparedClient client;

  // Nothing follows this block: it was not loaded, or could not be prepared.
  bool Last() const { return !loaded || error != nullptr; }
};

class BlockPreparer {
 public:
  // Blocks prepared ahead of the one the caller stores, at most.
  static constexpr int kBlocksAhead = 3;

  // Starts the thread when ahead is true and a thread can be had.
  BlockPreparer(KeyWordTable& keywords, bool ahead);
  // Stops the thread (after the block it is preparing, if any) and waits for it.
  ~BlockPreparer();
  BlockPreparer(const BlockPreparer&) = delete;
  BlockPreparer& operator=(const BlockPreparer&) = delete;

  // The next block in file order, valid until the next call; after the last one (not
  // loaded, or with an error), that same block again.
  PreparedBlock& Next();

 private:
  static constexpr int kSlots = kBlocksAhead + 1;  // and the one the caller holds
#if !defined(KXW_RUN_ONE_THREAD)
  // Free slots a full preparer waits for before it goes on.
  static constexpr int kRefill = 2;
  // Rounds the caller waits for the next block before it sleeps until it is there (some
  // microseconds, giving the processor up every kSpinsBetweenYields rounds); none when the
  // process may run on one processor only.
  static constexpr int kSpins = 1000;
  static constexpr int kSpinsBetweenYields = 64;
#endif

  // Reads and prepares the next block of the file into block.
  void Fill(PreparedBlock* block);

  KeyWordTable& keywords_;
  std::array<PreparedBlock, kSlots> slots_;
  PreparedBlock* current_ = nullptr;  // the block the caller holds
  bool ahead_ = false;                // a thread of the preparer's own prepares the blocks

#if !defined(KXW_RUN_ONE_THREAD)
  // The thread's loop: fills the slots in turn until the last block or a stop.
  void Work();

  std::mutex mutex_;
  std::condition_variable filled_;     // a block was prepared
  std::condition_variable freed_;      // the caller gave a block back, or the preparer stops
  std::atomic<uint64_t> prepared_{0};  // blocks the thread prepared (changed under the lock)
  uint64_t taken_ = 0;                 // blocks the caller took
  uint64_t returned_ = 0;              // blocks the caller gave back
  int spins_ = 0;                      // kSpins, or 0 on one processor
  bool stopping_ = false;
  bool workerWaits_ = false;
  bool callerWaits_ = false;
  std::thread worker_;
#endif
};

}  // namespace kx

#endif
