// The summary convert prints on standard output when a run ends: the client blocks
// counted by what became of them as they are reported ("12 clients merged, 3 skipped,
// 1 already converted, ..."), why the skipped ones were not stored, the stored clients
// the host warned of by kind of warning and where they are listed, and the blocks the
// run did not reach. The counts also give the exit status (NotStored).
#ifndef T3XFER_RUNSUMMARY_H
#define T3XFER_RUNSUMMARY_H

#include <cstddef>
#include <iterator>
#include <string>

#include "display/RunDisplay.h"
#include "scan/BlockOutcome.h"
#include "scan/BlockWarnings.h"

namespace t3xfer {

class RunSummary {
 public:
  // A block reported on; warnings: the kinds of the host's warnings about it.
  void Add(const BlockOutcome& outcome, WarningKinds warnings);

  int Blocks() const { return blocks_; }
  int Stored() const { return stored_; }
  int Duplicates() const { return duplicates_; }
  // Blocks neither stored nor rolled back as already converted.
  int NotStored() const { return blocks_ - stored_ - duplicates_; }

  // What the summary tells besides the counts.
  struct Told {
    double seconds = 0;  // the run's time
    Verbosity verbosity = Verbosity::Normal;
    std::string report;           // --report FILE, "" for none
    std::string emptyLinesAtEnd;  // the note on the empty lines after the last end line
    int notConverted = 0;         // blocks after --max-clients was reached
    int maxClients = 0;
  };
  // Prints the summary on standard output.
  void Print(const Told& told) const;

  // "12 stored with warnings: 5 no name, 7 year 0; see the report r.html": the stored
  // clients the host warned of, counted by kind, and where they are listed; "" when none.
  std::string WarnedLine(Verbosity verbosity, const std::string& report) const;

 private:
  // Reasons a client block was not stored, in the order the summary counts them.
  static constexpr const char* kReasons[] = {
      kReasonImage, kReasonAccount, kReasonStore, kReasonStopped, kReasonCutShort};

  int blocks_ = 0;
  int stored_ = 0;
  int duplicates_ = 0;
  int reasons_[std::size(kReasons)] = {};
  // Stored clients the host warned of, and how many of them had a warning of each kind.
  int storedWithWarnings_ = 0;
  int kinds_[static_cast<size_t>(WarningKind::Count)] = {};
};

}  // namespace t3xfer

#endif
