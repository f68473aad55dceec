// The signals that ask a long command (convert, check) to stop after the client in
// progress, so that no client is left half stored and what the command tells is whole;
// a second signal of the same kind ends the program as usual (a closed pipe excepted:
// every write to it would send one).
#ifndef T3XFER_STOPSIGNALS_H
#define T3XFER_STOPSIGNALS_H

#include <signal.h>

#include <csignal>
#include <cstddef>

namespace t3xfer {

// The number of the first signal that asked the command to stop since the last
// StopSignals was made; 0 while none did.
int StopSignal();

// Makes the signals given ask the command to stop (StopSignal) for the lifetime of the
// object, and puts the earlier handlers back at its end. By default Ctrl-C, termination,
// hang-up and a write to a closed pipe: standard output or error going to a pipe whose
// reader has gone (`t3xfer convert ... | head -1`) stops the command as a signal does:
// the writes fail (EPIPE) instead of ending the process, the command ends after the
// client in progress, and what it still writes to the pipe afterwards fails the same way.
// A command that stores nothing may stop on Ctrl-C alone ({SIGINT}) and leave the others
// their usual end. A system call a signal interrupts is restarted: a write to a slow
// reader is not lost to the stop it asks for.
class StopSignals {
 public:
  StopSignals() : StopSignals({SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {}
  template <size_t N>
  explicit StopSignals(const int (&signals)[N]) {
    static_assert(N <= kMostSignals, "more signals than StopSignals keeps handlers for");
    Install(signals, N);
  }
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  static constexpr size_t kMostSignals = 4;
  void Install(const int* signals, size_t count);
  int signals_[kMostSignals]{};
  struct sigaction previous_[kMostSignals] {};
  size_t count_ = 0;
};

}  // namespace t3xfer

#endif
