// Speed of the portable backend: the run of BM_AdvanceUntil computed on MPFR.
// This file and a second copy of the core are compiled with the portable
// backend in their own namespace, so that both backends run side by side.
#include <benchmark/benchmark.h>

#include <optional>

#include "simulation/real_text.h"
#include "simulation/stepping.h"

namespace {

quorvane::Extended Value(const char* text) { return *quorvane::ParseRealText(text); }

// The fixed system of BM_AdvanceUntil: 10,000 steps at G = 0.5.
quorvane::BodySystem FixedSystem() {
  quorvane::BodySystem system;
  system.bodies[0] = {Value("-0xe.ecp+8"),
                      Value("-0xf.a6p+7"),
                      Value("-0x9.8bcp+12"),
                      Value("0x8.6bb64e164e164e1p-21"),
                      Value("0xd.decfe73fe73fe74p-20"),
                      Value("0x8.e5cf522f522f523p-21")};
  system.bodies[1] = {Value("0xc.302p+11"),
                      Value("0xe.65fp+12"),
                      Value("-0xd.a8ap+11"),
                      Value("0xf.ec2893b893b893cp-20"),
                      Value("0xc.ee7670c670c670cp-20"),
                      Value("0xe.16db3b5b3b5b3b6p-21")};
  system.bodies[2] = {Value("0xb.33p+10"),
                      Value("-0x8.4f7p+12"),
                      Value("-0xe.2fbp+12"),
                      Value("0xd.2d1675d675d675dp-21"),
                      Value("0x8.48897de97de97dfp-20"),
                      Value("0xb.758168a168a168ap-21")};
  return system;
}

constexpr std::int32_t kEndTime = 10;

void BM_AdvanceUntilPortable(benchmark::State& state) {
  const quorvane::BodySystem start = FixedSystem();
  const quorvane::Extended constant = Value("0.5");
  for (auto _ : state) {
    quorvane::BodySystem system = start;
    benchmark::DoNotOptimize(quorvane::AdvanceUntil(system, constant, kEndTime));
    benchmark::DoNotOptimize(system);
  }
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 10000,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AdvanceUntilPortable)->Unit(benchmark::kMicrosecond);

}  // namespace
