// A client database as check reads it: only read, never written, for where numbering
// would start and for the earlier conversions its conversion log records (the client a
// run stored with a given source account and year n, while that run was not undone and
// the client is still in the client directory). A database without the log (made by an
// earlier version or another host) has no earlier conversions.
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

namespace t3xfer {

struct EarlierConversion {
  long long account = 0;
  long long run = 0;
};

class EarlierConversions {
 public:
  EarlierConversions() = default;
  EarlierConversions(const EarlierConversions&) = delete;
  EarlierConversions& operator=(const EarlierConversions&) = delete;

  // Opens the database file read-only; false with *error set when it is refused.
  bool Open(const std::string& path, std::string* error /* OUT */);
  // The highest account any row of the database uses (0 for none, -1 on error or when
  // nothing is open).
  long HighestAccount();
  // The earliest such client; false when there is none, for an empty source account, and
  // always when no database is open.
  bool Find(const std::string& sourceAccount, int year, EarlierConversion* found /* OUT */);

 private:
  bool Reopen(std::string* error /* OUT */);
  // Runs read, again on the database opened anew for as long as the file was written
  // while it ran (a few times at most: beside a writer the file is read through its log).
  template <class Read>
  void ReadWhole(Read read);

  std::string path_;
  std::unique_ptr<CKxDb> db_;
  std::unique_ptr<kxwflat::ConversionLog> log_;
};

}  // namespace t3xfer

#endif
