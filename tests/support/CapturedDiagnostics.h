// The library's messages collected while a capture lives: a sink of its own is put in
// place of the current one (base/Diagnostics) and the replaced one is put back at the end.
// For tests that link the library's parts; the shared library's own sink is out of reach
// (it exports only its four functions), so tests through the exports use CapturedOutput.
#ifndef KX_TESTS_CAPTUREDDIAGNOSTICS_H
#define KX_TESTS_CAPTUREDDIAGNOSTICS_H

#include <string>

#include "base/Diagnostics.h"

namespace kxtest {

// One capture at a time (the sink is process-wide); a second one while the first
// lives is an error of the test and aborts it.
class CapturedDiagnostics {
 public:
  CapturedDiagnostics();
  ~CapturedDiagnostics();
  CapturedDiagnostics(const CapturedDiagnostics&) = delete;
  CapturedDiagnostics& operator=(const CapturedDiagnostics&) = delete;

  // Every message so far, in order, as one text.
  const std::string& Text() const { return text_; }
  // The same, and the collection starts empty again.
  std::string Take();

 private:
  static void Collect(const char* text);

  std::string text_;
  kx::DiagnosticSink previous_;
};

}  // namespace kxtest

#endif
