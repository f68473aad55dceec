// Reading a client's permanent record (the fixed record followed by the client image)
// from its member in a family file of the client database. Used by `t3xfer show` and
// `t3xfer clients`, which open the database read-only.
#ifndef T3XFER_PERMANENTRECORD_H
#define T3XFER_PERMANENTRECORD_H

#include <string>
#include <vector>

#include "kxwflat/kxwflat.h"

namespace t3xfer {

// The permanent record of the member `account` in the family file (account, year); false
// with *error set when that file or member does not exist.
bool ReadPermanentRecord(CKxDb& db, long account, int year,
                         std::vector<unsigned char>* perm /* OUT */, std::string* error /* OUT */);

}  // namespace t3xfer

#endif
