// The three storing steps as the run calls them for every client block, once the block
// has been read and mapped (storage/PreparedClient.h): create the client (step 1), write
// its member records of year n and n + 1 (step 2) and of the host's year (step 3). The
// run drives them through this interface so that its control flow does not depend on
// how a client is stored. The run calls them on the caller's thread, in file order.
#ifndef KX_RUN_CLIENTSTEPS_H
#define KX_RUN_CLIENTSTEPS_H

namespace kx {

class AccountTable;
struct PreparedClient;
struct StoredClient;

struct ClientSteps {
  virtual ~ClientSteps() = default;
  // Step 1: false when the client was not stored.
  virtual bool Create(AccountTable& accounts, const PreparedClient& client,
                      StoredClient* out /* OUT */) = 0;
  // Step 2: the member's records in the family files of the client's year and the year
  // after; false when something could not be stored.
  virtual bool MemberYears(const PreparedClient& client, const StoredClient& stored) = 0;
  // Step 3: the member's record in the family file of hostYear; false when it could not
  // be stored.
  virtual bool HostYear(int hostYear, const PreparedClient& client, const StoredClient& stored) = 0;
};

// The steps that store clients in the host's database; lives for the process.
ClientSteps& HostClientSteps();

}  // namespace kx

#endif
