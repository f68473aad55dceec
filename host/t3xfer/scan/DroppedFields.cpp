/*
 * Words the loss for each over-long field the scan collected, and places those lines in the
 * block's outcome right after the library's last truncation message.
 */
#include "scan/DroppedFields.h"

#include <algorithm>

#include "extract/FieldAccess.h"
#include "extract/Reader.h"

namespace t3xfer {
namespace {

constexpr size_t kKept = kx::kRawFieldBufferSize - 1;  // characters field access keeps

std::string WithoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::string CutFieldLine(const SourceField& field) {
  // A text this long may already have been cut by the reader, so its length is only a lower bound.
  const bool atReaderLimit = field.text.size() >= static_cast<size_t>(kx::kDataLineStored);
  // The min keeps the start within the text, as substr throws when it lies past the end.
  const std::string lost = field.text.substr(std::min(kKept, field.text.size()));
  std::string line = std::string(kWarningPrefix) + "field " + std::to_string(field.field) +
                     " (line " + std::to_string(field.line) + ") holds " +
                     std::to_string(field.text.size()) +
                     (atReaderLimit ? " characters or more" : " characters") +
                     ": the conversion keeps the first " + std::to_string(kKept) + " (\"" +
                     WithoutTrailingBlanks(field.text.substr(0, kKept)) + "\")";
  // At the reader's limit the unread rest may hold more than blanks, so this is not claimed there.
  if (WithoutTrailingBlanks(lost).empty() && !atReaderLimit) return line + " and loses only blanks";
  line += ", and loses \"" + lost + "\"";
  return atReaderLimit ? line + " and the rest of the line" : line;
}

void ExplainTruncation(const ScannedBlock& block, BlockOutcome* outcome) {
  std::vector<std::string>& lines = outcome->lines;
  const auto last = std::find(lines.rbegin(), lines.rend(), kx::kTruncatedFieldLine);
  if (last == lines.rend() || block.overLong.empty()) return;
  std::vector<std::string> told;
  for (const SourceField& field : block.overLong) told.push_back(CutFieldLine(field));
  // base() of a reverse iterator points one past the element found, so the lines go in directly
  // after it, in field order.
  lines.insert(last.base(), told.begin(), told.end());
}

}  // namespace t3xfer
