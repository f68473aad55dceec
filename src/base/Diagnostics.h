// The one sink of the library's messages. Every diagnostic (a file that cannot be
// opened, a block cut to fit, a pool out of memory, a keyword not in the table) is
// formatted as printf formats it and handed to the sink, which by default writes it to
// standard output unchanged. A test may put a sink of its own in place to read the
// messages; the sink is process-wide, like the reader's state.
//
// A thread may hold its messages back instead (HoldDiagnostics): the run reads and maps a
// client ahead on a thread of its own and has that client's messages printed later, in
// the order and at the place a run on one thread would have printed them.
#ifndef KX_BASE_DIAGNOSTICS_H
#define KX_BASE_DIAGNOSTICS_H

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace kx {

// Receives one whole message, its line ends included.
using DiagnosticSink = void (*)(const char* text);

// Formats the message as printf does and hands it to the current sink.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void Diagnostic(const char* format, ...);

// Prints the text as an error line: "\nERROR text \n".
void PrintError(const char* text);

// Puts sink in place of the current one (null: the default, standard output) and
// returns the one it replaces.
DiagnosticSink SetDiagnosticSink(DiagnosticSink sink);

// Messages held back, in the order they were made, each kept whole. Made with room for
// the messages of a client and keeps it when cleared, so that holding seldom allocates.
class HeldDiagnostics {
 public:
  HeldDiagnostics();
  // Keeps a copy of text. When memory for it runs out (the messages of a memory shortage
  // come then), it and every message after it go to a fixed room of kSpillSize bytes
  // instead, cut to fit, so that they are still told, in their order.
  void Add(const char* text) noexcept;
  // Hands every held message to the current sink, in order, and holds none afterwards.
  void Release();
  void Clear() noexcept;
  bool Empty() const { return ends_.empty() && spilled_ == 0; }

  static constexpr std::size_t kSpillSize = 1024;

 private:
  // Keeps text in the fixed room, cut to what is left of it.
  void Spill(const char* text) noexcept;

  std::string text_;               // the messages one after the other, each with its terminator
  std::vector<std::size_t> ends_;  // where each message ends in text_
  std::array<char, kSpillSize> spill_{};  // messages after text_ could not grow, terminated
  std::size_t spilled_ = 0;               // bytes of spill_ in use
};

// While it lives, the messages of the thread that made it go to held instead of the
// sink; the hold it replaced comes back when it ends.
class HoldDiagnostics {
 public:
  explicit HoldDiagnostics(HeldDiagnostics* held);
  ~HoldDiagnostics();
  HoldDiagnostics(const HoldDiagnostics&) = delete;
  HoldDiagnostics& operator=(const HoldDiagnostics&) = delete;

 private:
  HeldDiagnostics* previous_;
};

}  // namespace kx

#endif
