// The one sink of the library's messages. Every diagnostic (a file that cannot be
// opened, a block cut to fit, a pool out of memory, a keyword not in the table) is
// formatted as printf formats it and handed to the sink, which by default writes it to
// standard output unchanged. A test may put a sink of its own in place to read the
// messages; the sink is process-wide, like the reader's state.
#ifndef KX_BASE_DIAGNOSTICS_H
#define KX_BASE_DIAGNOSTICS_H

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

}  // namespace kx

#endif
