// t3xfer convert: extraction and keyword files refused before a database exists, the
// run's log and summary, every client stored with the numbering continued, and runs
// that fail before their first client.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "CommandFixture_test.h"
#include "Generator.h"

namespace t3xfertest {
namespace {

using testing::HasSubstr;
using testing::Not;

// The keyword file is valid here, so only the missing extraction file can cause the refusal.
// RunConvert checks the extraction file before it looks at the database path, which is why status
// 3 comes back with no c.db on disk.
TEST_F(T3xferTest, ConvertOfAMissingExtractionFileCreatesNoDatabase) {
  SampleKeywords();
  Result r = Run("convert none.xtr --keywords kw.bin --db c.db");
  EXPECT_EQ(r.status, 3);
  EXPECT_THAT(r.err, HasSubstr("cannot open extraction file \"none.xtr\""));
  EXPECT_FALSE(fs::exists(dir_.path() / "c.db"));
}

// Files the library would refuse are refused before a database exists, each with what
// was found and what was expected (status 3, the extraction file is unusable).
TEST_F(T3xferTest, ConvertRefusesABadHeaderWithTheFacts) {
  SampleKeywords();
  struct Case {
    const char* file;
    const char* text;  // nullptr: a directory
    int status;
    const char* message;
  } cases[] = {
      {"empty.xtr",
       "",
       3,
       "extraction file \"empty.xtr\" is empty: expected a first line \"#{TYPE ... VERSION\""},
      {"dir.xtr", nullptr, 3, "extraction file \"dir.xtr\" is not a regular file (a directory)"},
      {"plain.csv",
       "name,account\nA,1\n",
       3,
       "extraction file \"plain.csv\" has no header: found \"name,account\", expected a first line"},
      {"type.xtr",
       "#{ZZ9 T3 extract V2024\n####\n",
       3,
       "extraction file \"type.xtr\": unknown type \"ZZ9 T3 extract V2024\" in the header; known types: "},
      {"old.xtr",
       "#{FW3 T3 extract 2023.1 V2023\n####\n",
       3,
       "extraction file \"old.xtr\": the extraction utility's version is \"V2023\", this conversion expects \"V2024\""},
      {"lower.xtr",
       "#{fw3 t3 extract v2024\n####\n",
       3,
       "version is missing (no upper-case 'V' in the header"},
  };
  // The cases share one folder and one database name, so a c.db left by one case would also fail
  // the checks of those after it.
  for (const Case& c : cases) {
    if (c.text != nullptr)
      Write(c.file, c.text);
    else
      fs::create_directory(dir_.path() / c.file);
    Result r = Run(std::string("convert ") + c.file + " --keywords kw.bin --db c.db");
    EXPECT_EQ(r.status, c.status) << c.file << ": " << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.file;
    // The first and the last "t3xfer: " are at the same place only when the prefix does not occur
    // twice. This matters because a header of a known type is also passed to the library, and the
    // host must still add just one message of its own.
    EXPECT_EQ(r.err.find("t3xfer: "), r.err.rfind("t3xfer: ")) << "one message: " << r.err;
    EXPECT_FALSE(fs::exists(dir_.path() / "c.db")) << c.file;
  }
}

// A file with skipped and warned clients and a last block cut short (40 blocks, 39 end
// lines): in a log of both streams every line is whole and is a progress line, a library
// line (or the host's naming of the field it cut) named after its block, or the summary;
// the last progress line agrees with it.
TEST_F(T3xferTest, ConvertNamesEveryLibraryLineAfterItsClientInACleanLog) {
  SampleKeywords();
  // The counts expected below (2 images too large, 1 block cut short) belong to this seed and this
  // number of clients. Changing either means working them out again.
  kxgen::Write({.package = kxgen::Package::Fernwick,
                .kind = kxgen::Kind::Mixed,
                .clients = 40,
                .seed = 3,
                .cutLastBlock = true},
               (dir_.path() / "mixed.xtr").string());
  // Both streams go into one file, as in a user's log, so a progress line left unfinished when a
  // library line is printed would show up as a line that matches no pattern.
  const Result run = kxtest::RunShell(
      "'" T3XFER_PATH "' convert mixed.xtr --keywords kw.bin --db c.db --year 2024 >log.txt 2>&1",
      dir_.path());
  ASSERT_EQ(run.status, 6) << "some blocks not stored";
  // The checks below use the groups by number: 1 blocks done, 2 blocks in all, 3 percent, 4
  // skipped, 6 already converted. Group 5 is the whole optional clause, so a new pair of
  // parentheses before these would shift them.
  const std::regex progress(
      R"((\d+) of (\d+) clients \((\d+)%\), (\d+) skipped(, (\d+) already converted)?)");
  const std::regex attributed(
      R"(client \d+(, [^:]+)?: (Client image too large \(\d+ bytes\), client not )"
      R"(stored|Data truncated in RawField|duplicate: already converted as account \d+ \(same )"
      R"(client, run 1\)|warning: source account GEN\d+ is also account \d+ \([^)]*\), stored )"
      R"(by run 1|skipped: cut short: the file ends without the end line ####|)"
      R"(warning: field \d+ \(line \d+\) holds \d+ characters.*))");
  const std::regex summary(
      R"((\d+) clients merged, (\d+) skipped, (\d+) already converted, .* clients per second)");
  const std::regex warned(
      R"(\d+ stored with warnings: \d+ no name, .*; --verbose or --report FILE lists them)");
  // A match keeps iterators into its line, not a copy of the text, so lastProgress may be read
  // only inside the loop, while the lines exist. It is separate from last because the next
  // regex_match overwrites last, even when it fails.
  std::smatch lastProgress, last;
  int attributedLines = 0;
  bool sawSummary = false;
  bool sawWarned = false;
  for (const std::string& line : LinesOf(ReadFile(dir_.path() / "log.txt"))) {
    if (std::regex_match(line, last, progress)) {
      EXPECT_LE(std::stoi(last[3]), 100) << line;
      lastProgress = last;
    } else if (std::regex_match(line, attributed)) {
      ++attributedLines;
    } else if (line.rfind("skipped: ", 0) == 0) {
      // The summary's second line.
      EXPECT_EQ(line,
                "skipped: 2 image too large, 1 cut short: the file ends without the end line ####");
    } else if (std::regex_match(line, warned)) {
      sawWarned = true;  // the summary's third line
    } else {
      // The summary is tried last and with ASSERT, so a line that none of the patterns above took
      // ends the test here and is printed.
      ASSERT_TRUE(std::regex_match(line, last, summary)) << "a line of neither kind: " << line;
      ASSERT_FALSE(lastProgress.empty());
      EXPECT_EQ(lastProgress[1], "40");
      EXPECT_EQ(lastProgress[2], "40") << "the denominator counts blocks";
      EXPECT_EQ(lastProgress[4], last[2]);
      // A progress line leaves out the clause on converted clients when there is none to tell.
      // Group 6 is then unmatched and counts as 0, since std::stoi would throw on its empty text.
      EXPECT_EQ(lastProgress[6].matched ? std::stoi(lastProgress[6]) : 0, std::stoi(last[3]));
      // Merged, skipped and already converted must account for all 40 blocks: with the 3 skipped
      // ones, the other two counts add up to 37.
      EXPECT_EQ(std::stoi(last[1]) + std::stoi(last[2]) + std::stoi(last[3]), 40);
      sawSummary = true;
    }
  }
  // The loop alone would pass on an empty log; these three checks make sure that the kinds of line
  // it judges were there.
  EXPECT_GT(attributedLines, 2);
  EXPECT_TRUE(sawSummary);
  EXPECT_TRUE(sawWarned);

  // A database of its own, because c.db already holds these clients and they would be told as
  // already converted. The 3 lines expected are the counts, the skipped reasons and the warnings.
  Result quiet = Run("convert mixed.xtr --keywords kw.bin --db q.db --year 2024 --quiet");
  EXPECT_EQ(quiet.status, 6);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(LinesOf(quiet.out).size(), 3u) << "the summary only: " << quiet.out;

  Result verbose = Run("convert mixed.xtr --keywords kw.bin --db v.db --year 2024 --verbose");
  EXPECT_EQ(verbose.status, 6);
  // Matches only the line that tells what became of a block. A block's warnings do not match, so
  // the count below is one for each block, 40 in all.
  const std::regex result(
      R"(client \d+(, .*)?: (stored as account \d+|skipped: image too large|skipped: cut short: .*|)"
      R"(duplicate: already converted as .*))");
  int results = 0;
  for (const std::string& line : LinesOf(verbose.out)) results += std::regex_match(line, result);
  EXPECT_EQ(results, 40) << verbose.out.substr(0, 3000);
}

// More clients than the account table once held: every one is stored, no table-size line.
TEST_F(T3xferTest, ConvertOfMoreThan1999ClientsKeepsEveryEntry) {
  SampleKeywords();
  kxgen::Write({.package = kxgen::Package::Fernwick, .clients = 2100},
               (dir_.path() / "big.xtr").string());
  Result r = Run("convert big.xtr --keywords kw.bin --db c.db --year 2024");
  EXPECT_EQ(r.status, 0) << r.err;
  // rfind with position 0 can find the text only at the very start, so this checks how the output
  // begins.
  EXPECT_EQ(r.out.rfind("2100 clients merged, 0 skipped", 0), 0u) << r.out.substr(0, 500);
  EXPECT_THAT(r.out, Not(HasSubstr("ACCOUNTTABLESIZE")));
}

TEST_F(T3xferTest, ConvertStoresEveryClientAndContinuesTheNumbering) {
  SampleKeywords();
  const std::string sample = "'" KXW_SOURCE_DIR "/examples/fernwick.xtr'";
  Result count = Run("count " + sample);
  ASSERT_EQ(count.status, 0);
  // The expected numbers come from the count command, so the sample may grow without a change
  // here. atoi gives 0 for output that is no number, which the next line catches.
  int clients = std::atoi(count.out.c_str());
  ASSERT_GT(clients, 0);

  Result first = Run("convert " + sample + " --keywords kw.bin --db c.db --year 2024");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_THAT(first.out, HasSubstr(std::to_string(clients) + " clients merged, 0 skipped, "));
  EXPECT_THAT(first.out, HasSubstr("clients per second"));
  EXPECT_THAT(first.err, HasSubstr(" of " + std::to_string(clients) + " clients"));

  // Without --allow-duplicates these clients would be recognised from the first run and not stored
  // again. No --first-account is given, so numbering goes on from the highest account: after 5
  // clients in accounts 1 to 5, this run takes 6 to 10.
  Result quiet = Run("convert " + sample +
                     " --keywords kw.bin --db c.db --year 2024 --quiet --allow-duplicates");
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_TRUE(quiet.err.empty()) << quiet.err;

  Result list = Run("clients --db c.db");
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out.rfind("account", 0), 0u);
  // Header plus one line per client of both runs, the second run numbered after the first.
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 1 + 2 * clients);
  // Accounts right-aligned under the header "account".
  EXPECT_THAT(list.out, HasSubstr("\n      1  "));
  // The column is 7 wide, the length of "account": account 10 is preceded by 5 spaces. The line
  // break before and the two spaces after keep the number from matching inside a longer one.
  std::string last = std::to_string(2 * clients);
  EXPECT_THAT(list.out, HasSubstr("\n" + std::string(7 - last.size(), ' ') + last + "  "));
  EXPECT_THAT(list.out, HasSubstr("2024,2025"));

