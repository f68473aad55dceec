#include "run/ClientSteps.h"

#include "storage/StoreClient.h"

namespace kx {

namespace {

// Stores through the storage subsystem, whose steps catch every exception themselves:
// memory running out inside one client fails that client only.
class HostSteps final : public ClientSteps {
 public:
  bool Create(AccountTable& accounts, const PreparedClient& client, StoredClient* out) override {
    return CreateClient(accounts, client, out);
  }
  bool MemberYears(const PreparedClient& client, const StoredClient& stored) override {
    return WriteMemberYears(client, stored);
  }
  bool HostYear(int hostYear, const PreparedClient& client, const StoredClient& stored) override {
    return WriteHostYear(hostYear, client, stored);
  }
};

}  // namespace

ClientSteps& HostClientSteps() {
  static HostSteps steps;
  return steps;
}

}  // namespace kx
