// What the process writes to one of its file descriptors (1, standard output; 2, standard
// error) while a capture lives: the descriptor is pointed at a file of a temporary folder
// and put back when the capture stops. Catches what any code of the process writes there,
// the shared library's copy of the C runtime included (the same runtime in every module),
// for tests that reach the library only through its exports. POSIX and the Windows C
// runtime alike.
#ifndef KX_TESTS_CAPTUREDOUTPUT_H
#define KX_TESTS_CAPTUREDOUTPUT_H

#include <cstdio>
#include <string>

#include "TempDir.h"

namespace kxtest {

constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// One capture of a descriptor at a time. The C streams are flushed when it starts and
// when it stops, so that what was written before or after does not land in it.
class CapturedOutput {
 public:
  explicit CapturedOutput(int descriptor);
  ~CapturedOutput();
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  // Ends the capture (once; later calls give the same text) and returns what was
  // written, line ends as "\n".
  std::string Stop();

 private:
  int descriptor_;
  int saved_ = -1;  // the descriptor's own target, put back by Stop
  TempDir dir_;
  std::FILE* file_ = nullptr;
  std::string text_;
};

}  // namespace kxtest

#endif
