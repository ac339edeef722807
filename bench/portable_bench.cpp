// Speed of the portable backend: the run of BM_AdvanceUntil on the portable
// number type (bench/portable-ratio prints both side by side). This file and
// a second copy of the core are compiled with the portable backend in their
// own namespace, so that both backends run in one program.
#include <benchmark/benchmark.h>

#include <optional>

#include "bench/fixed_system.h"
#include "simulation/stepping.h"

namespace {

void BM_AdvanceUntilPortable(benchmark::State& state) {
  const quorvane::BodySystem start = quorvane::bench::FixedSystem();
  const quorvane::Extended constant = quorvane::bench::FixedConstant();
  for (auto _ : state) {
    quorvane::BodySystem system = start;
    benchmark::DoNotOptimize(
        quorvane::AdvanceUntil(system, constant, quorvane::bench::kFixedEndTime));
    benchmark::DoNotOptimize(system);
  }
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 10000,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AdvanceUntilPortable)->Unit(benchmark::kMicrosecond);

}  // namespace
