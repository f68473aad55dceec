// The message sink: formatting, and the default that writes to standard output.
#include "base/Diagnostics.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

namespace kx {

namespace {

void WriteToStandardOutput(const char* text) { std::fputs(text, stdout); }

std::atomic<DiagnosticSink> g_sink{WriteToStandardOutput};

// Messages this long or shorter are formatted without allocating (the message of an
// allocation that failed among them).
constexpr int kShortMessage = 512;

}  // namespace

void Diagnostic(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  char text[kShortMessage];
  const int length = std::vsnprintf(text, sizeof text, format, args);
  const DiagnosticSink sink = g_sink.load();
  if (length >= static_cast<int>(sizeof text)) {
    const std::size_t size = static_cast<std::size_t>(length) + 1;
    std::unique_ptr<char[]> whole(new (std::nothrow) char[size]);
    if (whole) {
      std::vsnprintf(whole.get(), size, format, again);
      sink(whole.get());
    } else {
      sink(text);  // cut, rather than lost
    }
  } else if (length >= 0) {
    sink(text);
  }
  va_end(again);
  va_end(args);
}

void PrintError(const char* text) { Diagnostic("\nERROR %s \n", text); }

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink) {
  return g_sink.exchange(sink != nullptr ? sink : WriteToStandardOutput);
}

}  // namespace kx
