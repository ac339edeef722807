// Speed of the stepping rule: AdvanceUntil against the plainest loop and
// against the run library's stepping in pieces, on the same 10,000-step run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "bench/fixed_system.h"
#include "runs/stepping_in_pieces.h"
#include "simulation/stepping.h"
#include "tests/simulation/support/straightforward_loop.h"

namespace {

std::atomic<long> allocations{0};

using quorvane::bench::FixedSystem;
using quorvane::bench::kFixedEndTime;

void BM_AdvanceUntil(benchmark::State& state) {
  const quorvane::BodySystem start = FixedSystem();
  const quorvane::Extended constant = quorvane::bench::FixedConstant();
  const long before = allocations.load();
  for (auto _ : state) {
    quorvane::BodySystem system = start;
    benchmark::DoNotOptimize(quorvane::AdvanceUntil(system, constant, kFixedEndTime));
    benchmark::DoNotOptimize(system);
  }
  state.counters["allocations"] = static_cast<double>(allocations.load() - before);
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 10000,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AdvanceUntil)->Unit(benchmark::kMicrosecond);

// The same run through the run library's interruptible stepping, in the
// ensembles' pieces of 2,048 steps with a stop check between them and the
// arithmetic watched: what the pieces and the watch cost.
void BM_AdvanceInPieces(benchmark::State& state) {
  const quorvane::BodySystem start = FixedSystem();
  const quorvane::Extended constant = quorvane::bench::FixedConstant();
  std::atomic<bool> stop{false};
  const quorvane::runs::Pieces pieces{2048, [&stop] { return stop.load(); }};
  for (auto _ : state) {
    quorvane::BodySystem system = start;
    quorvane::RunTrace trace;
    benchmark::DoNotOptimize(quorvane::runs::AdvanceInPieces(
        system, constant, static_cast<quorvane::Extended>(kFixedEndTime), INT64_MAX, trace,
        pieces));
    benchmark::DoNotOptimize(system);
  }
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 10000,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AdvanceInPieces)->Unit(benchmark::kMicrosecond);

void BM_StraightforwardLoop(benchmark::State& state) {
  const quorvane::BodySystem start = FixedSystem();
  const quorvane::Extended constant = quorvane::bench::FixedConstant();
  for (auto _ : state) {
    quorvane::BodySystem system = start;
    quorvane::RunTrace trace;
    benchmark::DoNotOptimize(
        quorvane::baseline::StraightforwardAdvance(system, constant, kFixedEndTime, trace));
    benchmark::DoNotOptimize(system);
  }
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 10000,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StraightforwardLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

// GCC cannot see that the replaced operator new below allocates with malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Counts every allocation of the program, so that the AdvanceUntil row shows
// that the stepping allocates nothing.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t /*size*/) noexcept { std::free(p); }
