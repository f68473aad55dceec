// The shipped samples converted with the host command into fresh databases, checked the
// way a host reads them: client directory records, permanent records (fixed record and
// client image) of year n and n + 1, member records 22 and 23 with their prefix.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <kxwflat/kxwflat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"
#include "ExtractFixture.h"
#include "HostDatabase.h"
#include "kxwhost/Formats.h"

namespace {

using testing::HasSubstr;

using kxe2e::Bytes;
using kxe2e::DecodeImage;
using kxe2e::HostDatabase;
using kxe2e::Item;
using kxe2e::Le16;
using kxe2e::Le32;
using kxe2e::TextsOf;

constexpr int kTaxYear = 2024;
constexpr int kHostYear = 2025;
namespace DirRec = kxwhost::DirRec;
namespace FixedRec = kxwhost::FixedRec;
namespace ImageItem = kxwhost::ImageItem;
namespace Prefix = kxwhost::RecordPrefix;
using kxwhost::kMemberRecordLater;
using kxwhost::kMemberRecordYearN;
constexpr int kTag = kxwhost::kRecordTag;
constexpr size_t kFixed = FixedRec::kSize;

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Both samples, Fernwick first, converted into one fresh database for host year 2025.
class ConvertedSamples : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new kxtest::TempDir;
    fernwick_ = new kxe2e::CommandResult(Convert("fernwick.xtr"));
    quillan_ = new kxe2e::CommandResult(Convert("quillan.xtr"));
  }
  static void TearDownTestSuite() {
    delete fernwick_;
    delete quillan_;
    delete dir_;
  }
  static kxe2e::CommandResult Convert(const char* sample) {
    return kxe2e::T3xfer(dir_->path(),
                         {"convert",
                          kxe2e::Sample(sample),
                          "--keywords",
                          E2E_KEYWORDS,
                          "--db",
                          DbPath(),
                          "--year",
                          std::to_string(kHostYear)});
  }
  static std::string DbPath() { return (dir_->path() / "clients.db").string(); }

  std::vector<Item> Image(int64_t account) {
    const Bytes perm = db_.PermanentRecord(account, kTaxYear);
    return perm.size() < kFixed ? std::vector<Item>()
                                : DecodeImage(Bytes(perm.begin() + kFixed, perm.end()));
  }

  static kxtest::TempDir* dir_;
  static kxe2e::CommandResult* fernwick_;
  static kxe2e::CommandResult* quillan_;
  HostDatabase db_{DbPath()};
};

kxtest::TempDir* ConvertedSamples::dir_ = nullptr;
kxe2e::CommandResult* ConvertedSamples::fernwick_ = nullptr;
kxe2e::CommandResult* ConvertedSamples::quillan_ = nullptr;

struct Client {
  int64_t account;
  std::string name;
  int32_t monthDay;
  char code;  // fixed record byte 107
};

const std::vector<Client> kClients = {
    {1, "Harrowgate Family Trust", 1231, '1'},
    {2, "Estate of Margaret Ellen Dowling", 930, '1'},
    {3, "Fiducie familiale Tremblay", 1231, '2'},
    {4, "Pinecrest Spousal Trust", 1231, '1'},
    {5, "Abernathy Alter Ego Trust", 1231, '1'},
    {6, "Okafor Testamentary Trust", 1231, '1'},
    {7, "Fiducie Gagnon-L\xe9vesque", 1231, '2'},
};

TEST_F(ConvertedSamples, EveryClientIsMergedWithTheNextAccountNumber) {
  EXPECT_EQ(fernwick_->status, 0) << fernwick_->err;
  EXPECT_EQ(quillan_->status, 0) << quillan_->err;
  // The second file continues after the highest account of the database.
  EXPECT_EQ(db_.Accounts(), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7}));
  for (const Client& c : kClients)
    EXPECT_EQ(db_.FamilyYears(c.account), (std::vector<int>{kTaxYear, kTaxYear + 1})) << c.name;
}

