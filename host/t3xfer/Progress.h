// Progress display of a conversion on standard error: on a terminal one line redrawn in
// place, otherwise an occasional plain line (every tenth of the expected clients).
#ifndef T3XFER_PROGRESS_H
#define T3XFER_PROGRESS_H

#include <chrono>
#include <cstdio>

namespace t3xfer {

class Progress {
 public:
  // expected: clients the extraction file holds (0 when unknown); enabled false draws
  // nothing at all.
  Progress(int expected, bool enabled, bool terminal, std::FILE* to);
  // Counts one merged or one skipped client and redraws when due.
  void Merged();
  void Skipped();
  // Ends the display (the final redraw and the line end on a terminal).
  void Finish();

  int merged() const { return merged_; }
  int skipped() const { return skipped_; }

 private:
  void Update(bool force);
  int Done() const { return merged_ + skipped_; }

  int expected_;
  bool enabled_;
  bool terminal_;
  std::FILE* to_;
  int merged_ = 0;
  int skipped_ = 0;
  int nextLine_;  // clients done at which the next plain line is printed
  std::chrono::steady_clock::time_point lastDraw_{};
  bool drawn_ = false;
};

}  // namespace t3xfer

#endif
