// The signals that ask a conversion to stop after the client in progress (Ctrl-C,
// termination, hang-up, or a write to a closed pipe), so that no client is left half
// stored; a second signal of the same kind ends the program as usual (a closed pipe
// excepted: every write to it would send one).
#ifndef T3XFER_STOPSIGNALS_H
#define T3XFER_STOPSIGNALS_H

#include <signal.h>

#include <csignal>
#include <cstddef>
#include <iterator>

namespace t3xfer {

// The number of the first signal that asked the run to stop; 0 while none did.
int StopSignal();

// Makes the signals ask the run to stop (StopSignal) for the lifetime of the run.
// Standard output or error going to a pipe whose reader has gone (`t3xfer convert ... |
// head -1`) stops the run as a signal does: the writes fail (EPIPE) instead of ending
// the process, the run ends after the client in progress and is recorded, and what it
// still writes to the pipe after the run fails the same way.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
  struct sigaction previous_[std::size(kSignals)]{};
};

}  // namespace t3xfer

#endif
