// MD5 throughput over a buffer the size of a large layer block.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/common/md5/md5.h"

static void BM_MD5(benchmark::State& state) {
  std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x5a);
  uint8_t digest[16];
  for (auto _ : state) {
    MD5Digest(data.data(), static_cast<uint32_t>(data.size()), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MD5)->Arg(64)->Arg(1 << 20);

BENCHMARK_MAIN();
