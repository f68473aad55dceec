#include "conversion/StopSignals.h"

namespace t3xfer {
namespace {

volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void OnStopSignal(int signal) {
  if (g_stopSignal == 0) g_stopSignal = signal;
}

}  // namespace

int StopSignal() { return g_stopSignal; }

void StopSignals::Install(const int* signals, size_t count) {
  g_stopSignal = 0;
  for (size_t i = 0; i < count; ++i) {
    const int signal = signals[i];
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    // The next one of the same signal acts as usual; a write (or read) it interrupts goes
    // on, instead of failing with EINTR and losing its bytes.
    stop.sa_flags = SA_RESTART | (signal == SIGPIPE ? 0 : static_cast<int>(SA_RESETHAND));
    sigemptyset(&stop.sa_mask);
    sigaction(signal, &stop, &previous_[count_]);
    signals_[count_++] = signal;
  }
}

StopSignals::~StopSignals() {
  for (size_t i = 0; i < count_; ++i) {
    if (signals_[i] == SIGPIPE && g_stopSignal == SIGPIPE) {
      std::signal(SIGPIPE, SIG_IGN);
    } else {
      sigaction(signals_[i], &previous_[i], nullptr);
    }
  }
}

}  // namespace t3xfer
