// The host's own warnings about a client block, beside the library's lines: what a
// preparer should look at before trusting the client (no name, a year 0 or far from the
// host year, a block cut short or of the wrong length, text that looks like UTF-8, a
// byte-order mark inside the file, characters lost to Windows-1252, a source account
// missing or seen twice). check and convert add them to each block's outcome; each
// warning is of a kind, which convert's summary counts.
#ifndef T3XFER_BLOCKWARNINGS_H
#define T3XFER_BLOCKWARNINGS_H

#include <cstdint>
#include <string>
#include <vector>

#include "scan/BlockOutcome.h"
#include "scan/ExtractScan.h"
#include "scan/FirstSeenIndex.h"
#include "scan/RepeatedTexts.h"
#include "texts/InputEncoding.h"

namespace t3xfer {

// Every host warning begins with it, so that it stands apart from the library's lines.
constexpr const char* kWarningPrefix = "warning: ";
// A year n further than this from the host year is warned of.
constexpr int kFarYears = 5;

// What a warning is about, in the order the summary names them.
enum class WarningKind : uint8_t {
  NoName,
  YearZero,
  FarYear,
  TooManyLines,
  NoEndLine,
  LinesDiscarded,
  TooFewLines,
  LooksUtf8,
  ByteOrderMark,
  CharactersLost,
  NoSourceAccount,
  SourceAccountTwice,
  Count
};
// A set of kinds, one bit each (1 << kind).
using WarningKinds = uint32_t;
constexpr WarningKinds KindBit(WarningKind kind) {
  return WarningKinds{1} << static_cast<int>(kind);
}
// The kind as the summary counts it: "no name", "year 0", "no end line", ...
const char* WarningKindName(WarningKind kind);

// Source account, name and year n of the outcome, as the scan read them.
void DescribeFromScan(const ScannedBlock& block, BlockOutcome* outcome /* IN/OUT */);

class BlockWarnings {
 public:
  // losses: what the conversion of the file to Windows-1252 could not carry over.
  // repeats, when not null, holds every block's source account: one that occurs once is
  // neither looked up nor kept (it cannot be seen twice). It must outlive the object.
  BlockWarnings(const ExtractHeader& header, int hostYear, std::vector<EncodingLoss> losses,
                const RepeatedTexts* repeats = nullptr);

  // Appends the block's warnings to outcome->lines; blocks in file order. *kinds, when
  // not null, is set to the kinds of those warnings.
  void Judge(const ScannedBlock& block, BlockOutcome* outcome /* IN/OUT */,
             WarningKinds* kinds /* OUT */ = nullptr);
  // The warnings about lines of no judged block (the header, or after the last block).
  std::vector<std::string> Unplaced() const;

 private:
  void Warn(BlockOutcome* outcome, WarningKind kind, const std::string& text);

  ExtractHeader header_;
  int hostYear_;
  std::vector<EncodingLoss> losses_;
  std::vector<bool> placed_;  // per loss: on a line of a judged block
  const RepeatedTexts* repeats_;
  FirstSeenIndex firstBlock_;  // source account: the first block with it
  WarningKinds kinds_ = 0;     // of the block being judged
};

}  // namespace t3xfer

#endif
