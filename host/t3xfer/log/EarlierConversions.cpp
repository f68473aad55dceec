/*
 * Answers lookups from a database that another program may be writing. Open and Reopen set up the
 * connection, the log on it and the limits in stored_; HighestAccount and Find read through
 * ReadWhole, which repeats a read when the file changed and closes the database when it gives up.
 */
#include "log/EarlierConversions.h"

namespace t3xfer {
namespace {

// Reads a database written meanwhile again this often before giving up on it.
constexpr int kReadAttempts = 4;

}  // namespace

bool EarlierConversions::Open(const std::string& path, const CheckedFile& file,
                              std::string* error) {
  path_ = path;
  file_ = file;
  return Reopen(error);
}

bool EarlierConversions::Reopen(std::string* error) {
  // The log was built on *db_, so it goes before that database is replaced.
  log_.reset();
  db_ = std::make_unique<CKxDb>(path_.c_str(), KxDbMode::StrictlyReadOnly);
  if (!db_->Ok()) {
    *error = db_->ErrorText();
    db_.reset();
    return false;
  }
  log_ = std::make_unique<kxwflat::ConversionLog>(*db_);
  stored_ = RunsThatStored(*log_, file_.sha256, file_.packageCode);
  return true;
}

template <class Read>
void EarlierConversions::ReadWhole(Read read) {
  std::string error;
  // With no database open the loop body never runs, so read cannot touch a null db_ or log_.
  for (int attempt = 1; db_ != nullptr; ++attempt) {
    read();
    if (!db_->FileChanged()) return;
    if (attempt == kReadAttempts || !Reopen(&error)) break;
  }
  log_.reset();
  db_.reset();
}

long EarlierConversions::HighestAccount() {
  long highest = -1;
  ReadWhole([&] { highest = db_->HighestAccount(); });
  // A null db_ after the read means the value was never confirmed, so it is discarded.
  return db_ != nullptr ? highest : -1;
}

EarlierMatch EarlierConversions::Find(int block, const std::string& sourceAccount, int year,
                                      const std::string& name) {
  EarlierMatch match;
  ReadWhole([&] {
    // The limits are applied inside the lambda because Reopen renews them between attempts. With a
    // limit of 4, block 9 passes an empty digest, which skips the same-block lookup.
    match = FindInLog(*log_,
                      block <= stored_.lastSameFileBlock ? file_.sha256 : std::string(),
                      stored_.samePackage ? file_.packageCode : std::string(),
                      block,
                      sourceAccount,
                      year,
                      name);
  });
  return db_ != nullptr ? match : EarlierMatch{};
}

}  // namespace t3xfer
