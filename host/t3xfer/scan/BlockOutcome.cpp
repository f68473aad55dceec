/*
 * Gives the report word for a block's status and recognises the image size message among the
 * block's lines.
 */
#include "scan/BlockOutcome.h"

namespace t3xfer {

const char* StatusWord(BlockStatus status) {
  switch (status) {
    case BlockStatus::Stored: return "stored";
    case BlockStatus::Skipped: return "skipped";
    case BlockStatus::Failed: return "failed";
    case BlockStatus::Duplicate: return "duplicate";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "stored";
}

bool SaysImageTooLarge(const BlockOutcome& outcome) {
  constexpr const char* kImageTooLargeLine = "Client image too large";
  for (const std::string& line : outcome.lines)
    if (line.rfind(kImageTooLargeLine, 0) == 0) return true;
  return false;
}

}  // namespace t3xfer
