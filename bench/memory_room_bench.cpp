// A reading of the room the process has (core/memory_left.hpp), as a call makes it once it has
// taken 512 KiB and then each 4 MiB, and the light calls between readings.
//
//   build/bench/bench_memory_room --benchmark_repetitions=5
//
// Run it in a memory cgroup (v1 or v2) to time what a reading costs there: each limit adds files.
#include <benchmark/benchmark.h>

#include "core/memory_left.hpp"
#include "core/memory_room.hpp"

namespace {

using namespace vornik;

void BM_Reading(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(memory::memory_left());
}
BENCHMARK(BM_Reading);

// A call that takes 64 KiB: readings come once a few MiB are taken in all.
void BM_LightCall(benchmark::State& state) {
  for (auto _ : state) {
    memory::call_starts();
    benchmark::DoNotOptimize(memory::take(64 << 10));
  }
  state.counters["readings"] = benchmark::Counter(static_cast<double>(memory::readings_made()));
}
BENCHMARK(BM_LightCall);

}  // namespace
