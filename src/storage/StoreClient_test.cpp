#include "storage/StoreClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <kxwflat/kxwflat.h>

#include "CapturedOutput.h"
#include "ExtractFixture.h"
#include "GoldenBytes.h"
#include "SqlRows.h"
#include "extract/XferProg.h"
#include "kxwhost/Formats.h"
#include "model/KeyWordTable.h"
#include "storage/AccountTable.h"
#include "storage/ClientImage.h"
#include "storage/PreparedClient.h"

using namespace kx;

namespace {

using testing::HasSubstr;

using Bytes = std::vector<unsigned char>;
namespace DirRec = kxwhost::DirRec;
using kxwhost::GetLE32;

constexpr int kYear = 2024;
// Fixed time fed to the account tables, so that the first stamp of a table and the stored time can
// be compared exactly.
constexpr int32_t kNow = 1735000000;

// Records every notification of a new client.
class RecordingFileDir : public CKXFileDir {
 public:
  int NotifyClient(long previousAccount, int year) override {
    // Keeps the calls in order, so a test can tell which attempt reported which earlier account; 0
    // stands for no earlier account.
    calls.emplace_back(previousAccount, year);
    return 0;
  }
  std::vector<std::pair<long, int>> calls;
};

// A fresh host database in a temporary folder, installed as the process-wide host objects,
// and the run's client record buffer and keyword table.
class StoreClientTest : public testing::Test {
 protected:
  // The host scope takes the database and the address of fileDir_, so both must be declared before
  // host_; members are initialized in declaration order, whatever the order written here.
  StoreClientTest()
      : dbPath_((dir_.path() / "clients.db").string()),
        db_(dbPath_.c_str()),
        host_(db_, &fileDir_) {}

  // Loads one client block with the given fields, prepares it (its year n set to year)
  // and runs step 1 on it; steps 2 and 3 of the test take the same preparation.
  bool Create(AccountTable& accounts, const kxtest::FieldMap& fields, StoredClient* out,
              int year = kYear) {
    kxtest::LoadedClient client(kXferTypeFernwick, fields);
    EXPECT_TRUE(client.ok());
    PrepareClient(keywords_, &prepared_);
    prepared_.year = year;
    return CreateClient(accounts, prepared_, out);
  }

  // The member's records as the family file of (account, year) holds them; empty when
  // the file or the member does not exist.
  struct MemberBytes {
    bool exists = false;
    int32_t identifier = 0;
    Bytes perm, rec22, rec23;
  };
  MemberBytes Member(int32_t account, int year) {
    MemberBytes found;
    // A new CFamFile for each call reads what was committed, so a test sees stored bytes and not
    // the state of an object still in memory.
    CFamFile file(account, year, 1, false);
    if (!file.InitializeFromFile(false)) return found;
    CFamMemAllData* member = file.GetMemberById(account);
    if (!member) return found;
    found.exists = true;
    found.identifier = member->Identifier();
    found.perm = member->GetPermRec()->Bytes();
    // A record that was never written comes back as empty bytes, which is how the tests check that
    // a step left it alone.
    found.rec22 = member->GetRec(kxwhost::kMemberRecordLater, 0, false)->Bytes();
    found.rec23 = member->GetRec(kxwhost::kMemberRecordYearN, 0, false)->Bytes();
    return found;
  }

  // Returns the first directory record whose account field matches, or empty bytes when there is
  // none, so comparing with Bytes() checks for absence.
  Bytes DirectoryRecord(int32_t account) {
    std::vector<KxDbRec_t> records;
    EXPECT_TRUE(db_.ListClients(&records));
    for (const KxDbRec_t& rec : records)
      if (GetLE32(rec.bytes, DirRec::kAccount) == account)
        return Bytes(rec.bytes, rec.bytes + KXDBREC_SIZE);
    return {};
  }

  std::vector<int> Years(int32_t account) {
    std::vector<int> years;
    EXPECT_TRUE(db_.FamilyYears(account, &years));
    return years;
  }

  Bytes EmptyImage() {
    ClientImage image;
    EXPECT_TRUE(BuildClientImage(keywords_, nullptr, &image));
    return image.bytes;
  }

