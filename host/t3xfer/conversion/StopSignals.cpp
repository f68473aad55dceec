#include "conversion/StopSignals.h"

namespace t3xfer {
namespace {

volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void OnStopSignal(int signal) {
  if (g_stopSignal == 0) g_stopSignal = signal;
}

}  // namespace

int StopSignal() { return g_stopSignal; }

StopSignals::StopSignals() {
  g_stopSignal = 0;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    // The next one of the same signal acts as usual.
    stop.sa_flags = kSignals[i] == SIGPIPE ? 0 : static_cast<int>(SA_RESETHAND);
    sigemptyset(&stop.sa_mask);
    sigaction(kSignals[i], &stop, &previous_[i]);
  }
}

StopSignals::~StopSignals() {
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i] == SIGPIPE && g_stopSignal == SIGPIPE) {
      std::signal(SIGPIPE, SIG_IGN);
    } else {
      sigaction(kSignals[i], &previous_[i], nullptr);
    }
  }
}

}  // namespace t3xfer
