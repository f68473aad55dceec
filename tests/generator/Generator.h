// Synthetic extraction files of both source packages, for the tests, the fuzz seed
// corpora and the benchmarks. The output is a pure function of the options: the same
// options give the same bytes on every platform (own PRNG, integer arithmetic only, no
// iteration over unordered containers, no formatting of computed real numbers).
//
// Each client depends only on the package, the seed, its kind and its place in the file,
// so a file of N clients begins with the same blocks as a file of N + M clients (except
// that a cut-short last block is cut). The lines of a block follow the package's field
// sequence as the converters hold it; values are in the forms the source packages write,
// before any converter rewrite.
#ifndef KX_TESTS_GENERATOR_GENERATOR_H
#define KX_TESTS_GENERATOR_GENERATOR_H

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

namespace kxgen {

enum class Package { Fernwick, Quillan };
// Typical: a realistic trust with a few beneficiaries and incomes, most fields empty.
// Full: every line of the sequence holds a value (large client images).
// Odd: what a faulty extraction utility or a damaged file holds, one damage a client in
//   rotation: empty name, no source account, masked or zero year, very long lines,
//   Windows-1252 accents, a duplicate source account, mixed line ends (CR LF, LF CR,
//   CR NUL), a blank block, unreadable amounts, masks and markup, unknown codes. Each is
//   still a whole block of the sequence's lines.
// Mixed: typical, full and odd clients in rotation.
enum class Kind { Typical, Full, Odd, Mixed };

struct Options {
  Package package;
  Kind kind = Kind::Typical;
  int clients = 100;
  uint64_t seed = 1;
  // The last block stops part-way through its lines, without its end line, as in a file
  // whose writing was interrupted.
  bool cutLastBlock = false;
};

// The whole extraction file: header line, then one block per client.
std::string Generate(const Options& options);
// Generate, written to path (binary) a block at a time, so that files larger than memory
// can be made. Throws std::runtime_error when it cannot be written.
void Write(const Options& options, const std::string& path);
// The same bytes to an open stream (binary mode); the caller checks the stream's state.
void Write(const Options& options, std::ostream& out);
// The header line of the package, with its line end.
std::string HeaderLine(Package package);

// The kind that client `index` (0-based) of a file of this kind gets: Mixed rotates
// Typical, Full, Odd; the other kinds give themselves.
Kind ClientKind(Kind kind, int index);
// The field texts that client `index` of the file holds, by field number, as written on
// its lines (empty fields left out). Line ends and other damage an odd client gets on the
// way to bytes are not shown here.
std::map<int, std::string> ClientFields(const Options& options, int index);
// The source account (field 1028) given to client `index`: "GEN" and seven digits of
// index + 1. Odd clients may carry another one or none.
std::string SourceAccount(int index);

}  // namespace kxgen

#endif
