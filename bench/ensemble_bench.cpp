// Throughput of ensembles: runs per second with one job and with two.
#include <benchmark/benchmark.h>

#include "runs/ensemble.h"
#include "simulation/start_run.h"

namespace {

// Each iteration does this many runs, and the counter multiplies iterations by it: 50 iterations a
// second shows as 1,200 runs/s.
constexpr std::uint32_t kRunsPerIteration = 24;

void BM_Ensemble(benchmark::State& state) {
  quorvane::runs::EnsembleSettings settings;
  settings.constant = *quorvane::AdmitConstant(u"9.8");
  settings.end_time = 10;
  settings.first_seed = 1000;
  settings.runs = kRunsPerIteration;
  // state.range(0) is the registered Arg, so the two rows use 1 and 2 jobs.
  settings.jobs = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    // A fresh summary each iteration, so results never accumulate across iterations.
    quorvane::runs::EnsembleSummary summary;
    quorvane::runs::RunEnsemble(
        settings, {}, [&summary](const quorvane::runs::EnsembleRun& run) { summary.Add(run); });
    benchmark::DoNotOptimize(summary.finished());
  }
  state.counters["runs/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kRunsPerIteration, benchmark::Counter::kIsRate);
}
// Timed by the wall clock, so the two-job row shows what running jobs side by side gains.
BENCHMARK(BM_Ensemble)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
