/*
 * Computes the run bounds that need work: a seed drawn from the clock, the default thread count,
 * and the wording of a refusal.
 */
#include "runs/run_limits.h"

#include <algorithm>
#include <thread>

#include "runs/utf.h"
#include "simulation/random_source.h"

namespace quorvane::runs {

std::uint32_t ClockSeed(std::uint32_t runs) {
  RandomSource random;
  random.Reseed();
  // With runs 3 there are kMaxSeed - 1 choices, 0 to kMaxSeed - 2, so the third seed stays at most
  // kMaxSeed; runs 0 counts as 1.
  const std::uint64_t first_seeds = std::uint64_t{kMaxSeed} + 2 - (runs < 1 ? 1 : runs);
  return static_cast<std::uint32_t>(random.state() % first_seeds);
}

unsigned DefaultJobs() { return std::clamp(std::thread::hardware_concurrency(), 1U, kMaxJobs); }

std::string WholeNumberRefusal(std::string_view text, std::int64_t low, std::int64_t high) {
  return QuoteForMessage(text) + " is not a whole number from " + std::to_string(low) + " to " +
         std::to_string(high);
}

}  // namespace quorvane::runs
