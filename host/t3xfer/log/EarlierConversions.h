// A client database as check reads it: only read, never written, for where numbering
// would start and for the earlier conversions its conversion log records (clients that
// a run not undone stored and that are still in the client directory), by the rules of
// AlreadyConverted.h. A database without the log (made by an earlier version or another
// host) has no earlier conversions.
//
// The file is opened strictly read-only (KxDbMode::StrictlyReadOnly): no file is ever
// made beside it, so a check killed at any moment leaves the database's folder as it
// was. When a program writes the file meanwhile, what was read is read again from the
// file opened anew.
#ifndef T3XFER_EARLIERCONVERSIONS_H
#define T3XFER_EARLIERCONVERSIONS_H

#include <memory>
#include <string>

#include "kxwflat/ConversionLog.h"
#include "kxwflat/kxwflat.h"
#include "log/AlreadyConverted.h"

namespace t3xfer {

// The extraction file that is checked, as the log knows files.
struct CheckedFile {
  std::string sha256;       // lower-case hex
  std::string packageCode;  // the type code of its header ("FW3", "QL")
};

class EarlierConversions {
 public:
  EarlierConversions() = default;
  EarlierConversions(const EarlierConversions&) = delete;
  EarlierConversions& operator=(const EarlierConversions&) = delete;

  // Opens the database file read-only, for blocks of file; false with *error set when it
  // is refused.
  bool Open(const std::string& path, const CheckedFile& file, std::string* error /* OUT */);
  // The highest account any row of the database uses (0 for none, -1 on error or when
  // nothing is open).
  long HighestAccount();
  // The earliest client stored from the same block of a file with the same digest, else
  // one of the package with the block's source account and year n (the same client when
  // the name is the block's too); EarlierRule::None when there is none, and always when no
  // database is open.
  EarlierMatch Find(int block, const std::string& sourceAccount, int year, const std::string& name);

 private:
  bool Reopen(std::string* error /* OUT */);
  // Runs read, again on the database opened anew for as long as the file was written
  // while it ran (a few times at most: beside a writer the file is read through its log).
  template <class Read>
  void ReadWhole(Read read);

  std::string path_;
  std::unique_ptr<CKxDb> db_;
  std::unique_ptr<kxwflat::ConversionLog> log_;
  CheckedFile file_;
  StoringRuns stored_;
};

}  // namespace t3xfer

#endif
