/*
 * Looks up conversions already recorded in a database opened read-only; until Open succeeds, Find
 * gives false and HighestAccount gives -1.
 */
#include "EarlierConversions.h"

namespace t3xfer {

bool EarlierConversions::Open(const std::string& path, std::string* error) {
  // Dropped before db_ is replaced, because the log was built on that database object.
  log_.reset();
  db_ = std::make_unique<CKxDb>(path.c_str(), KxDbMode::ReadOnly);
  if (!db_->Ok()) {
    *error = db_->ErrorText();
    db_.reset();
    return false;
  }
  log_ = std::make_unique<kxwflat::ConversionLog>(*db_);
  return true;
}

long EarlierConversions::HighestAccount() const {
  return db_ != nullptr ? db_->HighestAccount() : -1;
}

bool EarlierConversions::Find(const std::string& sourceAccount, int year,
                              EarlierConversion* found) {
  kxwflat::Converted converted;
  // A record with run 0 counts as not found.
  if (log_ == nullptr || !log_->FindConverted(sourceAccount, year, &converted) ||
      converted.run == 0)
    return false;
  *found = {converted.account, converted.run};
  return true;
}

}  // namespace t3xfer
