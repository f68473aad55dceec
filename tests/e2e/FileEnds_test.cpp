// How an extraction file ends: a last block cut short is not stored unless asked for, and
// empty lines after the last end line are no block.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ReconversionFixture.h"

namespace reconversiontest {
namespace {

using testing::HasSubstr;
using testing::Not;

// A file whose writing stopped inside its last block: that block is not a client and is
// not stored, unless asked for; the complete file converted later adds the real client.
TEST_F(Reconversion, LastBlockCutShortIsNotStoredUnlessAsked) {
  const std::string cut = (dir_.path() / "cut.xtr").string();
  const std::string whole = (dir_.path() / "whole.xtr").string();
  kxgen::Write({kxgen::Package::Fernwick, kxgen::Kind::Typical, 5, 7, true}, cut);
  kxgen::Write({kxgen::Package::Fernwick, kxgen::Kind::Typical, 5, 7, false}, whole);
  const char* const reason = "cut short: the file ends without the end line ####";
  CommandResult r = Convert(cut, {"--report", "cut.csv"});
  EXPECT_EQ(r.status, 6) << r.err;
  EXPECT_THAT(r.out,
              HasSubstr(std::string(": skipped: ") + reason +
                        "\n4 clients merged, 1 skipped, 0 already converted"));
  EXPECT_THAT(r.out, HasSubstr(std::string("\nskipped: 1 ") + reason + "\n"));
  EXPECT_EQ(Sql(Db(),
                "SELECT block || ' ' || status || ' ' || reason FROM conversion_client "
                "WHERE status <> 'stored'"),
            std::vector<std::string>{std::string("5 skipped ") + reason});
  EXPECT_THAT(kxtest::ReadFile(dir_.path() / "cut.csv"),
              HasSubstr(std::string(",skipped,") + reason));
  EXPECT_EQ(One(Db(), "SELECT count(*) FROM client_directory"), "4");

  // The complete file adds the client the cut one lacked, and nothing else.
  r = Convert(whole);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("1 clients merged, 0 skipped, 4 already converted"));
  std::map<std::string, int> sources = StoredSources();
  EXPECT_EQ(sources.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sources[kxgen::SourceAccount(i)], 1) << i;
  EXPECT_EQ(One(Db(), "SELECT count(*) FROM client_directory"), "5");