  // The 20-byte record prefix (identifier, tag 3535, stamp, kind, flag word 8, zeros)
  // followed by the empty image.
  Bytes Prefixed(int32_t identifier, int32_t stamp, int32_t kind) {
    return kxtest::GoldenBytes()
        .Le32(static_cast<uint32_t>(identifier))
        .Le16(3535)
        .Le32(static_cast<uint32_t>(stamp))
        .Le32(static_cast<uint32_t>(kind))
        .Le32(8)
        .Zeros(2)
        .Append(EmptyImage())
        .Bytes();
  }

  // What an earlier session left in the family file of the year after kYear: a member
  // of account with the given permanent record and record 22.
  void SeedYearAfter(int32_t account, const Bytes& perm, const Bytes& rec22) {
    // Works through a database object and family file manager of its own on the same path, so the
    // host objects under test play no part in the seeding.
    CKxDb earlier(dbPath_.c_str());
    CFamFileMgr_DB earlierFamilies(&earlier);
    int error = 0;
    // This record is used to initialize the member but is never committed, which is why the
    // account ends up with a family file and no directory record.
    CKxDbRec* rec = earlier.orphanMakeNewKxDbRec(account, account, 1, 1, kYear, "", &error);
    ASSERT_NE(rec, nullptr);
    std::unique_ptr<CFamFile> file(earlierFamilies.OpenFamFile(account, kYear + 1, 1));
    // The raw pointer belongs to this function until AddMemberAndTakeOwnership; no assertion that
    // could return early stands between the two.
    auto* member = new CFamMemAllData(file.get(), 1);
    member->Init(rec, kYear + 1);
    member->GetPermRec()->WriteRec(perm.data(), static_cast<int>(perm.size()), 1);
    member->GetRec(kxwhost::kMemberRecordLater, 0, false)
        ->WriteRec(rec22.data(), static_cast<int>(rec22.size()), 1);
    file->AddMemberAndTakeOwnership(member);
    ASSERT_TRUE(file->Commit(&error));
  }

