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
  while (!lost_.empty() && lost_.front().last < position) lost_.pop_front();
  if (!lost_.empty() && lost_.front().first <= position) return &lost_.front().why;
  return nullptr;
}

void CommitPolicy::CommitFailed() {
  lossesSeen_ = db_.BatchLosses();
  if (commitError_.empty()) commitError_ = db_.ErrorText();
  stopAsked_ = true;
}

std::string CommitPolicy::SyncDurable() {
  long newlyDurable = db_.DurableClients() - durableSeen_;
  durableSeen_ = db_.DurableClients();
  size_t durable =
      std::min(pending_.Size(), static_cast<size_t>(newlyDurable < 0 ? 0 : newlyDurable));
  pending_.PopFront(durable);
  const size_t stillPending = static_cast<size_t>(db_.PendingClients());
  if (pending_.Size() <= stillPending) return "";
  const size_t lost = pending_.Size() - stillPending;
  std::string why = commitError_.empty() ? std::string(db_.ErrorText()) : commitError_;
  pending_.PopFront(lost, [&](size_t first, size_t last) { lost_.push_back({first, last, why}); });
  return why;
}

}  // namespace t3xfer
