// The earlier conversions recorded in a client database's conversion log, for check: the
// client a run stored with a given source account and year n, while that run was not
// undone and the client is still in the client directory. The database is only read; one
// without the log (made by an earlier version or another host) has no earlier
// conversions.
#ifndef T3XFER_EARLIERCONVERSIONS_H
#define T3XFER_EARLIERCONVERSIONS_H

#include <sqlite3.h>

#include <string>

namespace t3xfer {

struct EarlierConversion {
  long long account = 0;
  long long run = 0;
};

class EarlierConversions {
 public:
  EarlierConversions() = default;
  ~EarlierConversions();
  EarlierConversions(const EarlierConversions&) = delete;
  EarlierConversions& operator=(const EarlierConversions&) = delete;

  // Opens the database file read-only; false with *error set when it cannot be read.
  bool Open(const std::string& path, std::string* error /* OUT */);
  // The earliest such client; false when there is none, for an empty source account, and
  // always when no database with a log is open.
  bool Find(const std::string& sourceAccount, int year, EarlierConversion* found /* OUT */);

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* find_ = nullptr;
};

}  // namespace t3xfer

#endif