  Result json = Run("show --db c.db 1 --keywords kw.bin --json");
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out.rfind("{\"account\":1,\"year\":2024,\"fixed_record\":{\"account\":1,", 0), 0u)
      << json.out;
  EXPECT_THAT(json.out, HasSubstr("\"record_tag\":3535"));
  EXPECT_THAT(json.out, HasSubstr("\"column\":"));
  EXPECT_THAT(json.out, HasSubstr("\"name\":"));

  // A given first account is used as it is, without reading the highest one. Stopping at
  // --max-clients still counts as success, so the status is 0 although later blocks are not
  // converted.
  Result from = Run("convert " + sample +
                    " --keywords kw.bin --db d.db --first-account 500 --max-clients 1 --quiet");
  ASSERT_EQ(from.status, 0) << from.err;
  EXPECT_EQ(from.out.rfind("1 clients merged", 0), 0u) << from.out;
  EXPECT_THAT(Run("clients --db d.db").out, HasSubstr("\n    500  "));
}

TEST_F(T3xferTest, ClientsTheDatabaseCannotBeReadForAreStoreFailuresNotTooLargeImages) {
  // A database whose index of family files is damaged: every new client fails on its
  // first read (is the account in use?) before anything is written or counted.
  SampleKeywords();
  const std::string sample = "'" KXW_SOURCE_DIR "/examples/fernwick.xtr'";
  ASSERT_EQ(Run("convert " + sample + " --keywords kw.bin --db c.db --year 2024 --quiet").status,
            0);
  long root = 0;
  long pageSize = 0;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((dir_.path() / "c.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // SQLite gives this name to the index it makes itself for a UNIQUE or PRIMARY KEY constraint
    // of family_file. If the table changes and the query finds nothing, root stays 0 and the check
    // below stops the test before the file is touched.
    sqlite3_prepare_v2(
        db,
        "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master "
        "WHERE name = 'sqlite_autoindex_family_file_1'",
        -1,
        &stmt,
        nullptr);
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      root = sqlite3_column_int(stmt, 0);
      pageSize = sqlite3_column_int(stmt, 1);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
  }
  ASSERT_GT(root, 0);
  // Pages in a filled write-ahead log take precedence over those in the main file and could hide
  // the damage made below.
  ASSERT_FALSE(fs::exists(dir_.path() / "c.db-wal") && fs::file_size(dir_.path() / "c.db-wal") > 0);
  {
    std::fstream file(dir_.path() / "c.db", std::ios::in | std::ios::out | std::ios::binary);
    // SQLite numbers pages from 1, so page 5 with 4096-byte pages starts at byte 16384. The first
    // byte of an index page is its type. Opening for both in and out keeps the rest of the file,
    // which out alone would empty.
    file.seekp((root - 1) * pageSize);
    file.put('\xff');  // no b-tree page type
  }
  // --first-account spares the run the search for the highest account, and --allow-duplicates
  // keeps the clients from being set aside as converted before, so they get as far as the store.
  Result r = Run("convert " + sample +
                 " --keywords kw.bin --db c.db --year 2024 --first-account 100 "
                 "--allow-duplicates --quiet");
  EXPECT_EQ(r.status, 6) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr(" store failure"));
  EXPECT_THAT(r.out, Not(HasSubstr("image too large")));
  EXPECT_THAT(r.err, HasSubstr("malformed"));
}

