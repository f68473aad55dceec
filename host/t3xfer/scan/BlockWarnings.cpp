/*
 * Each scanned block goes through a fixed series of checks, and each one that fails adds a
 * prefixed line to the block's outcome and a bit to its set of kinds. One object serves a whole
 * file, because two things carry over between blocks: the losses already matched to a block, and
 * the first block of a source account. Blocks must therefore be judged in file order, and the
 * losses left over are asked for after the last of them.
 */
#include "scan/BlockWarnings.h"

#include <utility>

#include "extract/ClientFields.h"

namespace t3xfer {

// Count is the number of kinds and not a kind, so it falls through to the general word below, as
// does a value outside the enum.
const char* WarningKindName(WarningKind kind) {
  switch (kind) {
    case WarningKind::NoName: return "no name";
    case WarningKind::YearZero: return "year 0";
    case WarningKind::FarYear: return "year far from the host year";
    case WarningKind::TooManyLines: return "too many lines";
    case WarningKind::NoEndLine: return "no end line";
    case WarningKind::LinesDiscarded: return "lines discarded";
    case WarningKind::TooFewLines: return "too few lines";
    case WarningKind::LooksUtf8: return "text like UTF-8";
    case WarningKind::ByteOrderMark: return "byte-order mark";
    case WarningKind::CharactersLost: return "characters lost";
    case WarningKind::NoSourceAccount: return "no source account";
    case WarningKind::SourceAccountTwice: return "source account twice";
    case WarningKind::Count: break;
  }
  return "warning";
}

// Leaves outcome->block alone. Judge records that number as an account's first block, so the
// caller has to set it.
void DescribeFromScan(const ScannedBlock& block, BlockOutcome* outcome) {
  outcome->sourceAccount = block.sourceAccount;
  outcome->name = block.name;
  outcome->year = block.year;
}

// placed_ takes its size from the member losses_, as the parameter has been moved from by then.
// This relies on losses_ being declared before placed_.
BlockWarnings::BlockWarnings(const ExtractHeader& header, int hostYear,
                             std::vector<EncodingLoss> losses, const RepeatedTexts* repeats)
    : header_(header),
      hostYear_(hostYear),
      losses_(std::move(losses)),
      placed_(losses_.size(), false),
      repeats_(repeats) {}

// A kind warned of twice in a block, such as two lost characters, gives two lines but sets one
// bit.
void BlockWarnings::Warn(BlockOutcome* outcome, WarningKind kind, const std::string& text) {
  outcome->lines.push_back(kWarningPrefix + text);
  kinds_ |= KindBit(kind);
}

void BlockWarnings::Judge(const ScannedBlock& b, BlockOutcome* o, WarningKinds* kinds) {
  using K = WarningKind;
  kinds_ = 0;
  const int expected = header_.blockLines;
  if (b.name.empty())
    Warn(o, K::NoName, "no name (field " + std::to_string(kx::kClientNameField) + " is empty)");
  // Tested before the distance, which year 0 would fail too, so that it gets one warning. The
  // limits themselves pass: for host year 2024, 2019 and 2029 are quiet, 2018 and 2030 are not.
  if (b.year == 0) {
    Warn(o,
         K::YearZero,
         "year 0: the taxation-year end (field " + std::to_string(kx::kClientYearEndField) +
             ") gives no year");
  } else if (b.year > hostYear_ + kFarYears || b.year < hostYear_ - kFarYears) {
    Warn(o,
         K::FarYear,
         "year " + std::to_string(b.year) + " is more than " + std::to_string(kFarYears) +
             " years from the host year " + std::to_string(hostYear_));
  }
  // An overfull block is not also told that its end line is missing. The check for too few lines
  // stands apart, so a block cut short after 7 lines gets both warnings.
  if (b.dataLines > expected) {
    Warn(o,
         K::TooManyLines,
         "too many lines: " + std::to_string(b.dataLines) +
             " data lines, a block of this package holds " + std::to_string(expected) +
             "; the lines after them are read as the next block");
  } else if (!b.endLine) {
    Warn(
        o,
        K::NoEndLine,
        "no end line \"####\": the block ends at the end of the file (cut short?) or where the reader's "
        "buffer was full");
  }
  if (b.discardedFirst != 0) {
    Warn(
        o,
        K::LinesDiscarded,
        "lines " + std::to_string(b.discardedFirst) + "-" + std::to_string(b.discardedLast) +
            " were discarded by the start line on line " + std::to_string(b.discardedLast + 1) +
            ": a client block without its end line \"####\" (cut short, or files joined?) is lost");
  }
  if (b.dataLines < expected) {
    Warn(o,
         K::TooFewLines,
         "too few lines: " + std::to_string(b.dataLines) +
             " data lines, a block of this package holds " + std::to_string(expected));
  }
  // A tie warns. The first test keeps a block of plain ASCII quiet, where both counts are 0.
  if (b.utf8Sequences > 0 && b.utf8Sequences >= b.otherHighBytes) {
    Warn(o,
         K::LooksUtf8,
         "text looks like UTF-8 (" + std::to_string(b.utf8Sequences) +
             " multi-byte characters): it would be stored as Windows-1252, garbled");
  }
  if (b.bomLine != 0) {
    Warn(o,
         K::ByteOrderMark,
         "line " + std::to_string(b.bomLine) +
             " begins with a byte-order mark (files joined together?)");
  }
  // Both ends belong to the block, and the losses may come in any order, since all are tried for
  // each block.
  for (size_t i = 0; i < losses_.size(); ++i) {
    if (losses_[i].line < b.firstLine || losses_[i].line > b.lastLine) continue;
    Warn(o, K::CharactersLost, DescribeLoss(losses_[i]));
    placed_[i] = true;
  }
  // Comes first so that empty accounts never enter the index, where two of them would look like a
  // repeat.
  if (b.sourceAccount.empty()) {
    Warn(o,
         K::NoSourceAccount,
         "no source account (field " + std::to_string(kx::kClientSourceAccountField) +
             " is empty): a later conversion cannot tell it was converted");
  } else if (repeats_ != nullptr && !repeats_->MayRepeat(b.sourceAccount)) {
    // In no other block of the file: not seen before, and never looked for again.
  } else if (const int first = firstBlock_.Find(b.sourceAccount); first != 0) {
    Warn(o,
         K::SourceAccountTwice,
         "source account " + b.sourceAccount + " also in block " + std::to_string(first));
  } else {
    // Added at the first sighting only, so a third block with the account still names the first
    // one.
    firstBlock_.Add(b.sourceAccount, o->block);
  }
  if (kinds != nullptr) *kinds = kinds_;
}

// Called early, it also lists losses on lines of blocks not judged yet. These lines count towards
// no block's kinds.
std::vector<std::string> BlockWarnings::Unplaced() const {
  std::vector<std::string> lines;
  for (size_t i = 0; i < losses_.size(); ++i) {
    if (!placed_[i]) lines.push_back(kWarningPrefix + DescribeLoss(losses_[i]));
  }
  return lines;
}

}  // namespace t3xfer