TEST_F(ConvertedSamples, DirectoryRecordsCarryNumbersNameAndKind) {
  int32_t previousStamp = 0;
  for (const Client& c : kClients) {
    SCOPED_TRACE(c.name);
    const Bytes dir = db_.DirectoryRecord(c.account);
    ASSERT_EQ(dir.size(), static_cast<size_t>(DirRec::kSize));
    EXPECT_EQ(Le32(dir, DirRec::kAccount), c.account);
    EXPECT_EQ(kxe2e::Text(dir, DirRec::kName, DirRec::kNameWidth),
              c.name.substr(0, DirRec::kNameWidth));
    EXPECT_EQ(Le32(dir, DirRec::kAccount2), c.account);
    EXPECT_EQ(Le32(dir, DirRec::kMonthDay), c.monthDay);
    EXPECT_EQ(Le32(dir, DirRec::kKind), 1);
    EXPECT_EQ(Le32(dir, DirRec::kYear), kTaxYear);
    EXPECT_EQ(Le16(dir, DirRec::kTag), kTag);
    EXPECT_EQ(Le16(dir, DirRec::kFlags) & DirRec::kKindField, DirRec::kKindOne);
    // Stamps grow within one run; the second run starts its own sequence.
    const int32_t stamp = Le32(dir, DirRec::kStamp);
    if (c.account != 5) {
      EXPECT_GT(stamp, previousStamp);
    }
    previousStamp = stamp;
  }
}

TEST_F(ConvertedSamples, PermanentRecordsHoldTheFixedRecordAndImageInBothYears) {
  for (const Client& c : kClients) {
    SCOPED_TRACE(c.name);
    const Bytes perm = db_.PermanentRecord(c.account, kTaxYear);
    ASSERT_GT(perm.size(), kFixed);
    EXPECT_EQ(db_.PermanentRecord(c.account, kTaxYear + 1), perm);
    EXPECT_EQ(db_.Identifier(c.account, kTaxYear), c.account);
    std::string name = c.name.substr(0, FixedRec::kNameWidth);
    name.resize(FixedRec::kNameWidth, ' ');
    EXPECT_EQ(Le32(perm, FixedRec::kAccount), c.account);
    EXPECT_EQ(kxe2e::Text(perm, FixedRec::kName, FixedRec::kNameWidth), name);
    EXPECT_EQ(Le32(perm, FixedRec::kMonthDay), c.monthDay);
    EXPECT_EQ(Le32(perm, FixedRec::kStamp), Le32(db_.DirectoryRecord(c.account), DirRec::kStamp));
    EXPECT_EQ(Le16(perm, FixedRec::kTag), kTag);
    EXPECT_EQ(perm[FixedRec::kByte93], 3);
    EXPECT_EQ(perm[FixedRec::kCode], c.code);
    EXPECT_EQ(perm[FixedRec::kByte108], '1');
    EXPECT_GT(Le32(perm, FixedRec::kStoredAt), 1700000000);
    EXPECT_EQ(Le32(perm, FixedRec::kOne120), 1);
    EXPECT_EQ(Le32(perm, FixedRec::kZero112), 0);
    // The image ends with a complete item.
    EXPECT_EQ(perm.back(), 0);
  }
}

TEST_F(ConvertedSamples, MemberRecordsCarryThePrefixAndTheHostYearRecord) {
  for (const Client& c : kClients) {
    SCOPED_TRACE(c.name);
    const int32_t stamp = Le32(db_.DirectoryRecord(c.account), DirRec::kStamp);
    const Bytes rec23 = db_.MemberRecord(c.account, kTaxYear, kMemberRecordYearN);
    // Record 22 of year n + 1 was written by the member step (1) and then by the host
    // year's step (2), the host year being n + 1 here.
    const Bytes rec22 = db_.MemberRecord(c.account, kTaxYear + 1, kMemberRecordLater);
    for (const auto& [rec, kind] : {std::pair{rec23, 1}, std::pair{rec22, 2}}) {
      ASSERT_EQ(rec.size(), static_cast<size_t>(Prefix::kSize))
          << kind;  // the prefix and the empty image
      EXPECT_EQ(Le32(rec, Prefix::kIdentifier), c.account);
      EXPECT_EQ(Le16(rec, Prefix::kTag), kTag);
      EXPECT_EQ(Le32(rec, Prefix::kStamp), stamp);
      EXPECT_EQ(Le32(rec, Prefix::kKind), kind);
      EXPECT_EQ(Le32(rec, Prefix::kFlags), 8);
      EXPECT_EQ(Le16(rec, Prefix::kFlags + 4), 0);  // bytes 18-19
    }
    EXPECT_EQ(db_.MemberRecord(c.account, kTaxYear, kMemberRecordLater), Bytes());
    EXPECT_EQ(db_.MemberRecord(c.account, kTaxYear + 1, kMemberRecordYearN), Bytes());
  }
}

