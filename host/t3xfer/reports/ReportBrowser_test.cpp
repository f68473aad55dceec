// The HTML report in a real browser: headless Chromium loads the page with a filter and
// a sort chosen in the address, and the rows it shows are read back from its DOM. Skipped
// when Chromium is not installed (.ci/run installs it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "ExtractFixture.h"
#include "Generator.h"
#include "RunProgram.h"
#include "reports/ReportRows.h"
#include "reports/ReportWriter.h"

namespace t3xfer {
namespace {

std::string Browser() {
  for (const char* name : {"chromium", "chromium-browser"}) {
    if (kxtest::RunShell(std::string("command -v ") + name).status == 0) return name;
  }
  return "";
}

using kxtest::ReadFile;

struct Page {
  std::string dom;
  std::string log;  // the browser's log, with the page's console messages
};

class ReportBrowserTest : public testing::Test {
 protected:
  void SetUp() override {
    browser_ = Browser();
    if (browser_.empty()) GTEST_SKIP() << "chromium is not installed";
  }

  // Writes the sample rows as an HTML report; without the end when cut is true.
  std::string WriteReport(const std::string& name, bool cut) {
    std::string error;
    const std::string path = (dir_.path() / name).string();
    auto report = OpenReport(path, &error);
    EXPECT_NE(report, nullptr) << error;
    ReportSummary summary;
    report->Begin(SampleRun());
    for (const BlockOutcome& row : SampleRows()) {
      report->Row(row);
      summary.Count(row);
    }
    summary.result = "done";
    if (!cut) report->End(summary);
    EXPECT_TRUE(report->Close());
    return path;
  }

  Page Load(const std::string& path, const std::string& fragment) {
    const kxtest::ProgramResult r =
        kxtest::RunShell(browser_ + " --headless --disable-gpu --no-sandbox --user-data-dir=" +
                         kxtest::ShellQuoted((dir_.path() / "profile").string()) +
                         " --enable-logging=stderr --v=0 --dump-dom " +
                         kxtest::ShellQuoted("file://" + path + fragment));
    EXPECT_EQ(r.status, 0) << r.err;
    return {r.out, r.err};
  }

  // The blocks of the rows shown, in the order of the page.
  static std::vector<int> ShownBlocks(const std::string& dom) {
    std::vector<int> shown;
    const std::regex row("<tr data-block=\"(\\d+)\"[^>]*>");
    for (std::sregex_iterator it(dom.begin(), dom.end(), row), end; it != end; ++it) {
      if (it->str().find(" hidden") == std::string::npos) shown.push_back(std::stoi((*it)[1]));
    }
    return shown;
  }

  static void ExpectLoadedCleanly(const Page& page) {
    EXPECT_NE(page.dom.find("data-ready=\"1\""), std::string::npos) << page.log;
    EXPECT_EQ(page.log.find("Uncaught"), std::string::npos) << page.log;
  }

  kxtest::TempDir dir_;
  std::string browser_;
};

TEST_F(ReportBrowserTest, FiltersAndSortsFromTheAddress) {
  const std::string path = WriteReport("report.html", false);
  struct Case {
    const char* fragment;
    std::vector<int> shown;
    const char* button;  // the pressed filter
  };
  const Case cases[] = {
      {"", {1, 2, 3, 4}, "All (4)"},
      {"#show=skipped", {2, 4}, "Not stored (2)"},
      {"#show=warned", {2, 3}, "With diagnostics (2)"},
      {"#show=stored&sort=name", {3, 1}, "Stored (2)"},
      {"#show=all&sort=block&order=desc", {4, 3, 2, 1}, "All (4)"},
      {"#show=nonsense", {1, 2, 3, 4}, "All (4)"},
      {"#q=wilson", {1, 4}, "All (4)"},
      {"#show=skipped&q=ALERT", {2}, "Not stored (2)"},
  };
  for (const Case& c : cases) {
    const Page page = Load(path, c.fragment);
    ExpectLoadedCleanly(page);
    EXPECT_EQ(ShownBlocks(page.dom), c.shown) << c.fragment;
    EXPECT_NE(page.dom.find(std::string("aria-pressed=\"true\">") + c.button), std::string::npos)
        << c.fragment;
  }
  const Page page = Load(path, "#show=warned");
  EXPECT_NE(
      page.dom.find(
          "4 client blocks: 2 would be stored, 1 skipped, 1 already converted; 2 with diagnostics."),
      std::string::npos)
      << page.dom;
  EXPECT_NE(page.dom.find("Result: done."), std::string::npos);
  EXPECT_NE(page.dom.find("2 of 4 client blocks shown"), std::string::npos);
  // The escaped name is shown as text, never run.
  EXPECT_NE(page.dom.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
}

TEST_F(ReportBrowserTest, PageCutShortStillShowsItsRows) {
  const Page page = Load(WriteReport("cut.html", true), "#show=skipped");
  ExpectLoadedCleanly(page);
  EXPECT_EQ(ShownBlocks(page.dom), (std::vector<int>{2, 4}));
  EXPECT_NE(page.dom.find("did not finish writing this report"), std::string::npos);
}

// The page check writes for a generated file of stored, skipped and warned clients shows
// the rows its JSON report names for each filter.
TEST_F(ReportBrowserTest, CheckReportOfAMixedFile) {
  dir_.Write("mixed.xtr",
             kxgen::Generate({kxgen::Package::Fernwick, kxgen::Kind::Mixed, 12, 3, true}));
  const std::string run =
      "'" T3XFER_PATH "' keywords build '" KXW_SOURCE_DIR
      "/examples/keywords.tsv' kw.bin >/dev/null && for r in r.html r.json; do '" T3XFER_PATH
      "' check mixed.xtr --keywords kw.bin --year 2024 --report $r >/dev/null; test $? -eq 1 || exit 9; done";
  ASSERT_EQ(kxtest::RunShell(run, dir_.path()).status, 0);
  std::vector<int> all, skipped, warned;
  const std::string json = ReadFile((dir_.path() / "r.json").string());
  const std::regex client(
      "\\{\"block\": (\\d+), .*\"status\": \"(\\w+)\", .*\"diagnostics\": (\\[\\]|\\[\")");
  for (std::sregex_iterator it(json.begin(), json.end(), client), end; it != end; ++it) {
    const int block = std::stoi((*it)[1]);
    all.push_back(block);
    if ((*it)[2] != "stored") skipped.push_back(block);
    if ((*it)[3] != "[]") warned.push_back(block);
  }
  ASSERT_EQ(all.size(), 12u) << json;
  ASSERT_FALSE(skipped.empty());
  ASSERT_FALSE(warned.empty());
  const std::string page = (dir_.path() / "r.html").string();
  for (const auto& [fragment, shown] : {std::make_pair("#show=skipped", skipped),
                                        std::make_pair("#show=warned", warned),
                                        std::make_pair("", all)}) {
    const Page loaded = Load(page, fragment);
    ExpectLoadedCleanly(loaded);
    EXPECT_EQ(ShownBlocks(loaded.dom), shown) << fragment;
  }
}

}  // namespace
}  // namespace t3xfer
