// The CSV report: RFC 4180 (fields quoted where needed, quotes doubled, CR LF line ends),
// UTF-8 without a byte-order mark, one header row and one row per client block. A
// client's lines are one field, separated by line ends inside the quotes; the last
// column counts the fields of its block that hold data but that no part of the
// conversion reads (the JSON and HTML reports name them). A text that a
// spreadsheet would take for a formula (it begins with '=', '+', '-', '@', a tab or a CR;
// names and source accounts come from the extraction file) gets a leading apostrophe, so
// that it is shown as text and never evaluated. Control characters of the texts are
// written in their visible form (MakeControlsVisible), as on the screen.
#include <string>
#include <string_view>

#include "reports/ReportWriter.h"
#include "texts/Cp1252.h"
#include "texts/DisplayText.h"

namespace t3xfer {
namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr const char* kHeader =
    "block,account,source_account,name,year,status,reason,diagnostics,unread_fields";

constexpr const char* kFormulaStarts = "=+-@\t\r";

// A host text as UTF-8, control characters visible.
std::string Visible(const std::string& cp1252) {
  return MakeControlsVisible(Cp1252ToUtf8(cp1252), true);
}

// A field of UTF-8 text: guarded against formulas, quoted when it must be.
std::string Field(std::string text) {
  if (!text.empty() && std::string_view(kFormulaStarts).find(text[0]) != std::string_view::npos)
    text.insert(0, "'");
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

class CsvReport : public ReportWriter {
 public:
  using ReportWriter::ReportWriter;
  void Begin(const ReportRun&) override {
    Put(std::string(kHeader) + kLineEnd);
    Flush();
  }
  void Row(const BlockOutcome& row) override {
    std::string diagnostics;
    for (const std::string& line : row.lines)
      diagnostics += (diagnostics.empty() ? "" : kLineEnd) + Visible(line);
    Put(std::to_string(row.block) + "," + (row.account != 0 ? std::to_string(row.account) : "") +
        "," + Field(Visible(row.sourceAccount)) + "," + Field(Visible(row.name)) + "," +
        std::to_string(row.year) + "," + StatusWord(row.status) + "," + Field(Visible(row.reason)) +
        "," + Field(diagnostics) + "," + std::to_string(row.unread.size()) + kLineEnd);
    Flush();
  }
  void End(const ReportSummary&) override { Flush(); }
};

}  // namespace

std::unique_ptr<ReportWriter> MakeCsvReport(std::FILE* file, const std::string& path) {
  return std::unique_ptr<ReportWriter>(new CsvReport(file, path));
}

}  // namespace t3xfer
