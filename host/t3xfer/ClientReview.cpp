/*
 * Carries the review of one extraction file: the input is prepared and scanned into blocks, then
 * each outcome is completed with the scan's facts and warnings, counted in the summary and written
 * to the report when one is open. PrepareInput comes before Scan, which reads the prepared path,
 * and Scan before ReportRow, since outcomes get no warnings without it.
 */
#include "ClientReview.h"

namespace t3xfer {

// Ends a report that is still open; Finish resets report_, so a finished one is not ended twice.
ClientReview::~ClientReview() {
  std::string error;
  if (report_ != nullptr) Finish("ended early", Unplaced(), &error);
}

bool ClientReview::PrepareInput(const std::string& extract, std::optional<TextEncoding> encoding,
                                std::string* error) {
  return input_.Prepare(extract, encoding, error);
}

const ExtractHeader& ClientReview::Scan(int hostYear) {
  listing_ = ScanExtract(input_.Path());
  warnings_ = std::make_unique<BlockWarnings>(listing_.header, hostYear, input_.Losses());
  return listing_.header;
}

bool ClientReview::OpenReport(const std::string& path, const ReportRun& run, std::string* error) {
  report_ = t3xfer::OpenReport(path, error);
  if (report_ == nullptr) return false;
  report_->Begin(run);
  return true;
}

// Block numbers start at 1: of 3 blocks, 0 and 4 give null. The pointer goes into listing_, which
// the next Scan replaces.
const ScannedBlock* ClientReview::Block(int block) const {
  if (block < 1 || block > static_cast<int>(listing_.blocks.size())) return nullptr;
  return &listing_.blocks[static_cast<size_t>(block) - 1];
}

void ClientReview::Describe(BlockOutcome* outcome) const {
  if (const ScannedBlock* block = Block(outcome->block); block != nullptr) DescribeFromScan(*block, outcome);
}

void ClientReview::Complete(BlockOutcome* outcome) {
  const ScannedBlock* block = Block(outcome->block);
  if (block == nullptr || warnings_ == nullptr) return;
  DescribeFromScan(*block, outcome);
  warnings_->Judge(*block, outcome);
}

// Completes a copy, so the caller's outcome does not gain the warning lines. Call it once per
// block: a second call would find the block's own source account already taken.
void ClientReview::ReportRow(const BlockOutcome& outcome) {
  BlockOutcome row = outcome;
  Complete(&row);
  Row(row);
}

void ClientReview::Row(const BlockOutcome& outcome) {
  summary_.Count(outcome);
  if (report_ != nullptr) report_->Row(outcome);
}

std::vector<std::string> ClientReview::Unplaced() const {
  return warnings_ != nullptr ? warnings_->Unplaced() : std::vector<std::string>();
}

bool ClientReview::Finish(const std::string& result, const std::vector<std::string>& fileLines, std::string* error) {
  summary_.result = result;
  summary_.fileLines = fileLines;
  if (report_ == nullptr) return true;
  report_->End(summary_);
  const bool written = report_->Close();
  if (!written) *error = "cannot write the report \"" + report_->Path() + "\"";
  report_.reset();
  return written;
}

}  // namespace t3xfer
