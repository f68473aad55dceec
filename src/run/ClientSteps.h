// The three storing steps as the run calls them for every client block: create the
// client (step 1), write its member records of year n and n + 1 (step 2) and of the
// host's year (step 3). The run drives them through this interface so that its control
// flow does not depend on how a client is stored.
#ifndef KX_RUN_CLIENTSTEPS_H
#define KX_RUN_CLIENTSTEPS_H

namespace kx {

class AccountTable;
class KeyWordTable;
struct StoredClient;

struct ClientSteps {
  virtual ~ClientSteps() = default;
  // Step 1: false when the client was not stored.
  virtual bool Create(KeyWordTable& keywords, AccountTable& accounts, int year,
                      StoredClient* out /* OUT */) = 0;
  // Step 2: the member's records in the family files of year and year + 1; false when
  // something could not be stored.
  virtual bool MemberYears(KeyWordTable& keywords, int year, const StoredClient& client) = 0;
  // Step 3: the member's record in the family file of hostYear; false when it could not
  // be stored.
  virtual bool HostYear(KeyWordTable& keywords, int hostYear, const StoredClient& client) = 0;
};

// The steps that store clients in the host's database; lives for the process.
ClientSteps& HostClientSteps();

}  // namespace kx

#endif
