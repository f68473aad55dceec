// The report formats, written from a few rows that hold every kind of text trouble.
#include "reports/ReportWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ExtractFixture.h"
#include "reports/ReportRows.h"

namespace t3xfer {
namespace {

using testing::HasSubstr;
using testing::Not;

// Writes the sample rows through the writer that the extension of name selects and returns the
// bytes of the finished file, so one set of rows serves the CSV, JSON and HTML tests.
std::string WriteReport(const kxtest::TempDir& dir, const std::string& name) {
  std::string error;
  const std::string path = (dir.path() / name).string();
  std::unique_ptr<ReportWriter> report = OpenReport(path, &error);
  EXPECT_NE(report, nullptr) << error;
  // EXPECT_NE records a failure but lets the function go on, so this return keeps the null report
  // from being used below.
  if (report == nullptr) return "";
  ReportSummary summary;
  report->Begin(SampleRun());
  for (const BlockOutcome& row : SampleRows()) {
    report->Row(row);
    // The writer is not asked for totals; the summary handed to End holds just what is counted
    // here.
    summary.Count(row);
  }
  summary.result = "done";
  summary.fileLines = {"line 9: U+4E2D has no Windows-1252 form, written as '?'"};
  report->End(summary);
  // Closing comes before reading, since buffered text reaches the file at the latest here.
  EXPECT_TRUE(report->Close());
  return kxtest::ReadFile(path);
}

TEST(ReportWriter, CsvFollowsRfc4180InUtf8) {
  kxtest::TempDir dir;
  // The upper-case extension also checks that OpenReport ignores case.
  const std::string csv = WriteReport(dir, "r.CSV");
  // Account 0 becomes an empty cell, while year 0 is written as 0. Several diagnostics share one
  // quoted cell, separated by CRLF, and the last column is the number of unread fields, 7 for
  // block 2. The Windows-1252 byte 80 in the last name comes out as the three UTF-8 bytes of the
  // euro sign.
  EXPECT_EQ(
      csv,
      "block,account,source_account,name,year,status,reason,diagnostics,unread_fields\r\n"
      "1,101,WILSON404,\"Estate of Jean-Fran\xC3\xA7ois, \"\"JF\"\"\",2023,stored,,,2\r\n"
      "2,,BIG1,<script>alert(1)</script>,2023,skipped,image too large,"
      "\"Client image too large (18811 bytes), client not stored\r\nData truncated in RawField\",7\r\n"
      "3,103,,,0,stored,,\"no name\r\nyear 0\",0\r\n"
      "4,,WILSON404,Second \xE2\x82\xAC,2023,duplicate,already converted as account 101 (run 1),,0\r\n");
}

// Texts from the extraction file that a spreadsheet would evaluate are kept as text.
TEST(ReportWriter, CsvNeverHandsASpreadsheetAFormula) {
  kxtest::TempDir dir;
  std::string error;
  const std::string path = (dir.path() / "f.csv").string();
  auto report = OpenReport(path, &error);
  ASSERT_NE(report, nullptr) << error;
  report->Begin(SampleRun());
  BlockOutcome row;
  row.block = 1;
  row.sourceAccount = "=HYPERLINK(\"http://x\")";
  row.name = "@SUM(A1)";
  row.lines = {"-5 at the start of the field", "+1"};
  report->Row(row);
  // The same row is reused for the opposite case: an equals sign or a hyphen inside a text gets no
  // apostrophe. The diagnostics must be cleared, or the first row's lines would appear again.
  row.sourceAccount = "A=1";
  row.name = "Smith - Jones";
  row.lines.clear();
  report->Row(row);
  report->End(ReportSummary{});
  ASSERT_TRUE(report->Close());
  const std::string csv = kxtest::ReadFile(path);
  // The apostrophe goes before the first character of the cell only: "+1" begins the second line
  // of the diagnostics cell and stays as it is. The quotes around the first cell are there because
  // its text contains quotes.
  EXPECT_THAT(
      csv,
      HasSubstr(
          "\r\n1,,\"'=HYPERLINK(\"\"http://x\"\")\",'@SUM(A1),0,stored,,\"'-5 at the start of the field\r\n+1\",0\r\n"));
  EXPECT_THAT(csv, HasSubstr("\r\n1,,A=1,Smith - Jones,0,stored,,,0\r\n"));
}

TEST(ReportWriter, JsonIsOneDocumentWithEscapedTexts) {
  kxtest::TempDir dir;
  const std::string json = WriteReport(dir, "r.json");
  // rfind with start position 0 can match only at the beginning, so this checks the prefix of the
  // document.
  EXPECT_EQ(json.rfind("{\"command\": \"check\", \"dry_run\": true,", 0), 0u) << json;
  EXPECT_THAT(
      json,
      HasSubstr(
          "{\"block\": 1, \"account\": 101, \"source_account\": \"WILSON404\", \"name\": "
          "\"Estate of Jean-Fran\xC3\xA7ois, \\\"JF\\\"\", \"year\": 2023, \"status\": \"stored\", "
          "\"reason\": null, \"diagnostics\": [], \"unread_fields\": [{\"field\": 13, \"line\": 2240, "
          "\"value\": \"Smith & <Co>\"}, {\"field\": 562, \"line\": 2300, \"value\": \"Fran\xC3\xA7ois\"}]}"));
  EXPECT_THAT(json, HasSubstr("\"account\": null"));
  EXPECT_THAT(json, HasSubstr("\"diagnostics\": [\"no name\", \"year 0\"]"));
  EXPECT_THAT(
      json,
      HasSubstr(
          "\"summary\": {\"blocks\": 4, \"stored\": 2, \"skipped\": 1, \"failed\": 0, \"duplicate\": 1, "
          "\"with_diagnostics\": 2, \"result\": \"done\""));
  // The fields never carried over, the field of most clients first.
  EXPECT_THAT(
      json,
      HasSubstr(
          "\"unread_fields\": [{\"field\": 562, \"clients\": 2}, {\"field\": 13, \"clients\": 1}, "
          "{\"field\": 100, \"clients\": 1}, "));
  // The end shows the document is complete: the last unread field with its count of 1, then the
  // brackets closing the list, the summary and the whole object.
  EXPECT_EQ(json.substr(json.size() - 6), "1}]}}\n");
  // Control characters are escaped.
  std::string error;
  const std::string path = (dir.path() / "c.json").string();
  auto report = OpenReport(path, &error);
  ASSERT_NE(report, nullptr);
  report->Begin(SampleRun());
  BlockOutcome odd;
  // The length 9 covers "tab", the tab, "here" and the final control character.
  odd.name = std::string("tab\there\x01", 9);
  report->Row(odd);
  report->End(ReportSummary{});
  ASSERT_TRUE(report->Close());
  const std::string text = kxtest::ReadFile(path);
  EXPECT_THAT(text, HasSubstr("\"tab\\u0009here\\u0001\""));
}

TEST(ReportWriter, HtmlEscapesEveryTextAndNeedsNothingOutside) {
  kxtest::TempDir dir;
  const std::string html = WriteReport(dir, "r.html");
  EXPECT_THAT(html, Not(HasSubstr("<script>alert(1)")));
  EXPECT_THAT(html, HasSubstr("&lt;script&gt;alert(1)&lt;/script&gt;"));
  EXPECT_THAT(html, HasSubstr("&quot;JF&quot;"));
  EXPECT_THAT(html, HasSubstr("Jean-Fran\xC3\xA7ois"));
  // None of the sample texts contains these strings, so a match could only come from the page's
  // own markup, style or script.
  for (const char* outside : {"http:", "https:", "src=", "href=", "@import", "url("}) {
    EXPECT_THAT(html, Not(HasSubstr(outside))) << outside;
  }
  // Block 2 has diagnostics, hence data-warned="1", although its status is skipped.
  EXPECT_THAT(html, HasSubstr("<tr data-block=\"2\" data-status=\"skipped\" data-warned=\"1\">"));
  EXPECT_THAT(html, HasSubstr("data-result=\"done\""));
  // Each client with fields nothing reads has a detail row after its own, escaped; a block
  // of many lists the first five.
  EXPECT_THAT(
      html,
      HasSubstr("<td class=\"unread\">2</td></tr>\n<tr class=\"fields\" data-of=\"1\" hidden><td "
                "colspan=\"9\">13 (line 2240): Smith &amp; &lt;Co&gt;\n562 (line 2300): "
                "Fran\xC3\xA7ois\n</td></tr>\n<tr data-block=\"2\""));
  // Block 2 has seven unread fields, 100 to 105 and 562. The first five end at 104, whose line is
  // 3000 + 104, and two remain.
  EXPECT_THAT(html, HasSubstr("104 (line 3104): v104\nand 2 more\n</td></tr>"));
  // Distinct fields are counted, not occurrences: the rows hold 2 + 7 = 9 entries, but 562 is in
  // both clients, which leaves 8.
  EXPECT_THAT(
      html,
      HasSubstr("Not carried over: 8 fields hold data that no part of the conversion reads."));
  EXPECT_THAT(html, HasSubstr("field 562 (2 clients)\nfield 13 (1 client)\n"));
}

// File names come from the operating system: a UTF-8 name is shown as it is, not read
// again as Windows-1252.
TEST(ReportWriter, HtmlShowsUtf8FileNamesOnce) {
  kxtest::TempDir dir;
  std::string error;
  const std::string path = (dir.path() / "r.html").string();
  std::unique_ptr<ReportWriter> report = OpenReport(path, &error);
  ASSERT_NE(report, nullptr) << error;
  ReportRun run = SampleRun();
  // These are the UTF-8 bytes of two accented letters. Read as Windows-1252, the byte C3 would be
  // a letter of its own and be written as C3 83, the pair the last check rules out.
  run.extractFile = "d\xC3\xA9j\xC3\xA0.xtr";
  report->Begin(run);
  report->End(ReportSummary{});
  ASSERT_TRUE(report->Close());
  const std::string html = kxtest::ReadFile(path);
  EXPECT_THAT(html, HasSubstr("d\xC3\xA9j\xC3\xA0.xtr"));
  EXPECT_THAT(html, Not(HasSubstr("\xC3\x83")));
}

TEST(ReportWriter, RefusesOtherExtensionsAndUnwritableFiles) {
  kxtest::TempDir dir;
  std::string error;
  EXPECT_EQ(OpenReport((dir.path() / "r.txt").string(), &error), nullptr);
  EXPECT_THAT(error, HasSubstr(".csv, .json or .html"));
  // The extension is accepted here, so the refusal comes from fopen: the directory "missing" was
  // never created.
  EXPECT_EQ(OpenReport((dir.path() / "missing" / "r.csv").string(), &error), nullptr);
  EXPECT_THAT(error, HasSubstr("cannot write the report"));
  // A full disk is told when the report is closed.
  if (std::FILE* full = std::fopen("/dev/full", "wb")) {
    // The maker is called directly because "/dev/full" has no extension OpenReport would accept.
    // The writer owns the file from here, so the test does not close it. Writing to this Linux
    // device fails with "no space left", and Close must return false whichever step met the error.
    auto csv = MakeCsvReport(full, "/dev/full");
    csv->Begin(SampleRun());
    csv->Row(SampleRows()[0]);
    EXPECT_FALSE(csv->Close());
  }
}

}  // namespace
}  // namespace t3xfer