  kxtest::TempDir dir_;
  std::string dbPath_;
  CKxDb db_;
  RecordingFileDir fileDir_;
  KxHostScope host_;
  const uint8_t emptySection_[2] = {0, 0};
  KeyWordTable keywords_{emptySection_, 2};
  PreparedClient prepared_;
  Bytes record_ = Bytes(kClientRecordSize, 0);
  // The tables read no check-point file and take their time from here.
  int32_t now_ = kNow;
  const Clock clock_ = [this] { return now_; };
};

// The date in 1032 becomes the month and day number of the records: 31-12 gives 12 * 100 + 31 =
// 1231. The value of 1028 identifies the client in its source, and a repeated one is reported as
// an earlier account.
const kxtest::FieldMap kHarrowgate = {
    {1028, "HARR-0417"}, {1029, "F"}, {1031, "Harrowgate Family Trust"}, {1032, "31-12-2024"}};

TEST_F(StoreClientTest, CreateClientStoresDirectoryRecordAndPermanentRecordsOfBothYears) {
  ASSERT_TRUE(db_.Ok()) << db_.ErrorText();
  AccountTable accounts(record_.data(), 500, "", clock_);
  StoredClient out;
  ASSERT_TRUE(Create(accounts, kHarrowgate, &out));
  EXPECT_EQ(out.family, 500);
  EXPECT_EQ(out.member, 500);
  EXPECT_EQ(out.stamp, kNow);
  EXPECT_EQ(accounts.CurrentStamp(), kNow);

  // The directory record: account, 0, the name cut to 20 characters, account again, 0,
  // month and day, kind 1, the year, 0, the stamp, the tag 3535, zeros, the flags with
  // the kind field 1, zeros.
  const Bytes directory = kxtest::GoldenBytes()
                              .Le32(500)
                              .Zeros(4)
                              .Text("Harrowgate Family Trust", 20, '\0')
                              .Le32(500)
                              .Zeros(4)
                              .Le32(1231)
                              .Le32(1)
                              .Le32(kYear)
                              .Zeros(4)
                              .Le32(kNow)
                              .Le16(3535)
                              .Zeros(16)
                              .Le16(0x1000)
                              .Zeros(14)
                              .Bytes();
  EXPECT_EQ(kxtest::HexLines(DirectoryRecord(500)), kxtest::HexLines(directory));

  EXPECT_EQ(Years(500), (std::vector<int>{kYear, kYear + 1}));
  const MemberBytes yearN = Member(500, kYear);
  const MemberBytes yearN1 = Member(500, kYear + 1);
  ASSERT_TRUE(yearN.exists);
  ASSERT_TRUE(yearN1.exists);
  EXPECT_EQ(yearN.identifier, 500);
  EXPECT_EQ(yearN.perm, yearN1.perm);
  // The fixed record: account, 0, the name blank-padded to 60 characters, month and day,
  // 0, the stamp, the tag 3535, zeros, byte 93 = 3, zeros, the code '2' (a testamentary
  // trust) and '1', zeros, the time of storing, 1, zeros.
  const Bytes fixed = kxtest::GoldenBytes()
                          .Le32(500)
                          .Zeros(4)
                          .Text("Harrowgate Family Trust", 60, ' ')
                          .Le32(1231)
                          .Zeros(4)
                          .Le32(kNow)
                          .Le16(3535)
                          .Zeros(11)
                          .Byte(3)
                          .Zeros(13)
                          .Byte('2')
                          .Byte('1')
                          .Zeros(7)
                          .Le32(kNow)
                          .Le32(1)
                          .Zeros(26)
                          .Bytes();
  ASSERT_GE(yearN.perm.size(), fixed.size());
  EXPECT_EQ(kxtest::HexLines(yearN.perm.data(), fixed.size()), kxtest::HexLines(fixed));
  // The image behind the fixed record is what the run's buffer holds.
  EXPECT_EQ(
      yearN.perm,
      Bytes(record_.begin(), record_.begin() + static_cast<std::ptrdiff_t>(yearN.perm.size())));

  EXPECT_EQ(fileDir_.calls, (std::vector<std::pair<long, int>>{{0, kYear}}));
}

TEST_F(StoreClientTest, MemberRecordsCarryThePrefixOfTheirStep) {
  AccountTable accounts(record_.data(), 1, "", clock_);
  StoredClient out;
  ASSERT_TRUE(Create(accounts, kHarrowgate, &out));

  EXPECT_TRUE(WriteMemberYears(prepared_, out));
  EXPECT_EQ(Member(1, kYear).rec23, Prefixed(1, out.stamp, 1));
  EXPECT_EQ(Member(1, kYear).rec22, Bytes());
  EXPECT_EQ(Member(1, kYear + 1).rec22, Prefixed(1, out.stamp, 1));

  EXPECT_TRUE(WriteHostYear(kYear + 1, prepared_, out));
  EXPECT_EQ(Member(1, kYear + 1).rec22, Prefixed(1, out.stamp, 2));
  EXPECT_EQ(Member(1, kYear + 1).rec23, Bytes());

  // A host year without a family file of the client gets nothing.
  EXPECT_TRUE(WriteHostYear(2030, prepared_, out));
  EXPECT_EQ(Years(1), (std::vector<int>{kYear, kYear + 1}));
  // The numbers the host reads the records by: 23 in year n, 22 in the year after (the
  // other two are there, empty).
  EXPECT_EQ(kxtest::SqlRows(dbPath_,
                            "SELECT year || ' ' || record_no FROM member_record "
                            "WHERE account = 1 AND length(data) > 0 ORDER BY year, record_no"),
            (std::vector<std::string>{"2024 23", "2025 22"}));
}

TEST_F(StoreClientTest, YearAfterTheLastSaturatesAndStillGetsItsPass) {
  // n + 1 of the highest year is that year again: both passes write the same family file,
  // the second one as the pass of the year after (record 22 besides record 23).
  constexpr int kLastYear = INT32_MAX;
  AccountTable accounts(record_.data(), 1, "", clock_);
  StoredClient out;
  ASSERT_TRUE(Create(accounts, kHarrowgate, &out, kLastYear));
  EXPECT_EQ(Years(1), std::vector<int>{kLastYear});
  EXPECT_TRUE(WriteMemberYears(prepared_, out));
  EXPECT_EQ(Member(1, kLastYear).rec23, Prefixed(1, out.stamp, 1));
  EXPECT_EQ(Member(1, kLastYear).rec22, Prefixed(1, out.stamp, 1));
}

TEST_F(StoreClientTest, AccountOfAFamilyFileWithoutDirectoryRecordIsRefusedUntouched) {
  // An earlier session left a family file of account 700 for the year after, without its
  // directory record: account 700 is taken, and the client is not stored over it.
  const Bytes oldPerm(300, 0x5A);
  // Length and fill differ from those of the permanent record, so a mix-up of the two or a partial
  // overwrite would show.
  const Bytes oldRec22(40, 0x22);
  SeedYearAfter(700, oldPerm, oldRec22);
  AccountTable accounts(record_.data(), 700, "", clock_);
  StoredClient out;
  EXPECT_FALSE(Create(accounts, kHarrowgate, &out));
  EXPECT_EQ(DirectoryRecord(700), Bytes());
  EXPECT_EQ(Years(700), std::vector<int>{kYear + 1});
  EXPECT_EQ(Member(700, kYear + 1).perm, oldPerm);
  EXPECT_EQ(Member(700, kYear + 1).rec22, oldRec22);
  // The refusal used up 700, so the same client tried again on the same table gets 701.
  ASSERT_TRUE(Create(accounts, kHarrowgate, &out));
  EXPECT_EQ(out.family, 701);
}

TEST_F(StoreClientTest, LaterYearRecord22HoldingMoreThanAPrefixGetsTheImageAppended) {
  AccountTable accounts(record_.data(), 1, "", clock_);
  StoredClient out;
  ASSERT_TRUE(Create(accounts, kHarrowgate, &out));
  const Bytes oldRec22(40, 0x22);
  {
    CFamFile file(1, kYear + 1, 1, false);
    ASSERT_TRUE(file.InitializeFromFile(false));
    file.GetMemberById(1)
        ->GetRec(kxwhost::kMemberRecordLater, 0, false)
        ->WriteRec(oldRec22.data(), 40, 1);
    int error = 0;
    ASSERT_TRUE(file.Commit(&error));
  }
  ASSERT_TRUE(WriteMemberYears(prepared_, out));
  Bytes expected = oldRec22;
  const Bytes image = EmptyImage();
  expected.insert(expected.end(), image.begin(), image.end());
  EXPECT_EQ(Member(1, kYear + 1).rec22, expected);
  EXPECT_EQ(Member(1, kYear).rec23, Prefixed(1, out.stamp, 1));
}

TEST_F(StoreClientTest, LaterYearRecord22TooLongToReadIsLeftWhole) {
  AccountTable accounts(record_.data(), 1, "", clock_);
  StoredClient out;
  ASSERT_TRUE(Create(accounts, kHarrowgate, &out));
  const Bytes longRecord(40000, 0x33);
  {
    CFamFile file(1, kYear + 1, 1, false);
    ASSERT_TRUE(file.InitializeFromFile(false));
    file.GetMemberById(1)
        ->GetRec(kxwhost::kMemberRecordLater, 0, false)
        ->WriteRec(longRecord.data(), 40000, 1);
    int error = 0;
    ASSERT_TRUE(file.Commit(&error));
  }
  EXPECT_TRUE(WriteMemberYears(prepared_, out));
  EXPECT_EQ(Member(1, kYear + 1).rec22, longRecord);
  EXPECT_EQ(Member(1, kYear).rec23, Prefixed(1, out.stamp, 1));
}

TEST_F(StoreClientTest, RefusedClientConsumesItsNumberAndTheNextGetsTheNext) {
  {
    // Stands in for an earlier run: its table is gone afterwards, but account 42 stays in the
    // database.
    AccountTable earlier(record_.data(), 42, "", clock_);
    StoredClient first;
    ASSERT_TRUE(Create(earlier, kHarrowgate, &first));
  }
  AccountTable accounts(record_.data(), 42, "", clock_);
  StoredClient out;
  // The new table starts at 42 again and knows nothing of the first one, so the clash is found in
  // the database.
  EXPECT_FALSE(Create(accounts, kHarrowgate, &out));
  ASSERT_TRUE(Create(accounts, kHarrowgate, &out));
  EXPECT_EQ(out.family, 43);
  EXPECT_EQ(DirectoryRecord(43).size(), static_cast<size_t>(DirRec::kSize));
  // Both lookups of the same source account found the earlier entry of this run.
  ASSERT_EQ(fileDir_.calls.size(), 3u);
  // The refused attempt was notified too, with 0, because the new table had no entry yet for this
  // source account.
  EXPECT_EQ(fileDir_.calls[1].first, 0);
  // The second attempt reports 42, the number the refused one used up under the same source
  // account.
  EXPECT_EQ(fileDir_.calls[2].first, 42);
}

TEST_F(StoreClientTest, WithoutFileDirectoryTheClientIsStillCreated) {
  g_pCKXFileDir = nullptr;
  AccountTable accounts(record_.data(), 3, "", clock_);
  StoredClient out;
  ASSERT_TRUE(Create(accounts, kHarrowgate, &out));
  EXPECT_EQ(Years(3), (std::vector<int>{kYear, kYear + 1}));
}

TEST_F(StoreClientTest, HostYearStepWithoutTheMemberWritesNothing) {
  AccountTable accounts(record_.data(), 1, "", clock_);
  StoredClient out;
  ASSERT_TRUE(Create(accounts, kHarrowgate, &out));
  StoredClient stranger = out;
  stranger.member = 99;
  EXPECT_TRUE(WriteHostYear(kYear, prepared_, stranger));
  EXPECT_TRUE(WriteMemberYears(prepared_, stranger));
  EXPECT_EQ(Member(1, kYear).rec22, Bytes());
  EXPECT_EQ(Member(1, kYear).rec23, Bytes());
  EXPECT_EQ(Member(1, kYear + 1).rec22, Bytes());
}

TEST_F(StoreClientTest, StoresThatFailFailTheirStep) {
  AccountTable accounts(record_.data(), 1, "", clock_);
  StoredClient out;
  ASSERT_TRUE(Create(accounts, kHarrowgate, &out));
  // Another writer holds the database's write lock for as long as the stores wait.
  db_.SetBusyTimeout(20);
  CKxDb other(dbPath_.c_str());
  ASSERT_TRUE(other.BeginBatch()) << other.ErrorText();
  kxtest::CapturedOutput errors(kxtest::kStandardError);
  StoredClient second;
  EXPECT_FALSE(Create(accounts, kHarrowgate, &second));
  EXPECT_FALSE(WriteMemberYears(prepared_, out));
  EXPECT_FALSE(WriteHostYear(kYear + 1, prepared_, out));
  const std::string reported = errors.Stop();
  EXPECT_THAT(
      reported,
      HasSubstr("kxwflat: cannot store client 2 in the client directory: database is locked"));
  EXPECT_TRUE(other.EndBatch());
  // The refused directory record left no family file behind, and its account stays used.
  EXPECT_EQ(DirectoryRecord(2), Bytes());
  EXPECT_EQ(Years(2), std::vector<int>());
  EXPECT_EQ(Member(1, kYear).rec23, Bytes());
  ASSERT_TRUE(Create(accounts, kHarrowgate, &second));
  EXPECT_EQ(second.family, 3);
}

TEST_F(StoreClientTest, WithoutHostObjectsStepOneFailsAndTheOthersWriteNothing) {
  AccountTable accounts(record_.data(), 9, "", clock_);
  StoredClient out;
  g_pCKXFileDir = nullptr;
  g_pCFamFileMgr = nullptr;
  EXPECT_FALSE(Create(accounts, kHarrowgate, &out));
  EXPECT_EQ(DirectoryRecord(9).size(),
            static_cast<size_t>(DirRec::kSize));  // the directory record was made first
  EXPECT_EQ(Years(9), std::vector<int>());
  StoredClient stored{9, 9, 1};
  EXPECT_FALSE(WriteMemberYears(prepared_, stored));
  EXPECT_TRUE(WriteHostYear(kYear, prepared_, stored));  // no family file to write in

  g_pCKxDb = nullptr;
  EXPECT_FALSE(Create(accounts, kHarrowgate, &out));
}

}  // namespace
