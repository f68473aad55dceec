/*
 * Chooses a report format by the file name's extension, opens the file, and gives the format
 * writers shared output functions that remember the first failure. OpenReport passes the open file
 * to a maker function, and the resulting writer owns it until Close. After a failure Put and Flush
 * do nothing, and both Close and Failure go on reporting it. Counting is separate from writing:
 * the caller feeds each row to ReportSummary::Count, and DoneWords turns the totals into the
 * result text.
 */
#include "reports/ReportWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace t3xfer {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

void ReportSummary::Count(const BlockOutcome& row) {
  ++blocks;
  switch (row.status) {
    case BlockStatus::Stored: ++stored; break;
    case BlockStatus::Skipped: ++skipped; break;
    case BlockStatus::Failed: ++failed; break;
    case BlockStatus::Duplicate: ++duplicate; break;
  }
  if (!row.lines.empty()) ++withDiagnostics;
  for (const SourceField& field : row.unread) ++unreadFields[field.field];
}

std::vector<std::pair<int, int>> ReportSummary::UnreadByClients() const {
  std::vector<std::pair<int, int>> fields(unreadFields.begin(), unreadFields.end());
  // The map yields fields in ascending number and a stable sort keeps that order among equal
  // counts, so {13: 1, 100: 1, 562: 2} becomes 562, 13, 100.
  std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) {
    return a.second > b.second;
  });
  return fields;
}

ReportWriter::~ReportWriter() { Close(); }

void ReportWriter::Failed() {
  // Only the first errno is kept, so a later error from fclose cannot replace the original cause.
  if (!failed_) error_ = errno;
  failed_ = true;
}

void ReportWriter::Put(const std::string& text) {
  if (file_ == nullptr || failed_) return;
  // Cleared first so that a failure which sets no errno is not explained by a stale one; Failure
  // then says "write error".
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) Failed();
}

void ReportWriter::Flush() {
  if (file_ == nullptr || failed_) return;
  errno = 0;
  if (std::fflush(file_) != 0) Failed();
}

bool ReportWriter::Close() {
  // A repeated call, such as the destructor's after an explicit Close, gives the same answer
  // without closing twice.
  if (file_ == nullptr) return !failed_;
  errno = 0;
  if (std::ferror(file_) != 0) Failed();
  // fclose writes out what is still buffered, so it can fail even when every fwrite succeeded.
  if (std::fclose(file_) != 0) Failed();
  file_ = nullptr;
  return !failed_;
}

std::string ReportWriter::Failure() const {
  if (!failed_) return "";
  return error_ != 0 ? std::strerror(error_) : "write error";
}

std::unique_ptr<ReportWriter> OpenReport(const std::string& path, std::string* error) {
  using Maker = std::unique_ptr<ReportWriter> (*)(std::FILE*, const std::string&);
  const std::string lower = Lower(path);
  Maker make = nullptr;
  if (EndsWith(lower, ".csv")) make = MakeCsvReport;
  if (EndsWith(lower, ".json")) make = MakeJsonReport;
  if (EndsWith(lower, ".html") || EndsWith(lower, ".htm")) make = MakeHtmlReport;
  if (make == nullptr) {
    *error = "report \"" + path + "\": the name must end in .csv, .json or .html";
    return nullptr;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot write the report \"" + path + "\": " + std::strerror(errno);
    return nullptr;
  }
  return make(file, path);
}

std::string DoneWords(const ReportSummary& summary, bool dryRun) {
  // Skipped, failed and duplicate blocks all count here; duplicates are then named again in the
  // parentheses as a part of this number.
  const int notStored = summary.blocks - summary.stored;
  if (notStored == 0) return "done";
  std::string words = "done; " + std::to_string(notStored) +
                      (notStored == 1 ? " client block " : " client blocks ") +
                      (dryRun           ? "would not be stored"
                       : notStored == 1 ? "was not stored"
                                        : "were not stored");
  if (summary.duplicate > 0)
    words += " (" + std::to_string(summary.duplicate) + " already converted)";
  return words;
}

std::string ReportTime(long long secondsSince1970) {
  const auto t = static_cast<std::time_t>(secondsSince1970);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

}  // namespace t3xfer
