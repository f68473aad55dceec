// What the person running a conversion sees, and the record of each client block. The
// library's standard output is captured for the run; at every client boundary of the
// callback (code 11 for a merged client, 12 for a skipped one) the lines printed since the
// previous boundary are the block's lines. They are kept in the block's BlockOutcome and,
// unless quiet, shown on lines of their own, named after the block ("client 17,
// WILSON404, Estate of Mary Wilson: Data truncated in RawField"), beside a progress line
// on standard error that they never share.
#ifndef T3XFER_RUNDISPLAY_H
#define T3XFER_RUNDISPLAY_H

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/OutputCapture.h"
#include "display/Progress.h"
#include "scan/BlockOutcome.h"
#include "scan/BlockStream.h"

namespace t3xfer {

enum class Verbosity {
  Quiet,    // only the summary and the library's lines about the whole run (the
            // check-point count): no progress, no lines about clients
  Normal,   // progress and the library's lines, each named after its block
  Verbose,  // also one line per block with its result
};

// True for the lines the library prints about the run as a whole rather than about a
// client: the count of check-point lines read, printed before the first block.
bool IsRunLine(const std::string& line);

// "client 17, WILSON404, Estate of Mary Wilson": the block's position, source account
// and name (the parts known), the name in the display's character set.
std::string BlockLabel(const BlockOutcome& outcome);

// What became of a block, for the verbose line: "stored as account 42", "skipped: image
// too large".
std::string OutcomeText(const BlockOutcome& outcome);

class RunDisplay {
 public:
  // blocks: the file's blocks as the library reads them (may be empty when unknown);
  // their count is the progress display's denominator. The progress goes to
  // progressTo (standard error), redrawn in place when terminal.
  RunDisplay(std::vector<ScannedBlock> blocks, Verbosity verbosity, bool terminal,
             std::FILE* progressTo);
  // The same on the caller's blocks, asked for in the order of the file; they must
  // outlive the display. Unless quiet, their count is asked for at once.
  RunDisplay(ScannedBlocks* blocks, Verbosity verbosity, bool terminal, std::FILE* progressTo);
  RunDisplay(const RunDisplay&) = delete;
  RunDisplay& operator=(const RunDisplay&) = delete;

  // Starts capturing the library's standard output; false with *error set when it
  // cannot (the run may go on uncaptured: the library then prints where it always does).
  bool Start(std::string* error /* OUT */);
  // At the end of a block (code 11 or 12): the next block's record, with its place in
  // the file, the source account, name and year the scan read, and the lines the library
  // printed since the previous block ended. Lines about the whole run are shown at once.
  BlockOutcome TakeBlock();
  // The record of a block the run did not reach (block: its place, from 1), from the
  // scan alone.
  BlockOutcome Unreached(int block) const;
  // A block whose status is known: counted in the progress, its lines shown (and its
  // result, when verbose or when it was found already converted). warnings: the host's
  // warnings about the block, shown after its result when verbose.
  void Show(const BlockOutcome& outcome, const std::vector<std::string>& warnings = {});
  // Ends the capture and the progress display. complete: every block of the file was
  // read. Lines printed after the last block taken belong to the block read but not
  // converted (the run ended on --max-clients or a stop), else (also when no block was
  // taken at all) to the run.
  void Finish(bool complete);

  // True when the file holds the block (from 1): asked for in the order of the file,
  // blocks after those taken.
  bool Reads(int block) const;
  // Client blocks of the file, as the scan finds them (the block after the last one
  // taken is read first, so that Finish still names it).
  int Blocks();
  // Where the host writes while the capture runs: the standard output as it was.
  std::FILE* Out() const { return capture_.Out(); }
  // A write to the standard output failed during the capture.
  bool OutFailed() const { return capture_.OutFailed(); }
  // Lines the library printed for the block last taken (or after it, once finished)
  // were lost: the capture could not write them (a full temporary folder).
  bool LinesLost() const { return capture_.LinesLost(); }
  const Progress& progress() const { return progress_; }

 private:
  RunDisplay(std::unique_ptr<ScannedBlocks> own, ScannedBlocks* blocks, Verbosity verbosity,
             bool terminal, std::FILE* progressTo);
  // Shows a line of the run, or of a block when outcome is not null.
  void ShowLine(const BlockOutcome* outcome, const std::string& line);

  std::unique_ptr<ScannedBlocks> own_;  // the blocks given by value
  ScannedBlocks* blocks_;               // own_ or the caller's
  // The record of the block after the last one taken, once read: the source may have
  // gone past it when Finish names it.
  mutable std::optional<BlockOutcome> next_;
  mutable bool nextRead_ = false;  // the file holds that block
  Verbosity verbosity_;
  OutputCapture capture_;
  Progress progress_;
  int taken_ = 0;  // blocks taken so far
};

}  // namespace t3xfer

#endif
