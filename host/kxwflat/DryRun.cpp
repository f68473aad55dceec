// The database of a dry run (KxDbMode::DryRun): a Database without a connection. Its
// conversion batch has the client boundaries and counts of a batch on a file: a client's
// Commits keep its rows in memory (ClientRows, where the client's own reads find them)
// and its end drops them, stored or not. Nothing is read or written anywhere, so a dry
// run of any length takes no space beyond the current client's rows.
#include <string>

#include "Database.h"

namespace kxwflat {

void Database::OpenDryRun(const char* path) {
  if (path != nullptr && *path != '\0') {
    Fail("a dry run's database takes no file name, not \"" + std::string(path) + "\"");
    return;
  }
  path_ = "(dry run)";
  dryRun_ = true;
}

bool Database::BeginDryBatch() {
  if (batch_.active) return BatchFail("a conversion batch is already open");
  batch_ = BatchState{};
  batch_.active = true;
  return true;
}

bool Database::EndDryClient(bool stored) {
  if (!batch_.active) return true;
  const bool kept = stored && !batch_.clientFailed;
  if (stored && !kept) error_ = LastFailure();
  rows_.Clear();
  batch_.client = false;
  batch_.clientFailed = false;
  batch_.clientWritten = false;
  if (kept) ++batch_.pending;
  return kept || !stored;
}

bool Database::CommitDryBatch() {
  if (!batch_.active) return BatchFail("no conversion batch is open");
  if (batch_.client) EndDryClient(false);
  batch_.durable += batch_.pending;
  batch_.pending = 0;
  return true;
}

bool Database::EndDryBatch() {
  const bool committed = CommitDryBatch();
  batch_.active = false;
  return committed;
}

}  // namespace kxwflat
