// Speed of the stepping rule: AdvanceUntil against the plainest loop, on the
// same 10,000-step run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "bench/straightforward_loop.h"
#include "simulation/stepping.h"

namespace {

std::atomic<long> allocations{0};

// A fixed system that runs 10,000 steps at G = 0.5 without a collision.
quorvane::BodySystem FixedSystem() {
  quorvane::BodySystem system;
  system.bodies[0] = {-0xe.ecp+8L,
                      -0xf.a6p+7L,
                      -0x9.8bcp+12L,
                      0x8.6bb64e164e164e1p-21L,
                      0xd.decfe73fe73fe74p-20L,
                      0x8.e5cf522f522f523p-21L};
  system.bodies[1] = {0xc.302p+11L,
                      0xe.65fp+12L,
                      -0xd.a8ap+11L,
                      0xf.ec2893b893b893cp-20L,
                      0xc.ee7670c670c670cp-20L,
                      0xe.16db3b5b3b5b3b6p-21L};
  system.bodies[2] = {0xb.33p+10L,
                      -0x8.4f7p+12L,
                      -0xe.2fbp+12L,
                      0xd.2d1675d675d675dp-21L,
                      0x8.48897de97de97dfp-20L,
                      0xb.758168a168a168ap-21L};
  return system;
}

constexpr quorvane::Extended kConstant = 0.5L;
constexpr std::int32_t kEndTime = 10;

void BM_AdvanceUntil(benchmark::State& state) {
  const quorvane::BodySystem start = FixedSystem();
  const long before = allocations.load();
  for (auto _ : state) {
    quorvane::BodySystem system = start;
    benchmark::DoNotOptimize(quorvane::AdvanceUntil(system, kConstant, kEndTime));
    benchmark::DoNotOptimize(system);
  }
  state.counters["allocations"] = static_cast<double>(allocations.load() - before);
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 10000,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AdvanceUntil)->Unit(benchmark::kMicrosecond);

void BM_StraightforwardLoop(benchmark::State& state) {
  const quorvane::BodySystem start = FixedSystem();
  for (auto _ : state) {
    quorvane::BodySystem system = start;
    quorvane::RunTrace trace;
    benchmark::DoNotOptimize(
        quorvane::baseline::StraightforwardAdvance(system, kConstant, kEndTime, trace));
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
