/*
 * Ties the scan of the extraction file to the run's totals and to an optional report. Scan sets up
 * the stream and the warnings that the per-block methods draw on. Complete writes what they give
 * into the caller's outcome, while Notes takes it away for a row that ReportRow writes later. Row
 * counts the block and passes it to the report if one is open, and Finish closes that report.
 */
#include "conversion/ClientReview.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "scan/DroppedFields.h"

namespace t3xfer {

// Does nothing after Finish, which lets go of the report. The error text is dropped, as a
// destructor has no caller to hand it to.
ClientReview::~ClientReview() {
  std::string error;
  if (report_ != nullptr) Finish("ended early", Unplaced(), &error);
}

bool ClientReview::PrepareInput(const std::string& extract, std::optional<TextEncoding> encoding,
                                std::string* error) {
  return input_.Prepare(extract, encoding, error);
}

const ExtractHeader& ClientReview::Scan(int hostYear, bool count, bool ahead, bool repeats) {
  // The warnings hold a pointer to the repeats, so they go first.
  warnings_.reset();
  repeats_.reset();
  if (repeats) {
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(input_.Path(), ec);
    // A size that cannot be read counts as 0 instead of ending the scan.
    repeats_ = std::make_unique<RepeatedTexts>(RepeatedTexts::BitsFor(ec ? 0 : bytes));
  }
  const ExtractHeader& header = stream_.Open(input_.Path(), count, ahead, repeats_.get());
  warnings_ = std::make_unique<BlockWarnings>(header, hostYear, input_.Losses(), repeats_.get());
  return header;
}

bool ClientReview::OpenReport(const std::string& path, const ReportRun& run, std::string* error) {
  // Qualified, since the plain name would find this member function.
  report_ = t3xfer::OpenReport(path, error);
  if (report_ == nullptr) return false;
  report_->Begin(run);
  return true;
}

const ScannedBlock* ClientReview::Block(int block) { return stream_.Block(block); }

bool ClientReview::EmptyLinesAtEnd(int block) {
  // Block comes first because asking for it moves the scan forward, and the counts after it depend
  // on how far that got. With 12 blocks ended and 1 trailing block, only block 13 passes.
  return Block(block) == nullptr && stream_.TrailingEmptyLines() > 0 && block > stream_.Ended() &&
         block <= stream_.Ended() + stream_.TrailingBlocks();
}

std::string ClientReview::EmptyLinesAtEndNote() const {
  const long lines = stream_.TrailingEmptyLines();
  if (lines == 0) return "";
  return "the file ends with " + std::to_string(lines) +
         (lines == 1 ? " empty line" : " empty lines") +
         (stream_.Ended() > 0 ? " after its last end line" : " after its header") + "; ignored";
}

void ClientReview::ExplainLines(BlockOutcome* outcome) {
  if (const ScannedBlock* block = Block(outcome->block); block != nullptr)
    ExplainTruncation(*block, outcome);
}

void ClientReview::Complete(BlockOutcome* outcome) {
  const ScannedBlock* block = Block(outcome->block);
  if (block == nullptr || warnings_ == nullptr) return;
  DescribeFromScan(*block, outcome);
  outcome->unread.assign(block->unread.begin(), block->unread.end());
  warnings_->Judge(*block, outcome);
}

ReportNotes ClientReview::Notes(const BlockOutcome& outcome) {
  ReportNotes notes;
  const ScannedBlock* block = Block(outcome.block);
  if (block == nullptr || warnings_ == nullptr) return notes;
  // Starts from an empty outcome, so that its lines end up holding the host's warnings alone.
  BlockOutcome judged;
  judged.block = outcome.block;
  DescribeFromScan(*block, &judged);
  warnings_->Judge(*block, &judged, &notes.warningKinds);
  notes.scanned = true;
  notes.sourceAccount = std::move(judged.sourceAccount);
  notes.name = std::move(judged.name);
  notes.year = judged.year;
  notes.warnings = std::move(judged.lines);
  // Copied, because the stream keeps only the block last read.
  notes.unread = block->unread;
  return notes;
}

void ClientReview::ReportRow(const BlockOutcome& outcome, const ReportNotes& notes) {
  if (!notes.scanned) return Row(outcome);
  BlockOutcome row = outcome;
  row.sourceAccount = notes.sourceAccount;
  row.name = notes.name;
  row.year = notes.year;
  // One library line and two warnings make a row of three lines, the library's first.
  row.lines.insert(row.lines.end(), notes.warnings.begin(), notes.warnings.end());
  row.unread = notes.unread;
  Row(row);
}

void ClientReview::Row(const BlockOutcome& outcome) {
  summary_.Count(outcome);
  if (report_ != nullptr) report_->Row(outcome);
}

std::vector<std::string> ClientReview::Unplaced() const {
  return warnings_ != nullptr ? warnings_->Unplaced() : std::vector<std::string>();
}

bool ClientReview::Finish(const std::string& result, const std::vector<std::string>& fileLines,
                          std::string* error) {
  summary_.result = result;
  summary_.fileLines = fileLines;
  // The summary is already filled in, so Summary() gives the result without a report too.
  if (report_ == nullptr) return true;
  report_->End(summary_);
  const bool written = report_->Close();
  if (!written) {
    *error = "the report \"" + report_->Path() +
             "\" could not be written whole: " + report_->Failure() +
             "; it ends where writing failed";
  }
  // Released after a failed write as well, so the destructor does not end the report twice; Path
  // and Failure had to be read before this.
  report_.reset();
  return written;
}

}  // namespace t3xfer
