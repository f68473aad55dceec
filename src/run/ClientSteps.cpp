#include "run/ClientSteps.h"

#include "storage/StoreClient.h"

namespace {

// Stores through the storage subsystem, whose steps catch every exception themselves:
// memory running out inside one client fails that client only (step 1 reports failure,
// steps 2 and 3 fail quietly).
class HostSteps final : public ClientSteps {
 public:
  bool Create(KeyWordTable& keywords, AccountTable& accounts, int year, StoredClient* out) override {
    return CreateClient(keywords, accounts, year, out);
  }
  void MemberYears(KeyWordTable& keywords, int year, const StoredClient& client) override {
    WriteMemberYears(keywords, year, client);
  }
  void HostYear(KeyWordTable& keywords, int hostYear, const StoredClient& client) override {
    WriteHostYear(keywords, hostYear, client);
  }
};

}  // namespace

ClientSteps& HostClientSteps() {
  static HostSteps steps;
  return steps;
}
