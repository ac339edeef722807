#include "runs/run_limits.h"

#include "simulation/random_source.h"

namespace quorvane::runs {

std::uint32_t ClockSeed(std::uint32_t runs) {
  RandomSource random;
  random.Reseed();
  const std::uint64_t first_seeds = std::uint64_t{kMaxSeed} + 2 - (runs < 1 ? 1 : runs);
  return static_cast<std::uint32_t>(random.state() % first_seeds);
}

}  // namespace quorvane::runs
