// The report of a convert or check run: one row per client block (t3xfer::BlockOutcome),
// written as the run goes, in the format the file name's extension asks for: ".csv"
// (RFC 4180, UTF-8), ".json" (one document) or ".html" (one self-contained page with a
// summary and a table that filters and sorts). Texts of the records are the host's
// Windows-1252; every writer puts them out as UTF-8.
#ifndef T3XFER_REPORTWRITER_H
#define T3XFER_REPORTWRITER_H

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "scan/BlockOutcome.h"

namespace t3xfer {

// What the report is about, written at its top.
struct ReportRun {
  std::string command;      // "convert" or "check"
  bool dryRun = false;      // check: nothing was stored; "stored" means "would be stored"
  std::string extractFile;  // as given, as host text (HostTextOf)
  std::string database;     // likewise ("" for none)
  std::string package;      // the header's type text (Windows-1252)
  int hostYear = 0;
  long long started = 0;  // seconds since 1970
};

// The counts of the rows written, and how the run ended.
struct ReportSummary {
  int blocks = 0;
  int stored = 0;
  int skipped = 0;
  int failed = 0;
  int duplicate = 0;
  int withDiagnostics = 0;             // rows with at least one line
  std::string result;                  // "done", "interrupted", or what went wrong
  std::vector<std::string> fileLines;  // said about the file rather than a client
                                       // (Windows-1252)
  // The fields never carried over: field -> rows whose block holds data in it.
  std::map<int, int> unreadFields;

  void Count(const BlockOutcome& row);
  // (field, rows) of unreadFields, the field of most rows first, then by field number.
  std::vector<std::pair<int, int>> UnreadByClients() const;
};

class ReportWriter {
 public:
  // Takes ownership of the open file.
  ReportWriter(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  virtual ~ReportWriter();
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  // Each part is written and flushed at once, so the file holds every finished row also
  // when the run is cut short. Once a write failed (a full disk) nothing more is
  // written: the file ends where the failure came, without a gap further on.
  virtual void Begin(const ReportRun& run) = 0;
  virtual void Row(const BlockOutcome& row) = 0;
  virtual void End(const ReportSummary& summary) = 0;

  // Closes the file; false when anything could not be written.
  bool Close();
  const std::string& Path() const { return path_; }
  // Why the first write failed ("No space left on device"); "" while none did.
  std::string Failure() const;

 protected:
  void Put(const std::string& text);
  void Flush();
  std::FILE* file_;

 private:
  void Failed();

  std::string path_;
  bool failed_ = false;
  int error_ = 0;  // errno of the first failure, 0 when it set none
};

// Opens the report file named path for the format its extension names (any case);
// null with *error set for another extension or a file that cannot be written ("cannot
// write the report \"PATH\": No such file or directory").
std::unique_ptr<ReportWriter> OpenReport(const std::string& path, std::string* error /* OUT */);

// The format writers, on an open file that they own.
std::unique_ptr<ReportWriter> MakeCsvReport(std::FILE* file, const std::string& path);
std::unique_ptr<ReportWriter> MakeJsonReport(std::FILE* file, const std::string& path);
std::unique_ptr<ReportWriter> MakeHtmlReport(std::FILE* file, const std::string& path);

// "2026-03-01 14:05:09 UTC"
std::string ReportTime(long long secondsSince1970);

// The result of a run that went through the file: "done", or "done; 54 client blocks were
// not stored (3 already converted)" ("would not be stored" for a dry run), counting every
// block not stored.
std::string DoneWords(const ReportSummary& summary, bool dryRun);

}  // namespace t3xfer

#endif
