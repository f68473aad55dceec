// kxw_accounts N: the account table's entries alone, fed as a run feeds them: N source
// accounts, each looked up (not found) and then added; then each looked up again, and N
// texts never added. Prints the time of each phase and the bytes this process wrote and
// read through the system while adding (the temporary files' traffic: nothing else is
// written), from /proc/self/io where the system has it.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "storage/AccountEntries.h"

namespace {

// A count of /proc/self/io ("wchar", "rchar"); -1 without it.
long long IoCount(const std::string& name) {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == name + ":") return value;
  return -1;
}

std::string Account(const char* prefix, int i) { return prefix + std::to_string(10000000 + i * 7); }

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 0;
  if (n <= 0) {
    std::fprintf(stderr, "usage: kxw_accounts N\n");
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  const auto us = [](Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
  };
  kx::AccountEntries entries;
  int32_t account = 0;
  int32_t stamp = 0;
  const long long written0 = IoCount("wchar");
  const long long read0 = IoCount("rchar");
  const auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) {
    const std::string text = Account("S", i);
    if (!entries.Find(text.c_str(), &account, &stamp)) entries.Add(text.c_str(), i + 1, i);
  }
  const auto t1 = Clock::now();
  const long long written = IoCount("wchar") - written0;
  const long long read = IoCount("rchar") - read0;
  long found = 0;
  for (int i = 0; i < n; ++i)
    found += entries.Find(Account("S", i).c_str(), &account, &stamp) ? 1 : 0;
  const auto t2 = Clock::now();
  long missed = 0;
  for (int i = 0; i < n; ++i)
    missed += entries.Find(Account("T", i).c_str(), &account, &stamp) ? 0 : 1;
  const auto t3 = Clock::now();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "accounts %d: adding %.2f us each, temporary files %.1f MB written, %.1f MB read, %zu runs\n",
      n,
      us(t1 - t0) / n,
      static_cast<double>(written) / 1e6,
      static_cast<double>(read) / 1e6,
      entries.Runs());
  std::printf(
      "lookups: held %.2f us each (%ld found), not held %.2f us each (%ld not found); peak memory %.1f MB\n",
      us(t2 - t1) / n,
      found,
      us(t3 - t2) / n,
      missed,
      static_cast<double>(usage.ru_maxrss) / 1024);
  return found == n && missed == n ? 0 : 1;
}
