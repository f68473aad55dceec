#include "run/ClientSteps.h"

#include "storage/StoreClient.h"

namespace kx {

namespace {

// Stores through the storage subsystem, whose steps catch every exception themselves:
// memory running out inside one client fails that client only.
class HostSteps final : public ClientSteps {
 public:
  bool Create(KeyWordTable& keywords, AccountTable& accounts, int year,
              StoredClient* out) override {
    return CreateClient(keywords, accounts, year, out);
  }
  bool MemberYears(KeyWordTable& keywords, int year, const StoredClient& client) override {
    return WriteMemberYears(keywords, year, client);
  }
  bool HostYear(KeyWordTable& keywords, int hostYear, const StoredClient& client) override {
    return WriteHostYear(keywords, hostYear, client);
  }
};

}  // namespace

ClientSteps& HostClientSteps() {
  static HostSteps steps;
  return steps;
}

}  // namespace kx
