// Synthetic extraction files: each client block made of its kind's parts from random
// numbers of its own, the blocks written after the package's header line, in chunks when
// they go to a stream.
#include "Generator.h"

#include <cstddef>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "Block.h"
#include "ClientParts.h"
#include "Random.h"

namespace kxgen {

using namespace detail;

namespace {

// Both AppendBlock's bytes and ClientFields come from here, so the two agree on a client's texts.
// Each call starts a new Rng, which leaves no state carried from one client to the next.
Block MakeClient(const Options& options, int index) {
  Block c(options.package);
  const Kind kind = ClientKind(options.kind, index);
  // The index sits above bit 7, the resolved kind from bit 1 and the package in bit 0: index 2,
  // Odd, Quillan gives 512 + 4 + 1 = 517. No two clients of a file share a number.
  const uint64_t stream = (static_cast<uint64_t>(index) << 8) | (static_cast<uint64_t>(kind) << 1) |
                          (options.package == Package::Quillan ? 1u : 0u);
  Rng rng(Mix(options.seed) ^ Mix(stream ^ 0x6B78676E00000000ull));
  switch (kind) {
    case Kind::Full: FullClient(c, rng, index); break;
    case Kind::Odd:
      // In a mixed file the odd clients are 2, 5, 8, so index / 3 gives 0, 1, 2 and no damage is
      // skipped.
      OddClient(c, rng, index, options.kind == Kind::Mixed ? index / 3 : index);
      break;
    default: Trust(c, rng, index, false); break;
  }
  return c;
}

void AppendBlock(std::string& out, const Block& c, int index) {
  const std::vector<std::string>& ends = c.ends();
  // An empty ends() means LF everywhere; otherwise it must hold lines().size() + 2 entries, for
  // the start and end lines too.
  auto end = [&](size_t k) -> std::string_view {
    return ends.empty() ? std::string_view("\n") : std::string_view(ends[k]);
  };
  out += "#{/S";
  out += std::to_string(index + 1);
  out += end(0);
  const std::vector<std::string>& lines = c.lines();
  for (size_t k = 0; k < lines.size(); ++k) {
    out += lines[k];
    out += end(k + 1);
  }
  out += "####";
  out += end(lines.size() + 1);
}

}  // namespace

std::string SourceAccount(int index) {
  std::string digits = std::to_string(index + 1);
  // Pads only: an index + 1 of eight digits or more is kept whole, so accounts stay distinct.
  if (digits.size() < 7) digits.insert(0, 7 - digits.size(), '0');
  return "GEN" + digits;
}

Kind ClientKind(Kind kind, int index) {
  if (kind != Kind::Mixed) return kind;
  const Kind rotation[] = {Kind::Typical, Kind::Full, Kind::Odd};
  return rotation[index % 3];
}

std::string HeaderLine(Package package) { return SequenceOf(package).header; }

std::map<int, std::string> ClientFields(const Options& options, int index) {
  const Block c = MakeClient(options, index);
  std::map<int, std::string> fields;
  for (size_t k = 0; k < c.lines().size(); ++k) {
    if (!c.lines()[k].empty()) fields[static_cast<int>(c.FieldAt(k))] = c.lines()[k];
  }
  return fields;
}

namespace {

constexpr size_t kWriteChunk = size_t{1} << 20;

// The whole file into out, or through it into sink (when given) in chunks.
void Emit(const Options& options, std::string& out, std::ostream* sink) {
  out += HeaderLine(options.package);
  for (int index = 0; index < options.clients; ++index) {
    const size_t start = out.size();
    AppendBlock(out, MakeClient(options, index), index);
    if (options.cutLastBlock && index + 1 == options.clients) {
      // Cut somewhere after the first byte of the first data line and before the end line.
      const size_t body = out.find('\n', start) + 1;
      const size_t endLine = out.rfind("####");
      // The cut draws from a generator of its own, so the client's texts are the same with and
      // without it.
      Rng rng(Mix(options.seed) ^ Mix(static_cast<uint64_t>(index) ^ uint64_t{0x637574}));
      // With body 10 and endLine 15 the span is 4 and the cut falls on 11 to 14, so at least one
      // byte of the data lines stays.
      const size_t span = endLine > body + 1 ? endLine - body - 1 : 0;
      const size_t cut = body + 1 + (span > 0 ? static_cast<size_t>(rng.Next() % span) : 0);
      out.resize(cut < endLine ? cut : endLine);
    }
    // Tested only after a block is complete and perhaps cut, because the cut searches and shortens
    // the buffer. The buffer can thus exceed a chunk by nearly one block.
    if (sink != nullptr && out.size() >= kWriteChunk) {
      sink->write(out.data(), static_cast<std::streamsize>(out.size()));
      out.clear();
    }
  }
  if (sink != nullptr) {
    sink->write(out.data(), static_cast<std::streamsize>(out.size()));
    out.clear();
  }
}

}  // namespace

std::string Generate(const Options& options) {
  std::string out;
  Emit(options, out, nullptr);
  return out;
}

void Write(const Options& options, std::ostream& out) {
  std::string buffer;
  Emit(options, buffer, &out);
}

void Write(const Options& options, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) Write(options, out);
  // Closing flushes the last bytes, so the test after it also catches a late write failure, as
  // well as a failed open.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace kxgen
