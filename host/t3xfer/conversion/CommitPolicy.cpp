/*
 * Keeps the positions of kept clients in step with the counts the database gives. Commit and End
 * note a failure first, so that SyncDurable has its error text when it sorts pending_ into
 * durable, lost and still waiting. LostWhy then answers from failed_ and lost_, dropping entries
 * as positions rise.
 */
#include "conversion/CommitPolicy.h"

#include <algorithm>

namespace t3xfer {

std::string CommitPolicy::Commit() {
  if (!db_.CommitBatch(false) || db_.BatchLosses() > lossesSeen_) CommitFailed();
  return SyncDurable();
}

std::string CommitPolicy::End() {
  if (!db_.EndBatch() || db_.BatchLosses() > lossesSeen_) CommitFailed();
  return SyncDurable();
}

const std::string* CommitPolicy::LostWhy(size_t position) {
  while (!failed_.empty() && failed_.front().first < position) failed_.pop_front();
  if (!failed_.empty() && failed_.front().first == position) return &failed_.front().second;
  while (!lost_.empty() && lost_.front().last < position) lost_.pop_front();
  if (!lost_.empty() && lost_.front().first <= position) return &lost_.front().why;
  return nullptr;
}

void CommitPolicy::CommitFailed() {
  // Remembered so that the same loss is not taken for a new one at the next commit.
  lossesSeen_ = db_.BatchLosses();
  if (commitError_.empty()) commitError_ = db_.ErrorText();
  stopAsked_ = true;
}

std::string CommitPolicy::TakeFailed() {
  std::string first;
  long number = 0;
  std::string why;
  while (db_.TakeFailedClient(&number, &why)) {
    const long offset = number - settled_;
    if (offset < 0 || static_cast<size_t>(offset) >= pending_.Size()) continue;
    const size_t position = pending_.At(static_cast<size_t>(offset));
    failed_.emplace_back(position, why);
    if (first.empty()) first = failed_.back().second;
  }
  return first;
}

std::string CommitPolicy::SyncDurable() {
  // Must come before pending_ shrinks: a client's number minus settled_ is its place in pending_,
  // so with settled_ at 10, number 12 is the third one pending.
  const std::string failed = TakeFailed();
  const size_t pendingBefore = pending_.Size();
  long newlyDurable = db_.DurableClients() - durableSeen_;
  durableSeen_ = db_.DurableClients();
  size_t durable =
      std::min(pending_.Size(), static_cast<size_t>(newlyDurable < 0 ? 0 : newlyDurable));
  pending_.PopFront(durable);
  const size_t stillPending = static_cast<size_t>(db_.PendingClients());
  std::string why;
  if (pending_.Size() > stillPending) {
    // With 5 pending, 2 newly durable and 0 still pending in the database, 3 are lost.
    const size_t lost = pending_.Size() - stillPending;
    why = commitError_.empty() ? std::string(db_.ErrorText()) : commitError_;
    pending_.PopFront(lost, [&](size_t first, size_t last) {
      lost_.push_back({first, last, why});
    });
  }
  settled_ += static_cast<long>(pendingBefore - pending_.Size());
  return failed.empty() ? why : failed;
}

}  // namespace t3xfer