// Items of each sample client that show its schedules reached the host, in the host's
// display form: amounts with a caret, a data word after a blank, alternatives (9951) for
// the Quebec amounts.
struct Expected {
  int64_t account;
  int keyword;
  std::string text;
};

TEST_F(ConvertedSamples, ImagesHoldEverySchedule) {
  const std::vector<Expected> expected = {
      // Identification, trust and trustees.
      {1, 30011, "HARR-0417"},
      {1, 30012, "T3-21458830"},
      {1, 30003, "31-12-2025"},
      {1, 30010, "9"},
      {1, 30041, "482-117-305"},
      {1, 30001, "0 Harrowgate"},
      {1, 30486, "Daniel"},
      {1, 30627, "1"},
      {1, 31387, "416-555-0142"},
      {1, 30013, "88 Glenrose Avenue Suite 4"},
      {1, 30035, "c/o Priya Harrowgate"},
      {1, 30040, "1 15-06-2011"},
      {1, 30044, "17"},
      {1, 30244, "Family trust"},
      // Beneficiaries: individuals with their share, a corporation with a fixed amount.
      {1, 30217, "Olivia M."},
      {1, 30141, "527-614-838"},
      {1, 30013, "301-12 Birchmount Road"},
      {1, 30226, "50.0 2"},
      {1, 30226, "30.0 2"},
      {1, 30218, "Harrowgate Holdings Inc."},
      {1, 30143, "812345678RC0001"},
      {1, 30263, "12000 1"},
      // Rental statement, line tables, donations, instalments, deductions, properties.
      {1, 12002, "7"},
      {1, 13635, "145-147 Pape Avenue, Toronto"},
      {1, 13575, "38400.00^"},
      {1, 13572, "14"},
      {1, 13572, "52"},
      {1, 13960, "Appliances"},
      {1, 30134, "1842.17^ 33"},
      {1, 30378, "26500.00^ 1"},
      {1, 30240, "9875.50^ 33"},
      {1, 30272, "1500.00^ 1"},
      {1, 30272, "100.00^ 3"},
      {1, 30188, "4200.00^"},
      {1, 30189, "385.00^"},
      {1, 30233, "301.00^"},
      {1, 30525, "12000.00^ 1"},
      {1, 31458, "Harrowgate Holdings Inc."},
      {1, 31460, "1"},
      {1, 31460, "4"},
      {1, 31546, "845000.00^"},
      // Estate: testamentary kind, business statement with both amounts.
      {2, 30040, "2 14-10-2023"},
      {2, 12002, "1"},
      {2, 13635, "Dowling Planning Consultants"},
      {2, 12294, "84250.00^"},
      {2, 12725, "31480.55^"},
      {2, 13572, "22"},
      {2, 30218, "Dowling Family Foundation"},
      {2, 13611, "Margaret Ellen Dowling"},
      // Quebec trust: province 2, code list B, Quebec amounts as alternatives, farm.
      {3, 30010, "2"},
      {3, 30044, "27"},
      {3, 30681, "1250.00^"},
      {3, 30044, "4"},
      {3, 30044, "8"},
      {3, 13718, "520.00^"},
      {3, 9951, "8420.00^"},
      {3, 9951, "4380.00^"},
      {3, 9951, "250.00^"},
      {3, 12002, "8"},
      {3, 12294, "142600.00^"},
      {3, 9951, "11900.00^"},
      {3, 30217, "\xc9milie"},
      // Spousal trust: fixed allocation of the only beneficiary.
      {4, 30221, "2"},
      {4, 30263, "18000 3"},
      {4, 31460, "3"},
      {4, 30822, "1"},
      // Quillan: share ratios, flags, rental, capital gains, summed deductions.
      {5, 30217, "Helen R."},
      {5, 30110, "1"},
      {5, 30226, "25.0 1"},
      {5, 30226, "30.0 2"},
      {5, 30036, "1"},
      {5, 30822, "1"},
      {5, 30524, "0 Co-trustee"},
      {5, 30217, "Ian Abernathy"},
      {5, 13635, "212 Shore Road, Mahone Bay"},
      {5, 30618, "1250.00^"},
      {5, 30618, "400.00^"},
      {5, 30233, "175.50^"},
      {5, 30233, "312.75^"},
      {5, 30486, "Helen"},
      {5, 30627, "2"},
      {6, 30243, "18"},
      {6, 12294, "212900.00^"},
      {6, 13611, "Chidi Okafor"},
      {6, 13572, "49"},
      {6, 30219, "c/o Chidi Okafor"},
      {6, 31460, "1"},
      {6, 31460, "4"},
      {6, 30226, "50.0 1"},
      {6, 30226, "50.0 2"},
      {6, 14624, "1090 Portage Avenue"},
      {7, 30010, "2"},
      {7, 30044, "27"},
      {7, 30044, "28"},
      {7, 30044, "31"},
      {7, 30044, "29"},
      {7, 12002, "5"},
      {7, 9951, "61800.00^"},
      {7, 30627, "2"},
  };
  for (const Expected& e : expected) {
    EXPECT_TRUE(Contains(TextsOf(Image(e.account), e.keyword), e.text))
        << "account " << e.account << " keyword " << e.keyword << " text " << e.text;
  }
  // What must not be there: a negative Quebec amount sets no code 28.
  EXPECT_FALSE(Contains(TextsOf(Image(3), 30044), "28"));
  // No Quebec alternatives outside Quebec.
  for (int64_t account : {1, 2, 4, 5, 6})
    EXPECT_TRUE(TextsOf(Image(account), 9951).empty()) << account;
}

