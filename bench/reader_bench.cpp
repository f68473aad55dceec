// Reading client blocks and every field of them through the converter's hook: the work
// the mapping puts on the reader for each client.
#include <benchmark/benchmark.h>

#include "BenchInput.h"
#include "converters/PackageConverters.h"
#include "extract/FieldAccess.h"
#include "extract/Reader.h"

using namespace kx;

namespace {

constexpr int kClients = 500;

// The repeated file is made before the timed loop, so writing it is not measured, while opening
// and closing it on each pass are.
void ReadEveryField(benchmark::State& state, const std::string& sample) {
  const std::string path = RepeatedSample(sample, kClients);
  char text[256];
  for (auto _ : state) {
    // LoadClient moves on through the file until no block is left, so each pass has to open it
    // anew to read the blocks again.
    if (XferLdr(path.c_str(), PackageConverters()) != kXferLdrOpened) {
      state.SkipWithError("sample does not open");
      break;
    }
    int blocks = 0;
    while (LoadClient()) {
      ++blocks;
      // Asks for each number without checking FieldLineNo first: 500 blocks make 500 * 1447 =
      // 723,500 calls a pass.
      for (int field = 1; field <= 1447; ++field) benchmark::DoNotOptimize(GetField(field, text));
    }
    CloseXfer();
    benchmark::DoNotOptimize(blocks);
  }
  state.SetItemsProcessed(state.iterations() * kClients);
}

void BM_ReadFernwickClients(benchmark::State& state) { ReadEveryField(state, "fernwick"); }
void BM_ReadQuillanClients(benchmark::State& state) { ReadEveryField(state, "quillan"); }

void BM_CountClients(benchmark::State& state) {
  const std::string path = RepeatedSample("fernwick", kClients);
  // Works from the path alone, with no XferLdr before it and no CloseXfer after.
  for (auto _ : state) benchmark::DoNotOptimize(CountClientMarkers(path.c_str()));
  state.SetItemsProcessed(state.iterations() * kClients);
}

}  // namespace

BENCHMARK(BM_ReadFernwickClients)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadQuillanClients)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountClients)->Unit(benchmark::kMillisecond);
