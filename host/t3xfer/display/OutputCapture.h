// Capture of the conversion library's standard output. The library prints its diagnostics
// with printf on the process's standard output; while a capture runs, file descriptor 1
// points at an unlinked temporary file, and the host takes the lines printed so far at
// each client boundary of the callback, so that every line can be told to the client
// block it belongs to. The host's own output goes to Out(), the standard output as it was
// before the capture. convert and check both use it.
//
// The temporary file is made in the temporary folder (TemporaryFiles.h). When a write
// into it fails (a full folder), the lines it held are lost: the next TakeLines (or Stop)
// says so (LinesLost), the failure is noted as a temporary-file failure, and the
// standard output's error indicator, which the failed write set, is cleared again.
#ifndef T3XFER_OUTPUTCAPTURE_H
#define T3XFER_OUTPUTCAPTURE_H

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace t3xfer {

class OutputCapture {
 public:
  OutputCapture() = default;
  ~OutputCapture();  // stops a capture still running; its lines are dropped
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  // Flushes standard output and points it at the capture; false with *error set when
  // the capture cannot be set up (standard output is then left as it was).
  bool Start(std::string* error /* OUT */);
  // The complete lines printed since the last call, without their line ends and without
  // the blank lines the library frames some warnings with; a line not yet ended is kept
  // for the next call. Flushes the standard output's buffer first.
  std::vector<std::string> TakeLines();
  // True when lines printed before the last TakeLines or Stop could not be captured.
  bool LinesLost() const { return lost_; }
  // Restores the standard output and gives the lines not taken yet (as TakeLines), a last
  // line without its line end included.
  std::vector<std::string> Stop();

  bool Running() const { return captureFd_ >= 0; }
  // The standard output as it was before Start: where the host writes while the capture
  // runs (standard output itself when no capture runs). Valid until Stop.
  std::FILE* Out() const { return out_ != nullptr ? out_ : stdout; }
  // True when a write to Out() failed while the capture ran (a full disk, a closed pipe).
  bool OutFailed() const { return outFailed_; }

 private:
  void ReadCaptured();

  int captureFd_ = -1;        // the temporary file; descriptor 1 shares its offset
  int savedFd_ = -1;          // the standard output before Start
  std::FILE* out_ = nullptr;  // a stream on a copy of savedFd_
  bool outFailed_ = false;
  bool lost_ = false;    // lines of the last take were lost
  off_t consumed_ = 0;   // bytes of the temporary file already read
  std::string pending_;  // captured bytes after the last complete line
};

// Takes the complete non-blank lines off the front of *text (without their '\n'); the
// bytes after the last '\n' stay in *text.
std::vector<std::string> TakeCompleteLines(std::string* text /* IN/OUT */);

}  // namespace t3xfer

#endif