TEST_F(T3xferTest, RunThatFailsBeforeItsFirstClientLeavesNoNewDatabase) {
  // A keyword file without keyword records: the library refuses it before any client.
  Write("empty.tsv", "# keyword\tgroup\tvalue_type\tdata_type\tclass\tname\n");
  ASSERT_EQ(Run("keywords build empty.tsv empty.kw").status, 0);
  const std::string sample = "'" KXW_SOURCE_DIR "/examples/quillan.xtr'";
  Result r = Run("convert " + sample + " --keywords empty.kw --db c.db");
  // The host's own keyword check lets this file through and the database is opened before the
  // library refuses it. So this case, unlike the refusals before the run, tests that RunConvert
  // removes the database it has just created.
  EXPECT_EQ(r.status, 5);
  EXPECT_THAT(r.out,
              HasSubstr("Keyword file empty.kw cannot be opened or holds no keyword records"));
  EXPECT_THAT(r.err, HasSubstr("the keyword file cannot be used"));
  EXPECT_FALSE(fs::exists(dir_.path() / "c.db"));
  EXPECT_FALSE(fs::exists(dir_.path() / "c.db-wal"));
  Write("noheader.xtr", "not a header\nx\n####\n");
  SampleKeywords();
  EXPECT_EQ(Run("convert noheader.xtr --keywords kw.bin --db c.db").status, 3);
  EXPECT_FALSE(fs::exists(dir_.path() / "c.db"));
  // An existing database stays, untouched by the failed run.
  ASSERT_EQ(Run("convert " + sample + " --keywords kw.bin --db c.db --quiet").status, 0);
  // The same failure as above, but c.db existed before the run, and that alone keeps RunConvert
  // from removing it.
  EXPECT_EQ(Run("convert " + sample + " --keywords empty.kw --db c.db").status, 5);
  EXPECT_TRUE(fs::exists(dir_.path() / "c.db"));
  EXPECT_EQ(Run("clients --db c.db").status, 0);
}

