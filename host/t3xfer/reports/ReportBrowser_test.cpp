// The HTML report in a real browser: headless Chromium loads the page with a filter and
// a sort chosen in the address, and the rows it shows are read back from its DOM; a page
// of the test's own holds the report in a frame and clicks and types in it. Skipped when
// Chromium is not installed (.ci/run installs it).
#include <gmock/gmock.h>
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

using testing::HasSubstr;
using testing::Not;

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
    summary.result = DoneWords(summary, true);
    if (!cut) report->End(summary);
    EXPECT_TRUE(report->Close());
    return path;
  }

  Page Load(const std::string& path, const std::string& fragment) {
    const kxtest::ProgramResult r =
        kxtest::RunShell(browser_ +
                         " --headless --disable-gpu --no-sandbox --allow-file-access-from-files "
                         "--user-data-dir=" +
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

  // The blocks whose detail row (the fields nothing reads) is shown, and true when each
  // detail row comes right after its client's row.
  static std::vector<int> ShownDetails(const std::string& dom, bool* inPlace) {
    std::vector<int> shown;
    *inPlace = true;
    const std::regex row("<tr (data-block|class=\"fields\" data-of)=\"(\\d+)\"[^>]*>");
    std::string previous;
    for (std::sregex_iterator it(dom.begin(), dom.end(), row), end; it != end; ++it) {
      if ((*it)[1] == "data-block") {
        previous = (*it)[2];
        continue;
      }
      if ((*it)[2] != previous) *inPlace = false;
      if (it->str().find(" hidden") == std::string::npos) shown.push_back(std::stoi((*it)[2]));
    }
    return shown;
  }

  static void ExpectLoadedCleanly(const Page& page) {
    EXPECT_THAT(page.dom, HasSubstr("data-ready=\"1\"")) << page.log;
    EXPECT_THAT(page.log, Not(HasSubstr("Uncaught")));
  }

  kxtest::TempDir dir_;
  std::string browser_;
};

TEST_F(ReportBrowserTest, FiltersAndSortsFromTheAddress) {
  const std::string path = WriteReport("report.html", false);
  struct Case {
    const char* fragment;
    std::vector<int> shown;
    const char* button;        // the pressed filter
    std::vector<int> details;  // the clients whose fields nothing reads are listed
  };
  const Case cases[] = {
      {"", {1, 2, 3, 4}, "All (4)", {}},
      {"#show=skipped", {2, 4}, "Would not be stored (2)", {}},
      {"#show=duplicate", {4}, "Already converted (1)", {}},
      {"#show=warned", {2, 3}, "With diagnostics (2)", {}},
      {"#show=stored&sort=name", {3, 1}, "Would be stored (2)", {}},
      {"#show=all&sort=block&order=desc", {4, 3, 2, 1}, "All (4)", {}},
      {"#show=unread&sort=name&order=desc", {1, 2}, "Not carried over (2)", {1, 2}},
      {"#show=nonsense", {1, 2, 3, 4}, "All (4)", {}},
      {"#q=wilson", {1, 4}, "All (4)", {}},
      {"#show=skipped&q=ALERT", {2}, "Would not be stored (2)", {}},
      {"#q=Smith%20%26", {1}, "All (4)", {}},  // found in the client's detail row
  };
  for (const Case& c : cases) {
    const Page page = Load(path, c.fragment);
    ExpectLoadedCleanly(page);
    EXPECT_EQ(ShownBlocks(page.dom), c.shown) << c.fragment;
    EXPECT_THAT(page.dom, HasSubstr(std::string("aria-pressed=\"true\">") + c.button))
        << c.fragment;
    bool inPlace = false;
    EXPECT_EQ(ShownDetails(page.dom, &inPlace), c.details) << c.fragment;
    EXPECT_TRUE(inPlace) << c.fragment;
  }
  const Page page = Load(path, "#show=warned");
  EXPECT_THAT(
      page.dom,
      HasSubstr(
          "4 client blocks: 2 would be stored, 1 skipped, 1 already converted; 2 with diagnostics."));
  // The result of the dry run says what would become of the blocks, as convert's does.
  EXPECT_THAT(
      page.dom,
      HasSubstr("Result: done; 2 client blocks would not be stored (1 already converted)."));
  EXPECT_THAT(page.dom, HasSubstr("2 of 4 client blocks shown"));
  EXPECT_THAT(
      page.dom,
      HasSubstr("Not carried over: 8 fields hold data that no part of the conversion reads."));
  // The escaped name is shown as text, never run.
  EXPECT_THAT(page.dom, HasSubstr("&lt;script&gt;alert(1)&lt;/script&gt;"));
}

// Every filter, sort and search chosen on the page is put in its address, so that the
// view can be bookmarked and sent; the address of the last view, loaded, shows it again.
TEST_F(ReportBrowserTest, AddressFollowsTheViewChosen) {
  const std::string path = WriteReport("report.html", false);
  dir_.Write("frame.html", R"(<!DOCTYPE html><html><body><pre id="out"></pre>
<iframe id="f" src="report.html"></iframe><script>
var f = document.getElementById("f");
f.onload = function () {
  var d = f.contentDocument, w = f.contentWindow, out = [];
  function button(label) {
    return Array.prototype.find.call(d.querySelectorAll("nav button"), function (b) {
      return b.textContent.indexOf(label) === 0;
    });
  }
  function type(text) {
    var search = d.getElementById("search");
    search.value = text;
    search.dispatchEvent(new w.Event("input"));
  }
  var steps = [
    ["duplicate", function () { button("Already converted").click(); }],
    ["sorted", function () { d.querySelector("th[data-key=name]").click(); }],
    ["reversed", function () { d.querySelector("th[data-key=name]").click(); }],
    ["searched", function () { type("wilson"); }],
    ["all", function () { button("All").click(); type(""); }],
    ["opened", function () { d.querySelector("td.unread").click(); }]
  ];
  steps.forEach(function (step) { step[1](); out.push(step[0] + " " + w.location.hash); });
  var detail = d.querySelector("tr.fields[data-of='1']");
  out.push("detail " + (detail.hidden ? "hidden" : "shown"));
  document.getElementById("out").textContent = out.join("\n");
};
</script></body></html>)");
  const Page page = Load((dir_.path() / "frame.html").string(), "");
  EXPECT_THAT(page.log, Not(HasSubstr("Uncaught")));
  EXPECT_THAT(page.dom,
              HasSubstr("duplicate #show=duplicate\n"
                        "sorted #show=duplicate&amp;sort=name\n"
                        "reversed #show=duplicate&amp;sort=name&amp;order=desc\n"
                        "searched #show=duplicate&amp;q=wilson&amp;sort=name&amp;order=desc\n"
                        "all #sort=name&amp;order=desc\n"
                        "opened #sort=name&amp;order=desc\n"
                        "detail shown"));
  const Page restored = Load(path, "#show=duplicate&q=wilson&sort=name&order=desc");
  ExpectLoadedCleanly(restored);
  EXPECT_EQ(ShownBlocks(restored.dom), (std::vector<int>{4}));
  EXPECT_THAT(restored.dom, HasSubstr("aria-pressed=\"true\">Already converted (1)"));
  EXPECT_THAT(restored.dom,
              HasSubstr("data-key=\"name\" data-type=\"text\" aria-sort=\"descending\""))
      << restored.dom.substr(0, 4000);
}

TEST_F(ReportBrowserTest, PageCutShortStillShowsItsRows) {
  const Page page = Load(WriteReport("cut.html", true), "#show=skipped");
  ExpectLoadedCleanly(page);
  EXPECT_EQ(ShownBlocks(page.dom), (std::vector<int>{2, 4}));
  EXPECT_THAT(page.dom, HasSubstr("did not finish writing this report"));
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
    EXPECT_THAT(loaded.dom,
                HasSubstr("Result: done; " + std::to_string(skipped.size()) +
                          (skipped.size() == 1 ? " client block" : " client blocks") +
                          " would not be stored."))
        << loaded.dom.substr(0, 3000);
  }
}

}  // namespace
}  // namespace t3xfer
