// When the clients of a conversion become durable, and what a lost batch takes with it.
// The batch of the client database commits at client boundaries, at least once a second
// and whenever the rows written grow large (kxwflat judges when); the clients kept since the last
// commit are pending until one makes them durable. A commit that fails, or a transaction SQLite
// rolled back by itself after a disk-full or I/O error, loses exactly the clients still pending:
// each is told as a failure with why, and the run stops (the database cannot take more). With
// the batch's writer thread, a client whose own rows the thread could not write (while the
// batch went on) is told as a failure with why as well, and the run goes on. Positions are
// those of the run's blocks, in increasing order.
#ifndef T3XFER_COMMITPOLICY_H
#define T3XFER_COMMITPOLICY_H

#include <cstddef>
#include <deque>
#include <string>
#include <utility>

#include "conversion/BlockRanges.h"
#include "kxwflat/kxwflat.h"

namespace t3xfer {

class CommitPolicy {
 public:
  // db: the database whose batch is open; it must outlive the policy.
  explicit CommitPolicy(CKxDb& db) : db_(db) {}

  // The client of the block at position was kept in the batch (above every one before).
  void Kept(size_t position) { pending_.Push(position); }
  // At a client boundary: commits when the batch's time is up. Gives why the clients it
  // lost were lost ("" when none was).
  std::string Commit();
  // At the end of the run: ends the batch with its last commit. The same.
  std::string End();

  // The first position whose client is still pending, else end.
  size_t FirstPending(size_t end) const { return pending_.Empty() ? end : pending_.Front(); }
  // Why a lost batch took the client of the block at position, or why the writer thread
  // could not store it, else nullptr. Asked in increasing order of positions: the runs
  // before position are forgotten.
  const std::string* LostWhy(size_t position);

  // A commit failed: the run stops after this client.
  bool StopAsked() const { return stopAsked_; }
  // The path no longer names the file the batch commits to (a commit found it so): the
  // clients went into a file that is no longer the database, and nothing more is written.
  bool DatabaseReplaced() const { return db_.FileReplaced(); }
  // The database's words for the first commit that failed ("" when none did).
  const std::string& CommitError() const { return commitError_; }

 private:
  void CommitFailed();
  // Moves the clients the batch made durable out of pending_, and the ones it lost into
  // lost_; gives why they were lost.
  std::string SyncDurable();
  // Takes the clients the writer thread could not store into failed_; gives why the first
  // was not stored ("" when none).
  std::string TakeFailed();

  CKxDb& db_;
  BlockRanges pending_;  // blocks kept in the batch, not yet committed, in order
  // Runs of blocks whose clients a lost batch took, with why.
  struct LostRun {
    size_t first;
    size_t last;
    std::string why;
  };
  std::deque<LostRun> lost_;
  // Blocks whose clients the writer thread could not store, in order, with why.
  std::deque<std::pair<size_t, std::string>> failed_;
  long durableSeen_ = 0;
  // Kept clients that left pending_ (durable or lost): the number, among the kept ones, of
  // pending_'s front.
  long settled_ = 0;
  int lossesSeen_ = 0;
  bool stopAsked_ = false;
  std::string commitError_;
};

}  // namespace t3xfer

#endif
