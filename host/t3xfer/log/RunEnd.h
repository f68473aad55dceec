// What became of a conversion run, as `runs` tells it, judged from its row of the
// conversion log, the blocks the log holds as not reached because the run stopped, and
// whether a conversion holds the database's writers' lock now.
#ifndef T3XFER_RUNEND_H
#define T3XFER_RUNEND_H

#include <cstdint>

#include "kxwflat/ConversionLog.h"

namespace t3xfer {

enum class RunEnd {
  Finished,    // the conversion went through the file (or up to --max-clients)
  Stopped,     // stopped before the end of the file: by a signal (or a database that took
               // no more), after the client in progress or before the first
  Failed,      // the conversion returned a failure (the file or the keyword file refused)
  InProgress,  // no end recorded, and a conversion writes the database now
  Killed,      // no end recorded, and none writes it: killed, crashed or lost
  Undone,      // its clients were removed again
};

// latest: the run is the last one the log holds (the only one that can be in progress);
// converting: a conversion holds the writers' lock; notReached: its blocks recorded as not
// reached because the run stopped.
RunEnd EndOf(const kxwflat::LoggedRun& run, bool latest, bool converting, int64_t notReached);

// The end as `runs --json` names it: "finished", "stopped", "failed", "in_progress",
// "killed", "undone".
const char* RunEndWord(RunEnd end);

}  // namespace t3xfer

#endif
