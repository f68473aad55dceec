// The three steps that store a converted client in the host: step 1 creates the client
// (directory record, fixed record with the client image, family files of year n and
// n + 1), step 2 writes records 23 and 22 of its member, step 3 writes record 22 in the
// family file of the host's year. Every host call goes through hostcalls/HostCalls.h.
//
// The run calls them in this order for every client block, once PrepareClient has read
// and mapped it (storage/PreparedClient.h); steps 2 and 3 only after step 1 succeeded.
// The steps take the images the preparation built and touch neither the reader nor the
// keyword table; none of them throws: an exception inside a step (memory running out)
// fails that step only.
// Every step looks at the result of every store it makes (Commit, WriteRec, the image):
// a step that could not store what it had to returns false, and the run reports the
// client as not stored. The host that brackets clients then rolls its rows back.
#ifndef KX_STORAGE_STORECLIENT_H
#define KX_STORAGE_STORECLIENT_H

#include <cstdint>

namespace kx {

class AccountTable;
struct PreparedClient;

struct StoredClient {
  int32_t family = 0;
  int32_t member = 0;
  int32_t stamp = 0;
};

// Step 1: numbers the prepared client, creates it and its permanent records of its year
// n and n + 1. False when the client was not stored (the run reports code 12); a client
// whose image was not built takes no account number.
bool CreateClient(AccountTable& accounts, const PreparedClient& client,
                  StoredClient* out /* OUT */);
// Step 2: the member records 23 (year n) and 22 (year n + 1). False when the image of
// the step was not built, a family file could not be read or stored, or a record refused
// its bytes.
bool WriteMemberYears(const PreparedClient& client, const StoredClient& stored);
// Step 3: the member record 22 in the family file of hostYear. A host year without the
// member writes nothing and succeeds. False when the record could not be stored. It
// writes the image built for step 2 (the keyword table's empty image, the same bytes),
// so it never fails for want of memory to build one: step 2 would have failed first.
bool WriteHostYear(int hostYear, const PreparedClient& client, const StoredClient& stored);

}  // namespace kx

#endif
