// The JSON report: one document, an object with the run, the array "clients" (one object
// per client block, each on a line of its own and flushed as it is written) and the
// summary at the end. Texts are UTF-8 with control characters escaped.
#include <cstdio>
#include <string>

#include "Cp1252.h"
#include "ReportWriter.h"

namespace t3xfer {
namespace {

// Conversion comes before escaping, so the loop sees UTF-8 bytes: a stored 0xE9 arrives as 0xC3
// 0xA9 and both bytes pass through unescaped.
std::string Quote(const std::string& cp1252) {
  std::string out = "\"";
  for (char c : Cp1252ToUtf8(cp1252)) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for control
    // characters below without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Array(const std::vector<std::string>& lines) {
  std::string out = "[";
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? ", " : "") + Quote(lines[i]);
  return out + "]";
}

// Calls must come as Begin, then any number of Row, then End: Begin leaves the outer object and
// the array open, and the output is complete JSON only once End has closed them.
class JsonReport : public ReportWriter {
 public:
  using ReportWriter::ReportWriter;
  void Begin(const ReportRun& run) override {
    Put("{\"command\": " + Quote(run.command) + ", \"dry_run\": " + (run.dryRun ? "true" : "false") +
        ",\n \"extract_file\": " + Quote(run.extractFile) + ", \"database\": " + Quote(run.database) +
        ",\n \"package\": " + Quote(run.package) + ", \"host_year\": " + std::to_string(run.hostYear) +
        ", \"started\": " + Quote(ReportTime(run.started)) + ",\n \"clients\": [");
    Flush();
  }
  void Row(const BlockOutcome& row) override {
    // The comma is written ahead of every row but the first, because a row is flushed before it is
    // known whether another follows. Account 0 and an empty reason become null.
    Put(std::string(rows_++ ? ",\n  " : "\n  ") + "{\"block\": " + std::to_string(row.block) +
        ", \"account\": " + (row.account != 0 ? std::to_string(row.account) : "null") +
        ", \"source_account\": " + Quote(row.sourceAccount) + ", \"name\": " + Quote(row.name) +
        ", \"year\": " + std::to_string(row.year) + ", \"status\": " + Quote(StatusWord(row.status)) +
        ", \"reason\": " + (row.reason.empty() ? "null" : Quote(row.reason)) +
        ", \"diagnostics\": " + Array(row.lines) + "}");
    Flush();
  }
  void End(const ReportSummary& s) override {
    // With no rows the bracket closes directly, giving "clients": [].
    Put(std::string(rows_ ? "\n ]" : "]") + ",\n \"summary\": {\"blocks\": " + std::to_string(s.blocks) +
        ", \"stored\": " + std::to_string(s.stored) + ", \"skipped\": " + std::to_string(s.skipped) +
        ", \"failed\": " + std::to_string(s.failed) + ", \"duplicate\": " + std::to_string(s.duplicate) +
        ", \"with_diagnostics\": " + std::to_string(s.withDiagnostics) + ", \"result\": " + Quote(s.result) +
        ", \"file_diagnostics\": " + Array(s.fileLines) + "}}\n");
    Flush();
  }

 private:
  // Rows written so far; Row uses it to place commas and End to choose how the array closes.
  int rows_ = 0;
};

}  // namespace

std::unique_ptr<ReportWriter> MakeJsonReport(std::FILE* file, const std::string& path) {
  return std::unique_ptr<ReportWriter>(new JsonReport(file, path));
}

}  // namespace t3xfer
