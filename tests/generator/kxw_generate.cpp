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
#include <string>

#include "Generator.h"

namespace {

constexpr const char* kUsage =
    "usage: kxw_generate --package fernwick|quillan [--kind typical|full|odd|mixed]\n"
    "                    [--clients N] [--seed S] [--cut-last] OUT\n"
    "Writes a synthetic extraction file (OUT '-' = standard output). Defaults: kind typical,\n"
    "100 clients, seed 1. --cut-last cuts the last client block short.\n";

int Usage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "kxw_generate: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 2;
}

bool ParseNumber(const char* text, unsigned long long max, unsigned long long* value) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long parsed = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || parsed > max) return false;
  *value = parsed;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  kxgen::Options options{kxgen::Package::Fernwick};
  bool havePackage = false;
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--package") {
      if (value == nullptr) return Usage("--package needs a value");
      const std::string v = value;
      if (v == "fernwick") options.package = kxgen::Package::Fernwick;
      else if (v == "quillan") options.package = kxgen::Package::Quillan;
      else return Usage("unknown package");
      havePackage = true;
      ++i;
    } else if (arg == "--kind") {
      if (value == nullptr) return Usage("--kind needs a value");
      const std::string v = value;
      if (v == "typical") options.kind = kxgen::Kind::Typical;
      else if (v == "full") options.kind = kxgen::Kind::Full;
      else if (v == "odd") options.kind = kxgen::Kind::Odd;
      else if (v == "mixed") options.kind = kxgen::Kind::Mixed;
      else return Usage("unknown kind");
      ++i;
    } else if (arg == "--clients") {
      unsigned long long n = 0;
      if (!ParseNumber(value, 10000000ull, &n)) return Usage("--clients needs a number from 0 to 10000000");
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
      out = argv[i];
    } else {
      return Usage("more than one output");
    }
  }
  if (!havePackage) return Usage("--package is required");
  if (out == nullptr) return Usage("no output given");
  try {
    if (std::strcmp(out, "-") == 0) {
      const std::string bytes = kxgen::Generate(options);
      if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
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
