// The HTML report: one self-contained page (no external resources) that a preparer opens
// in a browser. It is written as the run goes: the head with the style and the script,
// the run, then one table row per client block, flushed each, and at the end the result
// and the fields never carried over in the whole file (those of some block that hold data
// but that no part of the conversion reads, with the clients they affect). A client row
// whose block holds such fields counts them in its last cell, and a detail row after it
// lists them (the first few with their line and value), shown when the cell is clicked or
// the filter of such clients chosen. The script, run once the page is read, puts the
// summary at the top from the rows themselves (so a page cut short by a crash still shows
// what it holds) with the result and what was said about the file, and offers the
// filters (all, stored, not stored, already converted, with diagnostics, not carried
// over; a dry run's say "would be stored"), a search of the rows' text and sorting by
// any column. The view chosen is kept in the address's fragment
// ("#show=warned&q=wilson&sort=name&order=desc"), so that it can be bookmarked and sent,
// and a page opened with one shows that view. Every text is escaped, its control
// characters in their visible form (MakeControlsVisible), as on the screen.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reports/ReportWriter.h"
#include "texts/Cp1252.h"
#include "texts/DisplayText.h"

namespace t3xfer {
namespace {

constexpr const char* kStyle = R"css(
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
tr[data-status="skipped"], tr[data-status="failed"] { background: #fde8e8; }
tr[data-status="duplicate"] { background: #eef; }
tr[data-warned="1"][data-status="stored"] { background: #fff7dd; }
td.unread { cursor: pointer; text-decoration: underline dotted; }
tr.fields td { font-family: ui-monospace, monospace; font-size: .9em; white-space: pre-line; columns: 3 22em; background: #fafafa; }
tr.fields td::before { content: "Not carried over: these fields hold data, but no part of the conversion reads them (field (line): value; a JSON report lists every one of a block that holds more)"; display: block; font-family: system-ui, sans-serif; font-weight: 600; column-span: all; }
#unread p + p { white-space: pre-line; font-size: .9em; columns: 12em; margin-top: 0; }
#unread button { margin-left: .5em; }
#result { margin-top: 1em; }
)css";

constexpr const char* kScript = R"js(
"use strict";
document.addEventListener("DOMContentLoaded", function () {
  var table = document.getElementById("clients");
  var body = table.tBodies[0];
  var rows = Array.prototype.slice.call(body.querySelectorAll("tr[data-block]"));
  var details = {};
  Array.prototype.forEach.call(body.querySelectorAll("tr.fields"), function (d) { details[d.dataset.of] = d; });
  var headers = Array.prototype.slice.call(table.tHead.rows[0].cells);
  var dry = document.body.dataset.dryRun === "1";
  var filters = {
    all: function () { return true; },
    stored: function (r) { return r.dataset.status === "stored"; },
    skipped: function (r) { return r.dataset.status !== "stored"; },
    duplicate: function (r) { return r.dataset.status === "duplicate"; },
    warned: function (r) { return r.dataset.warned === "1"; },
    unread: function (r) { return details[r.dataset.block] !== undefined; }
  };
  var labels = {
    all: "All",
    stored: dry ? "Would be stored" : "Stored",
    skipped: dry ? "Would not be stored" : "Not stored",
    duplicate: "Already converted",
    warned: "With diagnostics",
    unread: "Not carried over"
  };
  var state = { show: "all", sort: null, desc: false, text: "" };
  var opened = {};
  var nav = document.getElementById("filters");
  var buttons = {};
  Object.keys(filters).forEach(function (name) {
    var b = document.createElement("button");
    b.type = "button";
    b.textContent = labels[name] + " (" + rows.filter(filters[name]).length + ")";
    b.addEventListener("click", function () { state.show = name; update(true); });
    buttons[name] = b;
    nav.appendChild(b);
  });
  var search = document.createElement("input");
  search.type = "search";
  search.id = "search";
  search.placeholder = "Find a name, source account, line, field...";
  search.addEventListener("input", function () { state.text = search.value; update(true); });
  nav.appendChild(search);
  function matches(r) {
    if (state.text === "") return true;
    var text = state.text.toLowerCase();
    var d = details[r.dataset.block];
    return r.textContent.toLowerCase().indexOf(text) >= 0 || (d !== undefined && d.textContent.toLowerCase().indexOf(text) >= 0);
  }
  headers.forEach(function (th) {
    th.addEventListener("click", function () {
      state.desc = state.sort === th.dataset.key ? !state.desc : false;
      state.sort = th.dataset.key;
      update(true);
    });
  });
  body.addEventListener("click", function (e) {
    var cell = e.target.closest("td.unread");
    if (!cell) return;
    var block = cell.parentNode.dataset.block;
    opened[block] = !opened[block];
    show(cell.parentNode);
  });
  function show(r) {
    var d = details[r.dataset.block];
    if (d === undefined) return;
    var open = state.show === "unread" || opened[r.dataset.block] === true;
    d.hidden = r.hidden || !open;
    r.cells[r.cells.length - 1].setAttribute("aria-expanded", open ? "true" : "false");
  }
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
    sorted.forEach(function (r) {
      body.appendChild(r);
      if (details[r.dataset.block] !== undefined) body.appendChild(details[r.dataset.block]);
    });
    headers.forEach(function (th, i) {
      if (i === index) th.setAttribute("aria-sort", state.desc ? "descending" : "ascending");
      else th.removeAttribute("aria-sort");
    });
  }
  // The view in the address's fragment ("#show=warned&q=wilson&sort=name&order=desc"),
  // so that it can be bookmarked and sent; the view of all rows unsorted has none.
  function toAddress() {
    var params = new URLSearchParams();
    if (state.show !== "all") params.set("show", state.show);
    if (state.text !== "") params.set("q", state.text);
    if (state.sort) params.set("sort", state.sort);
    if (state.sort && state.desc) params.set("order", "desc");
    var fragment = params.toString();
    var address = location.href.replace(/#.*$/, "") + (fragment ? "#" + fragment : "");
    if (address !== location.href) history.replaceState(null, "", address);
  }
  function update(chosen) {
    if (!filters[state.show]) state.show = "all";
    var shown = 0;
    rows.forEach(function (r) {
      r.hidden = !filters[state.show](r) || !matches(r);
      if (!r.hidden) ++shown;
      show(r);
    });
    Object.keys(buttons).forEach(function (name) {
      buttons[name].setAttribute("aria-pressed", name === state.show ? "true" : "false");
    });
    sortRows();
    document.getElementById("shown").textContent = shown + " of " + rows.length + " client blocks shown";
    if (chosen) toAddress();
  }
  function fromAddress() {
    var params = new URLSearchParams(location.hash.replace(/^#/, ""));
    state.show = params.get("show") || "all";
    state.sort = params.get("sort");
    state.desc = params.get("order") === "desc";
    state.text = params.get("q") || "";
    search.value = state.text;
    update(false);
  }
  var counts = { stored: 0, skipped: 0, failed: 0, duplicate: 0 };
  var warned = 0;
  rows.forEach(function (r) { counts[r.dataset.status] = (counts[r.dataset.status] || 0) + 1; if (r.dataset.warned === "1") ++warned; });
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
  var unread = document.getElementById("unread");
  if (unread) {
    var list = unread.lastElementChild;
    var toggle = document.createElement("button");
    toggle.type = "button";
    toggle.textContent = "Show the fields";
    toggle.addEventListener("click", function () {
      list.hidden = !list.hidden;
      toggle.textContent = list.hidden ? "Show the fields" : "Hide the fields";
    });
    unread.firstElementChild.appendChild(toggle);
    summary.appendChild(unread);
  }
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
    {"unread", "Not carried over", true},  // the last column: its cell opens the detail row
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

// Fields listed with their line and value in a client's detail row; the rest of a block
// that holds more (a block of every field filled holds over a hundred) are counted, so
// that the page of a large file stays quick to load. The JSON report lists every one.
constexpr size_t kFieldsListed = 5;

// The count of the row's fields that nothing reads, ending its row, and the detail row
// that lists them (hidden until asked for): "field (line): value", one a line.
std::string UnreadCells(const BlockOutcome& row) {
  if (row.unread.empty()) return "<td></td></tr>";
  std::string cells = "<td class=\"unread\">" + std::to_string(row.unread.size()) +
                      "</td></tr>\n<tr class=\"fields\" data-of=\"" + std::to_string(row.block) +
                      "\" hidden><td colspan=\"" + std::to_string(std::size(kColumns)) + "\">";
  const size_t listed = std::min(row.unread.size(), kFieldsListed);
  for (size_t i = 0; i < listed; ++i) {
    const SourceField& field = row.unread[i];
    cells += std::to_string(field.field) + " (line " + std::to_string(field.line) +
             "): " + Text(field.text) + "\n";
  }
  if (listed < row.unread.size()) {
    cells += "and " + std::to_string(row.unread.size() - listed) + " more\n";
  }
  return cells + "</td></tr>";
}

// The fields never carried over in the whole file, by the clients they affect.
std::string UnreadSummary(const ReportSummary& s) {
  const std::vector<std::pair<int, int>> fields = s.UnreadByClients();
  if (fields.empty()) return "";
  std::string text = "<div id=\"unread\"><p>Not carried over: " + std::to_string(fields.size()) +
                     (fields.size() == 1 ? " field holds" : " fields hold") +
                     " data that no part of the conversion reads. </p><p hidden>";
  for (const auto& [field, clients] : fields) {
    text += "field " + std::to_string(field) + " (" + std::to_string(clients) +
            (clients == 1 ? " client)\n" : " clients)\n");
  }
  return text + "</p></div>\n";
}

// The style of the client rows' cells by column: numbers to the right, the diagnostics
// in a fixed-width font with their line breaks.
std::string ColumnStyle() {
  std::string numbers;
  std::string lines;
  for (size_t i = 0; i < std::size(kColumns); ++i) {
    const std::string cell = "tr[data-block] > td:nth-child(" + std::to_string(i + 1) + ")";
    if (kColumns[i].numeric) numbers += (numbers.empty() ? "" : ", ") + cell;
    if (std::string_view(kColumns[i].key) == "lines") lines = cell;
  }
  return numbers + " { text-align: right; }\n" + lines +
         " { font-family: ui-monospace, monospace; font-size: .9em; white-space: pre-wrap; }\n";
}

class HtmlReport : public ReportWriter {
 public:
  using ReportWriter::ReportWriter;
  void Begin(const ReportRun& run) override {
    dryRun_ = run.dryRun;
    const std::string title = "t3xfer " + run.command + ": " + FileName(run.extractFile);
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
        "</title>\n<style>" + kStyle + ColumnStyle() + "</style>\n<script>" + kScript +
        "</script>\n</head>\n";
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
    // The cells carry no class: the style names them by their column (ColumnStyle), which
    // keeps the page of a large file small.
    Put("<tr data-block=\"" + std::to_string(row.block) + "\" data-status=\"" +
        StatusWord(row.status) + (row.lines.empty() ? "\"" : "\" data-warned=\"1\"") + "><td>" +
        std::to_string(row.block) + "</td><td>" + account + "</td><td>" + Text(row.sourceAccount) +
        "</td><td>" + Text(row.name) + "</td><td>" + std::to_string(row.year) + "</td><td>" +
        StatusText(row.status) + "</td><td>" + Text(row.reason) + "</td><td>" + lines + "</td>" +
        UnreadCells(row) + "\n");
    Flush();
  }
  void End(const ReportSummary& s) override {
    std::string end =
        "</tbody>\n</table>\n<div id=\"result\" data-result=\"" + Text(s.result) + "\">\n";
    for (const std::string& line : s.fileLines) end += "<p>" + Text(line) + "</p>\n";
    end += "</div>\n" + UnreadSummary(s);
    Put(end + "</body>\n</html>\n");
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
