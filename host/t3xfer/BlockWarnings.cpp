/*
 * Turns what the scan found out about a client block into warning lines on its outcome, and
 * assigns the encoding losses to blocks by line number. Two things carry over from one block to
 * the next: which losses have found a block, and the first block seen for each source account.
 * Judge therefore has to run once per block, in file order, and Unplaced is complete only after
 * the last Judge.
 */
#include "BlockWarnings.h"

#include <utility>

#include "extract/ClientFields.h"

namespace t3xfer {

void DescribeFromScan(const ScannedBlock& block, BlockOutcome* outcome) {
  outcome->sourceAccount = block.sourceAccount;
  outcome->name = block.name;
  outcome->year = block.year;
}

// placed_ is sized from the member losses_, since the parameter has been moved from by then; this
// needs losses_ to be declared before placed_ in the class.
BlockWarnings::BlockWarnings(const ExtractHeader& header, int hostYear,
                             std::vector<EncodingLoss> losses)
    : header_(header),
      hostYear_(hostYear),
      losses_(std::move(losses)),
      placed_(losses_.size(), false) {}

void BlockWarnings::Warn(BlockOutcome* outcome, const std::string& text) const {
  outcome->lines.push_back(kWarningPrefix + text);
}

void BlockWarnings::Judge(const ScannedBlock& b, BlockOutcome* o) {
  const int expected = header_.blockLines;
  if (b.name.empty())
    Warn(o, "no name (field " + std::to_string(kx::kClientNameField) + " is empty)");
  // Year 0 is tested first, so it never gets the distance warning as well. The limit itself still
  // passes: with kFarYears 5 and host year 2000, 1995 and 2005 are silent, 1994 and 2006 are not.
  if (b.year == 0) {
    Warn(o,
         "year 0: the taxation-year end (field " + std::to_string(kx::kClientYearEndField) +
             ") gives no year");
  } else if (b.year > hostYear_ + kFarYears || b.year < hostYear_ - kFarYears) {
    Warn(o,
         "year " + std::to_string(b.year) + " is more than " + std::to_string(kFarYears) +
             " years from the host year " + std::to_string(hostYear_));
  }
  // A block with too many lines gets only this warning, even when its end line is missing too.
  if (b.dataLines > expected) {
    Warn(o,
         "too many lines: " + std::to_string(b.dataLines) +
             " data lines, a block of this package holds " + std::to_string(expected) +
             "; the lines after them are read as the next block");
  } else if (!b.endLine) {
    Warn(
        o,
        "no end line \"####\": the block ends at the end of the file (cut short?) or where the reader's "
        "buffer was full");
  }
  if (b.discardedFirst != 0) {
    Warn(
        o,
        "lines " + std::to_string(b.discardedFirst) + "-" + std::to_string(b.discardedLast) +
            " were discarded by the start line on line " + std::to_string(b.discardedLast + 1) +
            ": a client block without its end line \"####\" (cut short, or files joined?) is lost");
  }
  if (b.dataLines < expected) {
    Warn(o,
         "too few lines: " + std::to_string(b.dataLines) +
             " data lines, a block of this package holds " + std::to_string(expected));
  }
  // Plain ASCII stays silent, and so do 3 sequences against 5 other high bytes.
  if (b.utf8Sequences > 0 && b.utf8Sequences >= b.otherHighBytes) {
    Warn(o,
         "text looks like UTF-8 (" + std::to_string(b.utf8Sequences) +
             " multi-byte characters): it would be stored as Windows-1252, garbled");
  }
  if (b.bomLine != 0) {
    Warn(o,
         "line " + std::to_string(b.bomLine) +
             " begins with a byte-order mark (files joined together?)");
  }
  // Both ends of the block's line range count as inside it. A loss that falls in no judged block
  // stays unmarked for Unplaced.
  for (size_t i = 0; i < losses_.size(); ++i) {
    if (losses_[i].line < b.firstLine || losses_[i].line > b.lastLine) continue;
    Warn(o, DescribeLoss(losses_[i]));
    placed_[i] = true;
  }
  // Blocks without an account are neither looked up nor added, so they never count as repeats of
  // each other. Only the first block of an account is added, so a third one names the first as
  // well.
  if (b.sourceAccount.empty()) {
    Warn(o,
         "no source account (field " + std::to_string(kx::kClientSourceAccountField) +
             " is empty): a later conversion cannot tell it was converted");
  } else if (const int first = firstBlock_.Find(b.sourceAccount); first != 0) {
    Warn(o, "source account " + b.sourceAccount + " also in block " + std::to_string(first));
  } else {
    firstBlock_.Add(b.sourceAccount, o->block);
  }
}

std::vector<std::string> BlockWarnings::Unplaced() const {
  std::vector<std::string> lines;
  for (size_t i = 0; i < losses_.size(); ++i) {
    if (!placed_[i]) lines.push_back(kWarningPrefix + DescribeLoss(losses_[i]));
  }
  return lines;
}

}  // namespace t3xfer
