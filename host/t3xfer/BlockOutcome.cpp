/*
 * Maps a block's status to the lower-case word for it; a value no case matches gives "stored".
 */
#include "BlockOutcome.h"

namespace t3xfer {

const char* StatusWord(BlockStatus status) {
  switch (status) {
    case BlockStatus::Stored: return "stored";
    case BlockStatus::Skipped: return "skipped";
    case BlockStatus::Failed: return "failed";
    case BlockStatus::Duplicate: return "duplicate";
  }
  return "stored";
}

}  // namespace t3xfer
