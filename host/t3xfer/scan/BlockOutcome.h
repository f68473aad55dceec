// What became of one client block of an extraction file in a conversion (or in a dry
// run): where it stands in the file, which client it is, whether it was stored, and every
// line said about it. The convert and check commands fill one per block; the summary,
// the exit status, the report writers and the conversion log all read the same record.
#ifndef T3XFER_BLOCKOUTCOME_H
#define T3XFER_BLOCKOUTCOME_H

#include <string>
#include <vector>

#include "scan/SourceField.h"

namespace t3xfer {

enum class BlockStatus {
  Stored,     // the client is in the database
  Skipped,    // not stored (image too large, refused account, cut short, ...)
  Failed,     // storing it failed (a database error); nothing of it was kept
  Duplicate,  // already converted by an earlier run or an earlier block of this run
};

// Why a block was not stored, as summaries, reports and the log write it.
inline constexpr const char* kReasonImage = "image too large";
inline constexpr const char* kReasonAccount = "refused account";
inline constexpr const char* kReasonStore = "store failure";
inline constexpr const char* kReasonStopped = "stopped";
// The last block of a file that ends without the block's end line: what was written of a
// client before the writing stopped, not a client.
inline constexpr const char* kReasonCutShort = "cut short: the file ends without the end line ####";

// The word for the status, as reports and the conversion log write it: "stored",
// "skipped", "failed", "duplicate".
const char* StatusWord(BlockStatus status);

struct BlockOutcome;
// True when one of the block's lines is the library's "Client image too large" message.
bool SaysImageTooLarge(const BlockOutcome& outcome);

struct BlockOutcome {
  int block = 0;              // position of the client block in the file, from 1
  long account = 0;           // the account it was stored under; 0 when not stored
  std::string sourceAccount;  // field 1028 as the library cleans it ("" if none)
  std::string name;           // field 1031 as the library cleans it
  int year = 0;               // year n
  BlockStatus status = BlockStatus::Stored;
  std::string reason;              // why it was not stored ("" when stored): "image too
                                   // large", "refused account", "store failure",
                                   // "stopped", "cut short: ...", "already converted as
                                   // account N (same client, run R)"
  std::vector<std::string> lines;  // the library's lines and the host's warnings for it
  // The fields of the block that hold data but that no part of the conversion reads.
  std::vector<SourceField> unread;

  bool operator==(const BlockOutcome&) const = default;
};

}  // namespace t3xfer

#endif