  // Asked for, the cut block is stored as the library converted it.
  const std::string kept = (dir_.path() / "kept.db").string();
  r = T3xfer(dir_.path(),
             {"convert",
              cut,
              "--keywords",
              E2E_KEYWORDS,
              "--db",
              kept,
              "--year",
              "2025",
              "--keep-incomplete"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("5 clients merged, 0 skipped", 0), 0u) << r.out;
  EXPECT_EQ(One(kept, "SELECT count(*) FROM client_directory"), "5");
}

// Empty lines after the last end line (an editor's newline) are read by the library as
// one more block: no client block, so neither stored (not even with --keep-incomplete),
// nor counted, nor logged, nor judged in the exit status, and told once. A last block with
// anything else in it is cut short as before; count stays the library's count of end lines.
TEST_F(Reconversion, EmptyLinesAfterTheLastEndLineAreNoBlock) {
  const std::string whole = kxgen::Generate({kxgen::Package::Fernwick, kxgen::Kind::Typical, 2, 7});
  const std::string cut =
      kxgen::Generate({kxgen::Package::Fernwick, kxgen::Kind::Typical, 2, 7, true});
  ASSERT_EQ(whole.substr(whole.size() - 5), "####\n");
  const std::string cutShort = "cut short: the file ends without the end line ####";
  struct Case {
    const char* name;
    std::string content;
    int count;            // what count prints
    int status;           // of convert
    int stored;           // clients convert stores
    int keptStored;       // clients convert --keep-incomplete stores
    int checkStatus;      // of check
    std::string skipped;  // the log's rows not stored: "block status reason"
    std::string note;     // the line that tells of the file's end, "" for none
  };
  const Case cases[] = {
      {"ends with its end line", whole, 2, 0, 2, 2, 0, "", ""},
      {"one empty line",
       whole + "\n",
       2,
       0,
       2,
       2,
       0,
       "",
       "the file ends with 1 empty line after its last end line; ignored"},
      {"empty and blank lines",
       whole + "\n\n  \r\n",
       2,
       0,
       2,
       2,
       0,
       "",
       "the file ends with 3 empty lines after its last end line; ignored"},
      {"more empty lines than a block holds",
       whole + std::string(3000, '\n'),
       2,
       0,
       2,
       2,
       0,
       "",
       "the file ends with 3000 empty lines after its last end line; ignored"},
      {"ends in data", cut, 1, 6, 1, 2, 1, "2 skipped " + cutShort, ""},
      {"a character after the end line", whole + "X\n", 2, 6, 2, 3, 1, "3 skipped " + cutShort, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir_.Write("f.xtr", c.content);
    CommandResult count = T3xfer(dir_.path(), {"count", file});
    EXPECT_EQ(count.out, std::to_string(c.count) + "\n");
    const int blocks = c.status == 0 ? c.stored : c.stored + 1;

    std::filesystem::remove(Db());
    CommandResult r = Convert(file);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(One(Db(), "SELECT count(*) FROM client_directory"), std::to_string(c.stored));
    EXPECT_EQ(One(Db(),
                  "SELECT ifnull(group_concat(block || ' ' || status || ' ' || reason), '') FROM "
                  "conversion_client WHERE status <> 'stored'"),
              c.skipped);
    EXPECT_EQ(One(Db(), "SELECT count(*) || ' ' || max(block) FROM conversion_client"),
              std::to_string(blocks) + " " + std::to_string(blocks));
    EXPECT_EQ(One(Db(), "SELECT stored || ' ' || not_stored FROM conversion_run"),
              std::to_string(c.stored) + " " + std::to_string(blocks - c.stored));
    EXPECT_THAT(r.out,
                HasSubstr(std::to_string(c.stored) + " clients merged, " +
                          std::to_string(blocks - c.stored) + " skipped, 0 already converted"));
    // The progress counts the blocks there are.
    EXPECT_THAT(r.err,
                HasSubstr(std::to_string(blocks) + " of " + std::to_string(blocks) + " clients"));
    const size_t noted = r.out.find("; ignored");
    if (c.note.empty()) {
      EXPECT_EQ(noted, std::string::npos) << r.out;
    } else {
      EXPECT_THAT(r.out, HasSubstr("\n" + c.note + "\n"));
      EXPECT_EQ(r.out.find("; ignored", noted + 1), std::string::npos) << r.out;
    }

    std::filesystem::remove(Db());
    CommandResult kept = Convert(file, {"--keep-incomplete", "--quiet"});
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(One(Db(), "SELECT count(*) FROM client_directory"), std::to_string(c.keptStored));
    EXPECT_EQ(One(Db(), "SELECT count(*) FROM conversion_client WHERE status <> 'stored'"), "0");

    CommandResult check =
        T3xfer(dir_.path(),
               {"check", file, "--keywords", E2E_KEYWORDS, "--year", "2025", "--report", "r.json"});
    EXPECT_EQ(check.status, c.checkStatus) << check.out;
    const std::string summary =
        std::to_string(blocks) + " client blocks: " + std::to_string(c.stored) +
        " would be stored, " + std::to_string(blocks - c.stored) + " skipped";
    EXPECT_THAT(check.out, HasSubstr(summary));
    EXPECT_EQ(check.out.find(": skipped (" + cutShort + ")") != std::string::npos,
              !c.skipped.empty())
        << check.out;
    const std::string report = kxtest::ReadFile(dir_.path() / "r.json");
    if (c.note.empty()) {
      EXPECT_THAT(check.out, Not(HasSubstr("; ignored")));
    } else {
      EXPECT_THAT(check.out, HasSubstr(c.note + "\n" + summary));
      EXPECT_THAT(report, HasSubstr(c.note));
    }
  }
}

}  // namespace
}  // namespace reconversiontest
