/*
 * Answers lookups on a client database that another program may be writing at the same time. Both
 * lookups run inside ReadWhole, which repeats them on a reopened file when it changed underneath.
 * Open has to succeed first; while db_ is null, the lookups return -1 or false.
 */
#include "EarlierConversions.h"

namespace t3xfer {
namespace {

// Reads a database written meanwhile again this often before giving up on it.
constexpr int kReadAttempts = 4;

}  // namespace

bool EarlierConversions::Open(const std::string& path, std::string* error) {
  path_ = path;
  return Reopen(error);
}

bool EarlierConversions::Reopen(std::string* error) {
  // The log is built on *db_, so it goes before that database is replaced.
  log_.reset();
  db_ = std::make_unique<CKxDb>(path_.c_str(), KxDbMode::StrictlyReadOnly);
  if (!db_->Ok()) {
    *error = db_->ErrorText();
    db_.reset();
    return false;
  }
  log_ = std::make_unique<kxwflat::ConversionLog>(*db_);
  return true;
}

template <class Read>
void EarlierConversions::ReadWhole(Read read) {
  std::string error;
  for (int attempt = 1; db_ != nullptr; ++attempt) {
    read();
    if (!db_->FileChanged()) return;
    // After the fourth disturbed read or a refused reopen, both pointers are dropped, which tells
    // the callers to discard what read left.
    if (attempt == kReadAttempts || !Reopen(&error)) break;
  }
  log_.reset();
  db_.reset();
}

long EarlierConversions::HighestAccount() {
  long highest = -1;
  ReadWhole([&] { highest = db_->HighestAccount(); });
  return db_ != nullptr ? highest : -1;
}

bool EarlierConversions::Find(const std::string& sourceAccount, int year,
                              EarlierConversion* found) {
  kxwflat::Converted converted;
  bool known = false;
  ReadWhole(
      [&] { known = log_->FindConverted(sourceAccount, year, &converted) && converted.run != 0; });
  if (db_ == nullptr || !known) return false;
  *found = {converted.account, converted.run};
  return true;
}

}  // namespace t3xfer