// Reads an item listing of tests/e2e/images.
std::vector<Item> ReadItems(const std::string& name) {
  return kxtest::ReadItemListing(std::string(E2E_IMAGES) + "/" + name);
}

// The two Quebec trusts, item by item: every field of the sample lands under its keyword
// in its Column, and nothing else appears.
TEST_F(ConvertedSamples, QuebecTrustImagesHoldExactlyTheirFields) {
  const std::pair<int64_t, const char*> clients[] = {{3, "fernwick_quebec_trust.items"},
                                                     {7, "quillan_quebec_trust.items"}};
  for (const auto& [account, listing] : clients) {
    SCOPED_TRACE(listing);
    const std::vector<Item> expected = ReadItems(listing);
    const std::vector<Item> image = Image(account);
    ASSERT_FALSE(expected.empty());
    for (size_t i = 0; i < std::min(expected.size(), image.size()); ++i) {
      ASSERT_EQ(image[i], expected[i])
          << "item " << i << ": keyword " << image[i].keyword << " text " << image[i].text
          << ", expected keyword " << expected[i].keyword << " text " << expected[i].text;
    }
    EXPECT_EQ(image.size(), expected.size());
  }
}

TEST_F(ConvertedSamples, ImagesAreFramedColumnByColumn) {
  for (const Client& c : kClients) {
    int depth = 0;
    int nested = 0;
    for (const Item& item : Image(c.account)) {
      if (item.keyword == ImageItem::kColumnBegin) ++depth;
      if (item.keyword == ImageItem::kColumnEnd) --depth;
      if (item.keyword == ImageItem::kSubColumnBegin) ++nested;
      if (item.keyword == ImageItem::kSubColumnEnd) --nested;
      ASSERT_GE(depth, 0) << c.name;
      ASSERT_GE(nested, 0) << c.name;
    }
    EXPECT_EQ(depth, 0) << c.name;
    EXPECT_EQ(nested, 0) << c.name;
  }
}

// Conversions into a database of its own, with the options and failures a preparer meets.
class ConvertCommand : public testing::Test {
 protected:
  kxe2e::CommandResult Convert(const std::string& extract, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {
        "convert", extract, "--keywords", E2E_KEYWORDS, "--db", Db(), "--quiet"};
    args.insert(args.end(), more.begin(), more.end());
    return kxe2e::T3xfer(dir_.path(), args);
  }
  std::string Db() const { return (dir_.path() / "clients.db").string(); }

  kxtest::TempDir dir_;
};

