// Progress display of a conversion on standard error: on a terminal one line redrawn in
// place, otherwise an occasional plain line (every tenth of the client blocks). The
// denominator is the number of client blocks the file holds; it grows when more blocks
// come than expected, so the percentage never passes 100, and the last line drawn shows
// the counts the summary gives. Other lines (the library's attributed warnings) are
// written through Line(), which clears the progress line first, so the two never mix.
#ifndef T3XFER_PROGRESS_H
#define T3XFER_PROGRESS_H

#include <chrono>
#include <cstdio>
#include <string>

namespace t3xfer {

class Progress {
 public:
  // expected: client blocks the extraction file holds (0 when unknown); enabled false
  // draws nothing at all; terminal: to is a terminal (redraw in place).
  Progress(int expected, bool enabled, bool terminal, std::FILE* to);
  // Counts one merged or one skipped client block and redraws when due.
  void Merged();
  void Skipped();
  // Counts a client block found already converted (shown once there is one).
  void AlreadyConverted();
  // Writes one line (without its line end) to out, on a line of its own: a progress
  // line drawn in place on the terminal is cleared first and drawn again after it.
  void Line(std::FILE* out, const std::string& text);
  // Ends the display. complete: the run read every block of the file, so the blocks done
  // are all there were; the last line drawn then shows them as the whole.
  void Finish(bool complete);

  int merged() const { return merged_; }
  int skipped() const { return skipped_; }
  int expected() const { return expected_; }

 private:
  void Update(bool force);
  void Draw();
  std::string Text() const;
  int Done() const { return merged_ + skipped_ + converted_; }
  int Step() const;

  int expected_;
  bool enabled_;
  bool terminal_;
  std::FILE* to_;
  int merged_ = 0;
  int skipped_ = 0;
  int converted_ = 0;
  int nextLine_;           // blocks done at which the next plain line is printed
  std::string lastPlain_;  // the last plain line printed
  std::chrono::steady_clock::time_point lastDraw_{};
  bool drawn_ = false;  // a line is drawn in place on the terminal
};

// The percentage of done out of total, 0 to 100 (0 when total is 0).
int Percent(int done, int total);

}  // namespace t3xfer

#endif
