// The HTML report: one self-contained page (no external resources) that a preparer opens
// in a browser. It is written as the run goes: the head with the style and the script,
// the run, then one table row per client block, flushed each, and at the end the result.
// The script, run once the page is read, puts the summary at the top from the rows
// themselves (so a page cut short by a crash still shows what it holds) with the result
// and what was said about the file, and offers the
// filters (all, stored, not stored, with diagnostics), a search of the rows' text and
// sorting by any column. The fragment "#show=warned&q=wilson&sort=name&order=desc"
// chooses them from the address. Every text is escaped, its control characters in their
// visible form (MakeControlsVisible), as on the screen.
#include <string>

#include "reports/ReportWriter.h"
#include "texts/Cp1252.h"
#include "texts/DisplayText.h"

namespace t3xfer {
namespace {

constexpr const char* kStyle = R"(
body { font: 14px/1.4 system-ui, sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.4em; margin: 0 0 .5em; }
dl { display: grid; grid-template-columns: max-content auto; gap: .1em 1em; margin: 0 0 1em; }
dt { font-weight: 600; }
dd { margin: 0; }
#summary { font-size: 1.1em; margin: .5em 0; }
#summary .bad { color: #a40000; font-weight: 600; }
nav button { margin: 0 .4em .8em 0; padding: .3em .8em; border: 1px solid #888; background: #f4f4f4; border-radius: 4px; cursor: pointer; }
nav button[aria-pressed="true"] { background: #234; color: #fff; }
nav input { margin-left: 1em; padding: .3em .5em; min-width: 18em; }
table { border-collapse: collapse; width: 100%; }
th, td { border: 1px solid #ccc; padding: .25em .5em; text-align: left; vertical-align: top; }
th { background: #eee; cursor: pointer; user-select: none; position: sticky; top: 0; }
th[aria-sort="ascending"]::after { content: " \25B2"; }
th[aria-sort="descending"]::after { content: " \25BC"; }
td.num { text-align: right; }
tr[data-status="skipped"], tr[data-status="failed"] { background: #fde8e8; }
tr[data-status="duplicate"] { background: #eef; }
tr[data-warned="1"][data-status="stored"] { background: #fff7dd; }
td.lines { font-family: ui-monospace, monospace; font-size: .9em; white-space: pre-wrap; }
#result { margin-top: 1em; }
)";

constexpr const char* kScript = R"js(
"use strict";
document.addEventListener("DOMContentLoaded", function () {
  var table = document.getElementById("clients");
  var rows = Array.prototype.slice.call(table.tBodies[0].rows);
  var headers = Array.prototype.slice.call(table.tHead.rows[0].cells);
  var filters = {
    all: function () { return true; },
    stored: function (r) { return r.dataset.status === "stored"; },
    skipped: function (r) { return r.dataset.status !== "stored"; },
    warned: function (r) { return r.dataset.warned === "1"; }
  };
  var labels = { all: "All", stored: "Stored", skipped: "Not stored", warned: "With diagnostics" };
  var state = { show: "all", sort: null, desc: false, text: "" };
  var nav = document.getElementById("filters");
  var buttons = {};
  Object.keys(filters).forEach(function (name) {
    var b = document.createElement("button");
    b.type = "button";
    b.textContent = labels[name] + " (" + rows.filter(filters[name]).length + ")";
    b.addEventListener("click", function () { state.show = name; update(); });
    buttons[name] = b;
    nav.appendChild(b);
  });
  var search = document.createElement("input");
  search.type = "search";
  search.id = "search";
  search.placeholder = "Find a name, source account, line...";
  search.addEventListener("input", function () { state.text = search.value; update(); });
  nav.appendChild(search);
  function matches(r) {
    return state.text === "" || r.textContent.toLowerCase().indexOf(state.text.toLowerCase()) >= 0;
  }
  headers.forEach(function (th) {
    th.addEventListener("click", function () {
      state.desc = state.sort === th.dataset.key ? !state.desc : false;
      state.sort = th.dataset.key;
      update();
    });
  });
  function value(row, index, numeric) {
    var cell = row.cells[index];
    var text = cell ? (cell.dataset.sort || cell.textContent) : "";
    return numeric ? (text === "" ? -Infinity : Number(text)) : text;
  }
  function sortRows() {
    var index = headers.findIndex(function (th) { return th.dataset.key === state.sort; });
    if (index < 0) return;
    var numeric = headers[index].dataset.type === "number";
    var sorted = rows.slice().sort(function (a, b) {
      var x = value(a, index, numeric), y = value(b, index, numeric);
      var order = numeric ? (x < y ? -1 : x > y ? 1 : 0) : String(x).localeCompare(String(y));
      if (order === 0) order = Number(a.dataset.block) - Number(b.dataset.block);
      return state.desc ? -order : order;
    });
    sorted.forEach(function (r) { table.tBodies[0].appendChild(r); });
    headers.forEach(function (th, i) {
      if (i === index) th.setAttribute("aria-sort", state.desc ? "descending" : "ascending");
      else th.removeAttribute("aria-sort");
    });
  }
  function update() {
    if (!filters[state.show]) state.show = "all";
    var shown = 0;
    rows.forEach(function (r) { r.hidden = !filters[state.show](r) || !matches(r); if (!r.hidden) ++shown; });
    Object.keys(buttons).forEach(function (name) {
      buttons[name].setAttribute("aria-pressed", name === state.show ? "true" : "false");
    });
    sortRows();
    document.getElementById("shown").textContent = shown + " of " + rows.length + " client blocks shown";
  }
  function fromAddress() {
    var params = new URLSearchParams(location.hash.replace(/^#/, ""));
    state.show = params.get("show") || "all";
    state.sort = params.get("sort");
    state.desc = params.get("order") === "desc";
    state.text = params.get("q") || "";
    search.value = state.text;
    update();
  }
  var counts = { stored: 0, skipped: 0, failed: 0, duplicate: 0 };
  var warned = 0;
  rows.forEach(function (r) { counts[r.dataset.status] = (counts[r.dataset.status] || 0) + 1; if (r.dataset.warned === "1") ++warned; });
  var dry = document.body.dataset.dryRun === "1";
  var parts = [counts.stored + (dry ? " would be stored" : " stored")];
  if (counts.skipped) parts.push(counts.skipped + " skipped");
  if (counts.failed) parts.push(counts.failed + " failed");
  if (counts.duplicate) parts.push(counts.duplicate + " already converted");
  var summary = document.getElementById("summary");
  summary.textContent = rows.length + " client blocks: " + parts.join(", ") + "; " + warned + " with diagnostics.";
  var result = document.getElementById("result");
  var ended = document.createElement("p");
  if (result) {
    ended.textContent = "Result: " + result.dataset.result + ".";
    if (result.dataset.result !== "done") ended.className = "bad";
  } else {
    ended.textContent = "The run did not finish writing this report: it shows the client blocks up to where it stopped.";
    ended.className = "bad";
  }
  summary.appendChild(ended);
  if (result) summary.appendChild(result);
  window.addEventListener("hashchange", fromAddress);
  fromAddress();
  document.body.dataset.ready = "1";
});
)js";

// The columns: key, title, numeric.
struct Column {
  const char* key;
  const char* title;
  bool numeric;
};
constexpr Column kColumns[] = {
    {"block", "Block", true},
    {"account", "Account", true},
    {"source", "Source account", false},
    {"name", "Name", false},
    {"year", "Year", true},
    {"status", "Result", false},
    {"reason", "Reason", false},
    {"lines", "Diagnostics", false},
};

std::string Escape(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// A Windows-1252 text, escaped for the page.
std::string Text(const std::string& cp1252) {
  return Escape(MakeControlsVisible(Cp1252ToUtf8(cp1252), true));
}
// A file name from the command line: bytes of the operating system, not host text.
std::string FileName(const std::string& name) {
  return Escape(MakeControlsVisible(SystemNameToUtf8(name), true));
}

class HtmlReport : public ReportWriter {
 public:
  using ReportWriter::ReportWriter;
  void Begin(const ReportRun& run) override {
    dryRun_ = run.dryRun;
    const std::string title = "t3xfer " + run.command + ": " + FileName(run.extractFile);
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
        "</title>\n<style>" + kStyle + "</style>\n<script>" + kScript + "</script>\n</head>\n";
    page += std::string("<body data-dry-run=\"") + (run.dryRun ? "1" : "0") + "\">\n<h1>" + title +
            (run.dryRun ? " (dry run: nothing was stored)" : "") + "</h1>\n<dl>\n";
    page += "<dt>Extraction file</dt><dd>" + FileName(run.extractFile) + "</dd>\n";
    page += "<dt>Database</dt><dd>" +
            (run.database.empty() ? std::string("none") : FileName(run.database)) + "</dd>\n";
    page += "<dt>Package</dt><dd>" + Text(run.package) + "</dd>\n";
    page += "<dt>Host year</dt><dd>" + std::to_string(run.hostYear) + "</dd>\n";
    page += "<dt>Started</dt><dd>" + Escape(ReportTime(run.started)) + "</dd>\n</dl>\n";
    page += "<div id=\"summary\"></div>\n<nav id=\"filters\"></nav>\n<p id=\"shown\"></p>\n";
    page += "<table id=\"clients\">\n<thead><tr>";
    for (const Column& c : kColumns) {
      page += std::string("<th data-key=\"") + c.key + "\" data-type=\"" +
              (c.numeric ? "number" : "text") + "\">" + c.title + "</th>";
    }
    Put(page + "</tr></thead>\n<tbody>\n");
    Flush();
  }
  void Row(const BlockOutcome& row) override {
    std::string lines;
    for (const std::string& line : row.lines) lines += (lines.empty() ? "" : "\n") + Text(line);
    const std::string account = row.account != 0 ? std::to_string(row.account) : "";
    Put("<tr data-block=\"" + std::to_string(row.block) + "\" data-status=\"" +
        StatusWord(row.status) + "\" data-warned=\"" + (row.lines.empty() ? "0" : "1") +
        "\"><td class=\"num\">" + std::to_string(row.block) + "</td><td class=\"num\">" + account +
        "</td><td>" + Text(row.sourceAccount) + "</td><td>" + Text(row.name) +
        "</td><td class=\"num\">" + std::to_string(row.year) + "</td><td>" +
        StatusText(row.status) + "</td><td>" + Text(row.reason) + "</td><td class=\"lines\">" +
        lines + "</td></tr>\n");
    Flush();
  }
  void End(const ReportSummary& s) override {
    std::string end =
        "</tbody>\n</table>\n<div id=\"result\" data-result=\"" + Text(s.result) + "\">\n";
    for (const std::string& line : s.fileLines) end += "<p>" + Text(line) + "</p>\n";
    Put(end + "</div>\n</body>\n</html>\n");
    Flush();
  }

 private:
  std::string StatusText(BlockStatus status) const {
    return dryRun_ && status == BlockStatus::Stored ? "would be stored" : StatusWord(status);
  }
  bool dryRun_ = false;
};

}  // namespace

std::unique_ptr<ReportWriter> MakeHtmlReport(std::FILE* file, const std::string& path) {
  return std::unique_ptr<ReportWriter>(new HtmlReport(file, path));
}

}  // namespace t3xfer