TEST_F(ConvertCommand, RefusedClientIsSkippedAndTheNextNumberGoesOn) {
  {
    // Account 2 already belongs to a client of the host.
    CKxDb host(Db().c_str());
    ASSERT_TRUE(host.Ok()) << host.ErrorText();
    int error = 0;
    CKxDbRec* rec = host.orphanMakeNewKxDbRec(2, 2, 1, 77, 2019, "", &error);
    ASSERT_NE(rec, nullptr);
    ASSERT_TRUE(host.Commit(rec, false, &error));
  }
  const kxe2e::CommandResult result =
      Convert(kxe2e::Sample("fernwick.xtr"), {"--first-account", "1", "--year", "2030"});
  EXPECT_EQ(result.status, 6) << result.err;  // not every client was stored
  EXPECT_THAT(result.out, HasSubstr("3 clients merged, 1 skipped, "));
  EXPECT_THAT(result.out, HasSubstr("skipped: 1 refused account\n"));
  HostDatabase db(Db());
  // The second client was refused with account 2; the third and fourth get 3 and 4.
  EXPECT_EQ(db.Accounts(), (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(Le32(db.DirectoryRecord(2), DirRec::kYear), 2019);  // left as the host had it
  EXPECT_EQ(db.FamilyYears(2), std::vector<int>());
  EXPECT_EQ(kxe2e::Text(db.DirectoryRecord(3), DirRec::kName, DirRec::kNameWidth),
            "Fiducie familiale Tr");
  EXPECT_EQ(kxe2e::Text(db.DirectoryRecord(4), DirRec::kName, DirRec::kNameWidth),
            "Pinecrest Spousal Tr");
  // A host year without family files gets no record; year n + 1 keeps step 2's record.
  EXPECT_EQ(db.FamilyYears(4), (std::vector<int>{kTaxYear, kTaxYear + 1}));
  EXPECT_EQ(Le32(db.MemberRecord(4, kTaxYear + 1, kMemberRecordLater), Prefix::kKind), 1);
}

TEST_F(ConvertCommand, MaxClientsAndFirstAccount) {
  const kxe2e::CommandResult result =
      Convert(kxe2e::Sample("quillan.xtr"), {"--first-account", "5000", "--max-clients", "2"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(HostDatabase(Db()).Accounts(), (std::vector<int64_t>{5000, 5001}));
  // The default first account follows the highest account of the database.
  EXPECT_EQ(Convert(kxe2e::Sample("quillan.xtr"), {"--allow-duplicates"}).status, 0);
  EXPECT_EQ(HostDatabase(Db()).Accounts(), (std::vector<int64_t>{5000, 5001, 5002, 5003, 5004}));
}

TEST_F(ConvertCommand, VersionMismatchWritesNothing) {
  const std::string extract =
      dir_.Write("old.xtr", "#{FW3 T3 extract 2023.4 V2023\r\n#{/S1\r\nHARR-0417\r\n####\r\n");
  const kxe2e::CommandResult result = Convert(extract);
  EXPECT_EQ(result.status, 3);  // the extraction file is unusable
  EXPECT_THAT(result.err,
              HasSubstr("ERROR! Conversion extraction utility version does not match Kexmar."));
  // The run failed before its first client: the database it created is gone again.
  EXPECT_FALSE(std::filesystem::exists(Db()));
}

TEST_F(ConvertCommand, CheckPointFileOfEarlierConversionsIsRead) {
  // Earlier conversions are remembered in "CHKPT" of the current folder; the run reads
  // them and still hands out new account numbers.
  dir_.Write("CHKPT", "00000012 1700000000 HARR-0417\nnot an entry\n13 1700000001 DOWL-1180\n");
  const kxe2e::CommandResult result =
      Convert(kxe2e::Sample("fernwick.xtr"), {"--max-clients", "1"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("Read 2 account numbers from old check point file\n"));
  EXPECT_EQ(HostDatabase(Db()).Accounts(), (std::vector<int64_t>{1}));
}

TEST(CountCommand, CountsTheSampleClients) {
  kxtest::TempDir dir;
  EXPECT_EQ(kxe2e::T3xfer(dir.path(), {"count", kxe2e::Sample("fernwick.xtr")}).out, "4\n");
  EXPECT_EQ(kxe2e::T3xfer(dir.path(), {"count", kxe2e::Sample("quillan.xtr")}).out, "3\n");
}

}  // namespace
