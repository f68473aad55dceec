// The JSON report: one document, an object with the run, the array "clients" (one object
// per client block, each on a line of its own and flushed as it is written) and the
// summary at the end. A client's "unread_fields" are the fields of its block that hold
// data but that no part of the conversion reads (field, line of the file, value); the
// summary's "unread_fields" count the clients of each such field. Texts are UTF-8 with control
// characters escaped; the file names are written as they were given.
#include <cstdio>
#include <memory>
#include <string>

#include "reports/ReportWriter.h"
#include "texts/JsonWriter.h"

namespace t3xfer {
namespace {

class JsonReport : public ReportWriter {
 public:
  using ReportWriter::ReportWriter;
  void Begin(const ReportRun& run) override {
    json_.BeginObject()
        .Key("command")
        .HostText(run.command)
        .Key("dry_run")
        .Bool(run.dryRun)
        .LineBreak(" ");
    json_.Key("extract_file")
        .FileName(run.extractFile)
        .Key("database")
        .FileName(run.database)
        .LineBreak(" ");
    json_.Key("package").HostText(run.package).Key("host_year").Number(run.hostYear);
    json_.Key("started")
        .HostText(ReportTime(run.started))
        .LineBreak(" ")
        .Key("clients")
        .BeginArray();
    Put(json_.Take());
    Flush();
  }
  void Row(const BlockOutcome& row) override {
    json_.LineBreak("  ").BeginObject().Key("block").Number(row.block).Key("account");
    if (row.account != 0) {
      json_.Number(row.account);
    } else {
      json_.Null();
    }
    json_.Key("source_account").HostText(row.sourceAccount).Key("name").HostText(row.name);
    json_.Key("year").Number(row.year).Key("status").HostText(StatusWord(row.status)).Key("reason");
    if (row.reason.empty()) {
      json_.Null();
    } else {
      json_.HostText(row.reason);
    }
    json_.Key("diagnostics").HostTexts(row.lines).Key("unread_fields").BeginArray();
    for (const SourceField& field : row.unread) {
      json_.BeginObject().Key("field").Number(field.field).Key("line").Number(field.line);
      json_.Key("value").HostText(field.text).EndObject();
    }
    json_.EndArray().EndObject();
    ++rows_;
    Put(json_.Take());
    Flush();
  }
  void End(const ReportSummary& s) override {
    if (rows_ > 0) json_.LineBreak(" ");
    json_.EndArray().LineBreak(" ").Key("summary").BeginObject().Key("blocks").Number(s.blocks);
    json_.Key("stored").Number(s.stored).Key("skipped").Number(s.skipped).Key("failed").Number(
        s.failed);
    json_.Key("duplicate").Number(s.duplicate).Key("with_diagnostics").Number(s.withDiagnostics);
    json_.Key("result").HostText(s.result).Key("file_diagnostics").HostTexts(s.fileLines);
    json_.Key("unread_fields").BeginArray();
    for (const auto& [field, clients] : s.UnreadByClients())
      json_.BeginObject().Key("field").Number(field).Key("clients").Number(clients).EndObject();
    json_.EndArray().EndObject().EndObject();
    Put(json_.Take() + "\n");
    Flush();
  }

 private:
  JsonWriter json_{JsonWriter::Layout::Spaced};
  int rows_ = 0;
};

}  // namespace

std::unique_ptr<ReportWriter> MakeJsonReport(std::FILE* file, const std::string& path) {
  return std::unique_ptr<ReportWriter>(new JsonReport(file, path));
}

}  // namespace t3xfer
