// A whole conversion through the public entry point into a fresh host database: reading,
// mapping, serialising and storing, as the host command runs it.
#include <benchmark/benchmark.h>

#include <kxwflat/kxwflat.h>

#include <string>

#include "BenchInput.h"
#include "kxwxfrt3/kxwxfrt3.h"

namespace {

constexpr int kClients = 200;

// Converts the file into a new database; returns the merged count or -1.
int ConvertInto(const std::string& extract, const std::string& db) {
  CKxDb directory(db.c_str());
  if (!directory.Ok()) return -1;
  KxHostScope host(directory);
  std::string keywords = KXW_SAMPLE_KEYWORDS;
  int result = Xfer_T3(0, extract.c_str(), keywords.data(), "", "", 0, 2024, 0, 0, 0, 1, kClients);
  return result == 0 ? XferT3_GetNumberMerged() : -1;
}

void Convert(benchmark::State& state, const std::string& sample) {
  const std::string extract = RepeatedSample(sample, kClients);
  for (auto _ : state) {
    state.PauseTiming();
    const std::string db = FreshDatabasePath();
    state.ResumeTiming();
    if (ConvertInto(extract, db) != kClients) {
      state.SkipWithError("conversion did not merge every client");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kClients);
}

void BM_ConvertFernwick(benchmark::State& state) { Convert(state, "fernwick"); }
void BM_ConvertQuillan(benchmark::State& state) { Convert(state, "quillan"); }

}  // namespace

BENCHMARK(BM_ConvertFernwick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertQuillan)->Unit(benchmark::kMillisecond);
