/*
 * Sends the library's messages to the living capture: the sink is a static function with no object
 * argument, so it finds its target through g_current.
 */
#include "CapturedDiagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace kxtest {

namespace {

CapturedDiagnostics* g_current = nullptr;

}  // namespace

CapturedDiagnostics::CapturedDiagnostics() {
  if (g_current != nullptr) {
    std::fputs("CapturedDiagnostics: a capture is already in place\n", stderr);
    std::abort();
  }
  // Set before the sink is installed, so Collect has a target from the first message.
  g_current = this;
  previous_ = kx::SetDiagnosticSink(&CapturedDiagnostics::Collect);
}

CapturedDiagnostics::~CapturedDiagnostics() {
  kx::SetDiagnosticSink(previous_);
  g_current = nullptr;
}

std::string CapturedDiagnostics::Take() { return std::exchange(text_, std::string()); }

void CapturedDiagnostics::Collect(const char* text) {
  if (g_current != nullptr) g_current->text_ += text;
}

}  // namespace kxtest
