#include "run/ClientSteps.h"

#include <new>

#include "storage/StoreClient.h"

namespace {

// Stores through the storage subsystem. Memory running out inside one client fails that
// client only: step 1 reports failure, steps 2 and 3 fail quietly.
class HostSteps final : public ClientSteps {
 public:
  bool Create(KeyWordTable& keywords, AccountTable& accounts, int year, StoredClient* out) override {
    try {
      return CreateClient(keywords, accounts, year, out);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  void MemberYears(KeyWordTable& keywords, int year, const StoredClient& client) override {
    try {
      WriteMemberYears(keywords, year, client);
    } catch (const std::bad_alloc&) {
    }
  }
  void HostYear(KeyWordTable& keywords, int hostYear, const StoredClient& client) override {
    try {
      WriteHostYear(keywords, hostYear, client);
    } catch (const std::bad_alloc&) {
    }
  }
};

}  // namespace

ClientSteps& HostClientSteps() {
  static HostSteps steps;
  return steps;
}
