// The message sink: formatting, and the default that writes to standard output.
#include "base/Diagnostics.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace kx {

namespace {

void WriteToStandardOutput(const char* text) { std::fputs(text, stdout); }

std::atomic<DiagnosticSink> g_sink{WriteToStandardOutput};

// The hold of the calling thread; a build whose runs use one thread only has one hold.
#if defined(KXW_RUN_ONE_THREAD)
HeldDiagnostics* t_held = nullptr;
#else
thread_local HeldDiagnostics* t_held = nullptr;
#endif

// The message to the calling thread's hold, else to the sink.
void Deliver(DiagnosticSink sink, const char* text) {
  if (t_held != nullptr)
    t_held->Add(text);
  else
    sink(text);
}

// Messages this long or shorter are formatted without allocating (the message of an
// allocation that failed among them).
constexpr int kShortMessage = 512;

// Messages a hold has room for from the start (a client's are mostly none or a few).
constexpr std::size_t kHeldMessages = 16;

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
      Deliver(sink, whole.get());
    } else {
      Deliver(sink, text);  // cut, rather than lost
    }
  } else if (length >= 0) {
    Deliver(sink, text);
  }
  va_end(again);
  va_end(args);
}

void PrintError(const char* text) { Diagnostic("\nERROR %s \n", text); }

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink) {
  return g_sink.exchange(sink != nullptr ? sink : WriteToStandardOutput);
}

HeldDiagnostics::HeldDiagnostics() {
  text_.reserve(kSpillSize);
  ends_.reserve(kHeldMessages);
}

void HeldDiagnostics::Add(const char* text) noexcept {
  if (spilled_ == 0) {
    const std::size_t length = text_.size();
    try {
      text_.append(text).push_back('\0');
      ends_.push_back(text_.size());
      return;
    } catch (...) {
      text_.resize(length);
    }
  }
  Spill(text);
}

void HeldDiagnostics::Spill(const char* text) noexcept {
  if (spilled_ + 1 >= kSpillSize) return;
  const std::size_t length = std::min(std::strlen(text), kSpillSize - spilled_ - 1);
  std::memcpy(spill_.data() + spilled_, text, length);
  spill_[spilled_ + length] = '\0';
  spilled_ += length + 1;
}

void HeldDiagnostics::Release() {
  const DiagnosticSink sink = g_sink.load();
  std::size_t start = 0;
  for (const std::size_t end : ends_) {
    sink(text_.data() + start);
    start = end;
  }
  for (std::size_t at = 0; at < spilled_; at += std::strlen(spill_.data() + at) + 1)
    sink(spill_.data() + at);
  Clear();
}

void HeldDiagnostics::Clear() noexcept {
  text_.clear();
  ends_.clear();
  spilled_ = 0;
}

HoldDiagnostics::HoldDiagnostics(HeldDiagnostics* held) : previous_(t_held) { t_held = held; }

HoldDiagnostics::~HoldDiagnostics() { t_held = previous_; }

}  // namespace kx
