// Cost of writing one extended value as text: the trajectory's budget.
#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <vector>

#include "simulation/real_text.h"

namespace {

// Values of the magnitudes a run produces: positions, velocities, clock.
std::vector<quorvane::Extended> RunLikeValues() {
  // A fixed seed gives every benchmark the same 4,096 values on every run.
  std::mt19937_64 bits(7);
  std::vector<quorvane::Extended> values;
  for (int i = 0; i < 4096; ++i) {
    // Setting bit 63 keeps each significand at full 64-bit width, so no value is zero or short.
    const auto significand = static_cast<quorvane::Extended>(bits() | (1ULL << 63));
    // bits() % 60 is 0 to 59, so exponents run from -100 to -41; with a significand in [2^63,
    // 2^64), values fall in [2^-37, 2^23).
    values.push_back(quorvane::Ldexp(significand, static_cast<int>(bits() % 60) - 100));
  }
  return values;
}

void BM_ShortestText(benchmark::State& state) {
  const auto values = RunLikeValues();
  std::size_t i = 0;
  for (auto _ : state) {
    // i++ % size cycles through all values, wrapping after 4,096, so no single value's cost
    // dominates the timing.
    benchmark::DoNotOptimize(quorvane::ShortestText(values[i++ % values.size()]));
  }
}
BENCHMARK(BM_ShortestText);

void BM_WriteShortestText(benchmark::State& state) {
  const auto values = RunLikeValues();
  std::size_t i = 0;
  // One fixed buffer reused each iteration, so this row times writing into caller storage, beside
  // ShortestText's returned value.
  char buffer[quorvane::kMaxRealTextSize];
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorvane::WriteShortestText(values[i++ % values.size()], buffer));
  }
}
BENCHMARK(BM_WriteShortestText);

void BM_HexText(benchmark::State& state) {
  const auto values = RunLikeValues();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorvane::HexText(values[i++ % values.size()]));
  }
}
BENCHMARK(BM_HexText);

#if !defined(QUORVANE_PORTABLE_EXTENDED)
// The standard library's shortest form, for comparison.
void BM_StdToChars(benchmark::State& state) {
  const auto values = RunLikeValues();
  std::size_t i = 0;
  char buffer[64];
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        std::to_chars(buffer, buffer + sizeof buffer, values[i++ % values.size()]));
  }
}
BENCHMARK(BM_StdToChars);
#endif

}  // namespace