TEST_F(T3xferTest, ATemporaryFolderThatTakesNoFileIsToldBeforeAnythingIsWritten) {
  SampleKeywords();
  const std::string missing = (dir_.path() / "none").string();
  const std::string sample = "'" KXW_SOURCE_DIR "/examples/quillan.xtr' --keywords kw.bin";
  // Both commands give the same message but end with different statuses, so each case carries its
  // own.
  const struct {
    std::string args;
    int status;
  } cases[] = {{"convert " + sample + " --db c.db", 1}, {"check " + sample, 9}};
  for (const auto& c : cases) {
    Result r = Run(c.args, "TMPDIR=" + kxtest::ShellQuoted(missing));
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_THAT(
        r.err,
        HasSubstr("cannot write temporary files in " + missing + ": No such file or directory"));
    EXPECT_FALSE(fs::exists(dir_.path() / "c.db"));
  }
}

TEST_F(T3xferTest, MissingKeywordFileIsReportedBeforeTheRun) {
  // The header is one the check accepts, so the run gets as far as the keyword file. That is read
  // before the database is opened, and the empty standard output shows that the library printed
  // nothing.
  Write("one.xtr", "#{FW3 T3 extract 2024.2 V2024\n####\n");
  Result r = Run("convert one.xtr --keywords none.bin --db c.db");
  EXPECT_EQ(r.status, 5);
  EXPECT_THAT(r.err, HasSubstr("cannot open keyword file \"none.bin\""));
  EXPECT_TRUE(r.out.empty());
  EXPECT_FALSE(fs::exists(dir_.path() / "c.db"));
}

}  // namespace
}  // namespace t3xfertest
