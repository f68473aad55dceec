// t3xfer show and clients: a stored client decoded, its texts shown with their control
// characters visible, and the full name of the fixed record listed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "CommandFixture_test.h"

namespace t3xfertest {
namespace {

using testing::HasSubstr;

TEST_F(T3xferTest, ShowDecodesAStoredClient) {
  std::vector<unsigned char> perm(FixedRec::kSize, 0);
  perm[FixedRec::kAccount] = 42;
  std::memset(perm.data() + FixedRec::kName, ' ', FixedRec::kNameWidth);
  std::memcpy(perm.data() + FixedRec::kName, "SMITH TRUST", 11);
  kxwhost::PutLE16(perm.data(), FixedRec::kTag, kxwhost::kRecordTag);
  perm[FixedRec::kCode] = '2';
  for (const auto& [keyword, text] :
       std::vector<std::pair<int, std::string>>{{kxwhost::ImageItem::kColumnBegin, "30268"},
                                                {30268, "1"},
                                                {30272, "5^"},
                                                {kxwhost::ImageItem::kColumnEnd, ""}})
    kxwhost::AppendImageItem(&perm, keyword, text);
  StoreClient(42, 2023, perm, "");
  Write("kw.tsv", "30268\t30268\t7\t0\t0\tBeneficiary\n30272\t30268\t4\t0\t0\tAmount\n");
  ASSERT_EQ(Run("keywords build kw.tsv kw.bin").status, 0);

  Result text = Run("show --db c.db 42 --keywords kw.bin");
  ASSERT_EQ(text.status, 0) << text.err;
  for (const char* line : {"client 42, year 2023\n",
                           "  account      42\n",
                           "  name         SMITH TRUST\n",
                           "  record_tag   3535\n",
                           "  code         2\n",
                           "client image, 20 bytes, 4 items\n",
                           "  Column 30268 Beneficiary\n",
                           "    30272 Amount: \"5^\"\n",
                           "  end of Column\n"}) {
    EXPECT_THAT(text.out, HasSubstr(line)) << line;
  }
  Result json = Run("show --db c.db 42 --year 2023 --json");
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_THAT(
      json.out,
      HasSubstr(
          "\"image\":[{\"column\":\"30268\",\"closed\":true,\"items\":[{\"keyword\":30268,\"text\":\"1\"},"
          "{\"keyword\":30272,\"text\":\"5^\"}]}]}"));

  EXPECT_EQ(Run("show --db c.db 43").status, 1);
  Result otherYear = Run("show --db c.db 42 --year 2024");
  EXPECT_EQ(otherYear.status, 1);
  EXPECT_THAT(otherYear.err,
              HasSubstr("client 42 has no family file of 2024 in \"c.db\" (its years: 2023)"));
  EXPECT_EQ(Run("show --db missing.db 42").status, 5);
  EXPECT_FALSE(fs::exists(dir_.path() / "missing.db"));
}

// A name and an image text holding a line feed and terminal control sequences, as a
// damaged or hostile database may: clients and show print them as text.
TEST_F(T3xferTest, TextsOfTheDatabaseAreShownWithTheirControlCharactersVisible) {
  std::vector<unsigned char> perm(FixedRec::kSize, 0);
  const std::string name = "Two\nLines\x1b[2J\x7f";
  std::memcpy(perm.data() + FixedRec::kName, name.data(), name.size());
  kxwhost::AppendImageItem(&perm, 30272, "5\x1b]0;t\x07^");
  StoreClient(7, 2024, perm, "");
  for (const char* env : {"LC_ALL=C.UTF-8", "LC_ALL=fr_CA.ISO-8859-1"}) {
    const Result list = Run("clients --db c.db", env);
    const Result show = Run("show --db c.db 7", env);
    ASSERT_EQ(list.status, 0) << list.err;
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_THAT(list.out, HasSubstr("      7  Two\\nLines\\x1b[2J\\x7f  "));
    EXPECT_EQ(list.out.find_first_of("\x1b\x7f"), std::string::npos) << list.out;
    EXPECT_THAT(show.out, HasSubstr("  name         Two\\nLines\\x1b[2J\\x7f\n"));
    EXPECT_THAT(show.out, HasSubstr("  30272: \"5\\x1b]0;t\\x07^\"\n"));
    EXPECT_EQ(show.out.find_first_of("\x1b\x07\x7f"), std::string::npos) << show.out;
  }
}

// A damaged stored image of 18,000 Columns nested one in the other: show prints it as
// far as the nesting bound, says where it stopped, and its output stays small.
TEST_F(T3xferTest, ShowOfADeeplyNestedImageStopsWithANote) {
  std::vector<unsigned char> perm(FixedRec::kSize, 0);
  for (int i = 0; i < 18000; ++i)
    kxwhost::AppendImageItem(&perm, kxwhost::ImageItem::kColumnBegin, "1");
  StoreClient(5, 2024, perm, "DEEP");
  for (const char* json : {"", " --json"}) {
    Result r = Run(std::string("show --db c.db 5") + json);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("would be nested deeper than 32 levels"));
    EXPECT_LT(r.out.size(), perm.size());
  }
}

TEST_F(T3xferTest, ClientsListTheFullNameOfTheFixedRecord) {
  const std::string full =
      "THE ESTATE OF MARIE-\xC9"
      "LISE TREMBLAY TRUST";  // longer than the directory keeps
  std::vector<unsigned char> perm(FixedRec::kSize, 0);
  std::memset(perm.data() + FixedRec::kName, ' ', FixedRec::kNameWidth);
  std::memcpy(perm.data() + FixedRec::kName, full.data(), full.size());
  StoreClient(1, 2024, perm, full.substr(0, 20));
  StoreClient(2, 2024, std::vector<unsigned char>(20, 0), "SHORT RECORD TRUST");  // no fixed record
  StoreClient(3,
              2024,
              std::vector<unsigned char>(FixedRec::kSize, 0),
              "NO FIXED NAME");  // blank fixed name

  // Stored as Windows-1252; shown as UTF-8 in a UTF-8 (or unset) locale, with the
  // columns aligned by characters, and as stored in any other.
  const std::string utf8 =
      "THE ESTATE OF MARIE-\xC3\x89"
      "LISE TREMBLAY TRUST";
  for (const char* env : {"LC_ALL=C.UTF-8", "LC_ALL= LC_CTYPE= LANG=", "LC_ALL=fr_CA.ISO-8859-1"}) {
    Result list = Run("clients --db c.db", env);
    ASSERT_EQ(list.status, 0) << list.err;
    const std::string& name = std::string(env).find("ISO") != std::string::npos ? full : utf8;
    EXPECT_THAT(list.out, HasSubstr("      1  " + name + "  ")) << env;
    EXPECT_THAT(
        list.out,
        HasSubstr("      2  SHORT RECORD TRUST" + std::string(full.size() - 18, ' ') + "  "))
        << env;
    EXPECT_THAT(list.out, HasSubstr("      3  NO FIXED NAME "));
  }
  Result clientsJson = Run("clients --db c.db --json", "LC_ALL=C");
  ASSERT_EQ(clientsJson.status, 0) << clientsJson.err;
  EXPECT_EQ(clientsJson.out.rfind(
                "[{\"account\":1,\"name\":\"" + utf8 + "\",\"stamp\":7,\"years\":[2024]},", 0),
            0u)
      << clientsJson.out;
  EXPECT_THAT(
      clientsJson.out,
      HasSubstr("{\"account\":3,\"name\":\"NO FIXED NAME\",\"stamp\":7,\"years\":[2024]}]\n"));

  EXPECT_THAT(Run("show --db c.db 1", "LC_ALL=en_CA.UTF-8").out,
              HasSubstr("  name         " + utf8 + "\n"));
  // The JSON of show carries the name as UTF-8.
  Result json = Run("show --db c.db 1 --json");
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_THAT(json.out,
              HasSubstr("\"name\":\"THE ESTATE OF MARIE-\xC3\x89"
                        "LISE TREMBLAY TRUST\""));
}

}  // namespace
}  // namespace t3xfertest
