// What the run's tests read of the process-wide run state beyond what the exports tell:
// not part of the run's interface, and included by tests only.
#ifndef KX_RUN_RUNTESTSEAM_H
#define KX_RUN_RUNTESTSEAM_H

namespace kx {

// The hostYear of the current or last run.
int RunHostYear();

}  // namespace kx

#endif
