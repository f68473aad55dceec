// The account table of a run whose host takes no notification of new clients: nothing
// reads the earlier numbers of a source account, so none is kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include <kxwflat/kxwflat.h>

#include "ExtractFixture.h"
#include "TempDir.h"
#include "extract/XferProg.h"
#include "model/KeyWordTable.h"
#include "storage/AccountTable.h"
#include "storage/PreparedClient.h"
#include "storage/StoreClient.h"

using namespace kx;

namespace {

class Notified : public CKXFileDir {
 public:
  int NotifyClient(long previousAccount, int) override {
    previous.push_back(previousAccount);
    return 0;
  }
  std::vector<long> previous;
};

const kxtest::FieldMap kClient = {
    {1028, "HARR-0417"}, {1029, "F"}, {1031, "Harrowgate Family Trust"}, {1032, "31-12-2024"}};

TEST(NumberClient, TheTableKeepsSourceAccountsOnlyForAHostThatIsNotified) {
  kxtest::TempDir dir;
  const std::string path = (dir.path() / "clients.db").string();
  CKxDb db(path.c_str());
  const uint8_t emptySection[2] = {0, 0};
  KeyWordTable keywords{emptySection, 2};
  std::vector<unsigned char> record(kClientRecordSize, 0);
  AccountTable accounts(record.data(), 7, "", [] { return int32_t{1735000000}; });
  const auto create = [&] {
    kxtest::LoadedClient client(kXferTypeFernwick, kClient);
    EXPECT_TRUE(client.ok());
    PreparedClient prepared;
    PrepareClient(keywords, &prepared);
    StoredClient out;
    EXPECT_TRUE(CreateClient(accounts, prepared, &out));
    return out.family;
  };
  int32_t account = 0;
  int32_t stamp = 0;
  {
    KxHostScope noNotice(db, nullptr);
    EXPECT_EQ(create(), 7);
    EXPECT_EQ(create(), 8);  // numbering goes on as ever
    EXPECT_FALSE(accounts.Lookup("HARR-0417", &account, &stamp));
  }
  Notified notified;
  KxHostScope host(db, &notified);
  EXPECT_EQ(create(), 9);
  EXPECT_EQ(create(), 10);
  EXPECT_TRUE(accounts.Lookup("harr-0417", &account, &stamp));
  EXPECT_EQ(account, 9);
  EXPECT_EQ(notified.previous, (std::vector<long>{0, 9}));
}

}  // namespace
