// kxw_generate: writes a synthetic extraction file.
//   kxw_generate --package fernwick|quillan [--kind typical|full|odd|mixed] [--clients N]
//                [--seed S] [--cut-last] OUT
// OUT '-' writes to standard output. Exit status 0 on success, 2 on a usage error, 1 when
// the file cannot be written.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "Generator.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr const char* kUsage =
    "usage: kxw_generate --package fernwick|quillan [--kind typical|full|odd|mixed]\n"
    "                    [--clients N] [--seed S] [--cut-last] OUT\n"
    "Writes a synthetic extraction file (OUT '-' = standard output). Defaults: kind typical,\n"
    "100 clients, seed 1. --cut-last cuts the last client block short.\n";

// Returns the exit status for a usage error, so main can pass it straight on. The text goes to
// stderr because stdout may be carrying the generated bytes.
int Usage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "kxw_generate: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 2;
}

template <typename T>
struct Named {
  const char* name;
  T value;
};
constexpr Named<kxgen::Package> kPackages[] = {{"fernwick", kxgen::Package::Fernwick},
                                               {"quillan", kxgen::Package::Quillan}};
constexpr Named<kxgen::Kind> kKinds[] = {{"typical", kxgen::Kind::Typical},
                                         {"full", kxgen::Kind::Full},
                                         {"odd", kxgen::Kind::Odd},
                                         {"mixed", kxgen::Kind::Mixed}};

// The match is exact and case-sensitive, and *value is written only on a match. A null text, which
// main passes when an option is the last argument, counts as no match.
template <typename T, size_t N>
bool Lookup(const Named<T> (&table)[N], const char* text, T* value) {
  if (text == nullptr) return false;
  for (const Named<T>& entry : table) {
    if (std::strcmp(entry.name, text) == 0) {
      *value = entry.value;
      return true;
    }
  }
  return false;
}

bool ParseNumber(const char* text, unsigned long long max, unsigned long long* value) {
  // strtoull itself skips leading blanks and accepts a sign, turning "-1" into
  // 18446744073709551615, so the first character must be a digit.
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success; a value left from an earlier
  // call would reject a good number.
  errno = 0;
  const unsigned long long parsed = std::strtoull(text, &end, 10);
  // With "12x" parsing stops at the x, so *end is not the terminator and the whole text is
  // refused.
  if (errno != 0 || *end != '\0' || parsed > max) return false;
  *value = parsed;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The package here only fills the field; havePackage records whether the command line chose one.
  kxgen::Options options{kxgen::Package::Fernwick};
  bool havePackage = false;
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    // Arguments are handled in order, so help ends the run with status 0 unless an earlier
    // argument was already refused.
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--package") {
      if (!Lookup(kPackages, value, &options.package))
        return Usage("--package needs fernwick or quillan");
      havePackage = true;
      // Steps over the value just used, which would otherwise be taken as the output name.
      ++i;
    } else if (arg == "--kind") {
      if (!Lookup(kKinds, value, &options.kind))
        return Usage("--kind needs typical, full, odd or mixed");
      ++i;
    } else if (arg == "--clients") {
      unsigned long long n = 0;
      // The upper limit also keeps the cast to int below lossless.
      if (!ParseNumber(value, 10000000ull, &n))
        return Usage("--clients needs a number from 0 to 10000000");
      options.clients = static_cast<int>(n);
      ++i;
    } else if (arg == "--seed") {
      unsigned long long s = 0;
      if (!ParseNumber(value, ~0ull, &s)) return Usage("--seed needs a non-negative number");
      options.seed = s;
      ++i;
    } else if (arg == "--cut-last") {
      options.cutLastBlock = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else if (out == nullptr) {
      // Points into argv, which outlives the loop; arg is gone after this pass.
      out = argv[i];
    } else {
      return Usage("more than one output");
    }
  }
  if (!havePackage) return Usage("--package is required");
  if (out == nullptr) return Usage("no output given");
  try {
    if (std::strcmp(out, "-") == 0) {
#ifdef _WIN32
      _setmode(_fileno(stdout), _O_BINARY);  // the bytes as generated, no CR added
#endif
      kxgen::Write(options, std::cout);
      // A failed write of buffered bytes may show only at the flush, so the stream is tested after
      // it.
      std::cout.flush();
      if (!std::cout) {
        std::fprintf(stderr, "kxw_generate: cannot write to standard output\n");
        return 1;
      }
    } else {
      kxgen::Write(options, out);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kxw_generate: %s\n", e.what());
    return 1;
  }
  return 0;
}
