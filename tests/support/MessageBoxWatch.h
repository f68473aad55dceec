// Watches the message boxes that the library shows, as the host's user would see them,
// without a window staying open: on Windows the real box, caught on the calling thread
// by a window hook and closed with OK; elsewhere the "title: text" lines the library
// writes to standard error in place of a box, captured on the descriptor. Wine without
// a display creates windows only with its null graphics driver (.ci/windows sets it in
// its prefix); without one, no box is shown and the watch sees none.
#ifndef KX_TESTS_MESSAGEBOXWATCH_H
#define KX_TESTS_MESSAGEBOXWATCH_H

#include <memory>
#include <string>
#include <vector>

#include "CapturedOutput.h"

namespace kxtest {

// One watch at a time, on the thread that shows the boxes.
class MessageBoxWatch {
 public:
  MessageBoxWatch();
  ~MessageBoxWatch();
  MessageBoxWatch(const MessageBoxWatch&) = delete;
  MessageBoxWatch& operator=(const MessageBoxWatch&) = delete;
  // Ends the watch and returns every box shown during it, one "title: text" a box.
  std::vector<std::string> Stop();

 private:
  bool watching_ = false;
  std::vector<std::string> shown_;
  std::unique_ptr<CapturedOutput> errors_;  // elsewhere than on Windows
};

}  // namespace kxtest

#endif
