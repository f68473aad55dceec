/*
 * Hands a message text to one process-wide sink, which starts as the platform's own output and can
 * be swapped at run time.
 */
#include "run/MessageBox.h"

#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kx {

namespace {

constexpr const char* kBoxTitle = "Kexmar";

void PlatformMessageBox(const char* text) {
#if defined(_WIN32)
  MessageBoxA(nullptr, text, kBoxTitle, MB_OK | MB_ICONERROR);
#else
  fprintf(stderr, "%s: %s\n", kBoxTitle, text);
#endif
}

// A function-local static is set up on first use, so the sink is ready whenever it is called.
MessageBoxSink& Sink() {
  static MessageBoxSink sink = PlatformMessageBox;
  return sink;
}

}  // namespace

void ShowMessageBox(const char* text) { Sink()(text); }

MessageBoxSink SetMessageBoxSink(MessageBoxSink sink) {
  const MessageBoxSink previous = Sink();
  // Null is never stored, so ShowMessageBox can call the sink unchecked.
  Sink() = sink != nullptr ? sink : PlatformMessageBox;
  return previous;
}

}  // namespace kx
