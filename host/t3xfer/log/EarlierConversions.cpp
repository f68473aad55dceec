#include "log/EarlierConversions.h"

namespace t3xfer {

bool EarlierConversions::Open(const std::string& path, const CheckedFile& file,
                              std::string* error) {
  log_.reset();
  db_ = std::make_unique<CKxDb>(path.c_str(), KxDbMode::ReadOnly);
  if (!db_->Ok()) {
    *error = db_->ErrorText();
    db_.reset();
    return false;
  }
  log_ = std::make_unique<kxwflat::ConversionLog>(*db_);
  file_ = file;
  stored_ = RunsThatStored(*log_, file_.sha256, file_.packageCode);
  return true;
}

long EarlierConversions::HighestAccount() const {
  return db_ != nullptr ? db_->HighestAccount() : -1;
}

EarlierMatch EarlierConversions::Find(int block, const std::string& sourceAccount, int year,
                                      const std::string& name) {
  if (log_ == nullptr) return EarlierMatch{};
  return FindInLog(*log_,
                   block <= stored_.lastSameFileBlock ? file_.sha256 : std::string(),
                   stored_.samePackage ? file_.packageCode : std::string(),
                   block,
                   sourceAccount,
                   year,
                   name);
}

}  // namespace t3xfer
