#include "log/RunEnd.h"

namespace t3xfer {

RunEnd EndOf(const kxwflat::LoggedRun& run, bool latest, bool converting, int64_t notReached) {
  if (run.undone) return RunEnd::Undone;
  // One conversion writes a database at a time, and it is the last run to have started.
  if (!run.finished) return latest && converting ? RunEnd::InProgress : RunEnd::Killed;
  if (run.result && *run.result != 0) return RunEnd::Failed;
  // An end without a result: stopped while it started up, before the conversion began.
  if (!run.result || notReached > 0) return RunEnd::Stopped;
  return RunEnd::Finished;
}

const char* RunEndWord(RunEnd end) {
  switch (end) {
    case RunEnd::Finished: return "finished";
    case RunEnd::Stopped: return "stopped";
    case RunEnd::Failed: return "failed";
    case RunEnd::InProgress: return "in_progress";
    case RunEnd::Killed: return "killed";
    case RunEnd::Undone: return "undone";
  }
  return "finished";
}

}  // namespace t3xfer
